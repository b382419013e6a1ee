#!/bin/sh
# Installs what is missing, builds into build/, and recognizes an example
# drawing, printing its molfile.  Another picture may be given instead.
set -e
cd "$(dirname "$0")/.."

sh scripts/install-deps.sh

jobs=$(nproc 2>/dev/null || echo 2)
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j "$jobs" --target zelka_cli >/dev/null
exec build/cli/zelka "${1:-examples/naphthalene-kekule.png}"
