#!/bin/sh
# Builds the libFuzzer targets and runs one of them for a given time.
#
#   fuzz/run.sh TARGET SECONDS [libFuzzer options...]
#
# TARGET is png, raw, font or a picture decoder: jpeg, tiff, gif, webp, bmp
# or pnm (or fuzz_png, ...).  The build goes to
# $ZELKA_FUZZ_BUILD (default build-fuzz-libfuzzer) with clang, libFuzzer,
# AddressSanitizer and UndefinedBehaviorSanitizer.  The working corpus
# grows in $ZELKA_FUZZ_CORPUS (default $BUILD/corpus/TARGET), seeded from
# fuzz/corpus/TARGET; inputs that crash, leak or time out are written to
# $BUILD/artifacts/TARGET/ and the script exits non-zero.  JOBS=N runs N
# fuzzing processes (libFuzzer -fork), which go on past such inputs and
# exit non-zero at the end.
set -e
cd "$(dirname "$0")/.."

if [ $# -lt 2 ]; then
  echo "usage: $0 png|raw|font|jpeg|tiff|gif|webp|bmp|pnm SECONDS [libFuzzer options...]" >&2
  exit 2
fi
name=${1#fuzz_}
seconds=$2
shift 2
case $name in
  png|raw|font|jpeg|tiff|gif|webp|bmp|pnm) ;;
  *) echo "unknown target: $name (png, raw, font, jpeg, tiff, gif, webp, bmp or pnm)" >&2; exit 2 ;;
esac

build=${ZELKA_FUZZ_BUILD:-build-fuzz-libfuzzer}
jobs=$(nproc 2>/dev/null || echo 2)
if [ ! -f "$build/CMakeCache.txt" ]; then
  CC=clang CXX=clang++ cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DZELKA_FUZZ=ON -DZELKA_SANITIZE=address,undefined \
    -DZELKA_BUILD_TESTS=OFF -DZELKA_BUILD_BENCH=OFF
fi
cmake --build "$build" --target "fuzz_$name" -j "$jobs"

corpus=${ZELKA_FUZZ_CORPUS:-$build/corpus/$name}
artifacts=$build/artifacts/$name
mkdir -p "$corpus" "$artifacts"

# Time and memory limits per input: a recognition that needs more is a
# fault of bounded work, not of the fuzzer.
set -- -max_total_time="$seconds" -timeout=20 -rss_limit_mb=2560 \
  -artifact_prefix="$artifacts/" -print_final_stats=1 "$@"
case $name in
  png) set -- -dict=fuzz/png.dict -max_len=65536 "$@" ;;
  raw) set -- -max_len=16384 "$@" ;;
  font) set -- -max_len=8192 "$@" ;;
  jpeg|tiff|gif|webp|bmp|pnm) set -- -max_len=65536 "$@" ;;
esac
if [ -n "$JOBS" ]; then
  set -- -fork="$JOBS" -ignore_crashes=1 -ignore_timeouts=1 -ignore_ooms=1 "$@"
fi

export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:allocator_may_return_null=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-halt_on_error=1:print_stacktrace=1}
exec "$build/fuzz/fuzz_$name" "$@" "$corpus" "fuzz/corpus/$name"
