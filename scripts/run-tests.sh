#!/bin/sh
# Installs what is missing, configures and builds into build/, runs the
# whole test suite.
set -e
cd "$(dirname "$0")/.."

sh scripts/install-deps.sh

jobs=$(nproc 2>/dev/null || echo 2)
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build -j "$jobs"
ctest --test-dir build --output-on-failure -j "$jobs"
