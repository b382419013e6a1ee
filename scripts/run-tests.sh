#!/bin/sh
# Installs what is missing, configures and builds into build/, runs the
# whole test suite; then builds the same suite with AddressSanitizer (and
# its LeakSanitizer) and UndefinedBehaviorSanitizer into build-sanitize/ and
# runs it there.  ZELKA_SKIP_SANITIZE=1 runs the plain build only.
set -e
cd "$(dirname "$0")/.."

sh scripts/install-deps.sh

jobs=$(nproc 2>/dev/null || echo 2)
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build -j "$jobs"
ctest --test-dir build --output-on-failure -j "$jobs"

if [ "${ZELKA_SKIP_SANITIZE:-0}" = 1 ]; then
  exit 0
fi

# Any memory error, leak or undefined behaviour ends its test program with
# a report and a failure.
cmake -S . -B build-sanitize -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DZELKA_SANITIZE=address,undefined -DZELKA_BUILD_BENCH=OFF
cmake --build build-sanitize -j "$jobs"
ASAN_OPTIONS=detect_leaks=1:check_initialization_order=1:strict_init_order=1 \
UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 \
  ctest --test-dir build-sanitize --output-on-failure -j "$jobs"
