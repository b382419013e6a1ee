#!/bin/sh
# Installs what is missing, then runs these passes, each in its own build
# directory, and stops at the first that fails:
#
#   build/           gcc: the whole test suite.
#   build-sanitize/  gcc with AddressSanitizer (and its LeakSanitizer) and
#                    UndefinedBehaviorSanitizer: the whole suite.
#   build-clang/     clang: everything (library, cli, tests, tools,
#                    benchmarks) with the same warnings, the whole suite.
#   build-tsan/      clang with ThreadSanitizer: the whole suite, so that a
#                    data race between sessions on different threads (the
#                    concurrency test, the cli's worker threads) fails it.
#   build-fuzz-libfuzzer/  each libFuzzer target (png, raw, font) for
#                    ZELKA_FUZZ_SECONDS seconds (default 60) and each picture
#                    decoder's (jpeg, tiff, gif, webp, bmp, pnm) for
#                    ZELKA_FUZZ_DECODER_SECONDS (default 20) through
#                    fuzz/run.sh, one process, from the committed seeds only;
#                    an input that crashes, leaks, hangs or runs out of
#                    memory fails it.
#
# About 27 minutes from scratch on 2 cores (plain 3.5, sanitize 9.5, clang 3,
# tsan 3.5, fuzz 6.5).  ZELKA_SKIP_SANITIZE=1 runs the plain build only;
# ZELKA_SKIP_CLANG=1, ZELKA_SKIP_TSAN=1 and ZELKA_SKIP_FUZZ=1 each leave out
# one pass.
set -e
cd "$(dirname "$0")/.."

# Whether a pass after the plain one runs, given its skip switch.
wanted() {
  [ "${ZELKA_SKIP_SANITIZE:-0}" != 1 ] && [ "${1:-0}" != 1 ]
}

# Dask for the Python package's batch recognition tests; RDKit and Open Babel
# for the benchmark scorer that the accuracy guard runs (and the Python
# package's RDKit tests); clang with its sanitizer and libFuzzer runtimes for
# the clang passes; FreeType so that the clang build has every tool to
# compile.
extra="python3-dask python3-distributed python3-rdkit python3-openbabel openbabel"
if wanted "$ZELKA_SKIP_CLANG" || wanted "$ZELKA_SKIP_TSAN" || wanted "$ZELKA_SKIP_FUZZ"; then
  extra="$extra clang libclang-rt-dev"
fi
if wanted "$ZELKA_SKIP_CLANG"; then
  extra="$extra libfreetype-dev"
fi
# Headless Chromium and its driver for the review page's test; the
# Liberation 2 fonts the glyph tables were made from, since Chromium brings
# the older Liberation whose glyphs differ.
extra="$extra chromium chromium-driver python3-selenium fonts-liberation2"
# PIL and img2pdf for the page generator of the page benchmark and its test.
extra="$extra python3-pil python3-img2pdf"
# poppler's C++ interface for PDF pages (the optional libzelka_pdf), and
# img2pdf's command, with which the tests make their PDFs.
extra="$extra libpoppler-cpp-dev img2pdf"
# shellcheck disable=SC2086
sh scripts/install-deps.sh $extra

jobs=$(nproc 2>/dev/null || echo 2)
# Each pass's wall time, to keep the whole within CI's limit.
started=$(date +%s)
pass_started=$started
pass_done() {
  now=$(date +%s)
  echo "run-tests: $1 pass done in $((now - pass_started)) s"
  pass_started=$now
}

cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build -j "$jobs"
ctest --test-dir build --output-on-failure -j "$jobs"
pass_done plain

if wanted; then
  # Any memory error, leak or undefined behaviour ends its test program
  # with a report and a failure.
  cmake -S . -B build-sanitize -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DZELKA_SANITIZE=address,undefined -DZELKA_BUILD_BENCH=OFF
  cmake --build build-sanitize -j "$jobs"
  ASAN_OPTIONS=detect_leaks=1:check_initialization_order=1:strict_init_order=1 \
  UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 \
    ctest --test-dir build-sanitize --output-on-failure -j "$jobs"
  pass_done sanitize
fi

if wanted "$ZELKA_SKIP_CLANG"; then
  CC=clang CXX=clang++ cmake -S . -B build-clang -DCMAKE_BUILD_TYPE=RelWithDebInfo
  cmake --build build-clang -j "$jobs"
  ctest --test-dir build-clang --output-on-failure -j "$jobs"
  pass_done clang
fi

if wanted "$ZELKA_SKIP_TSAN"; then
  # clang's ThreadSanitizer runtime comes with the libFuzzer one, which the
  # fuzz pass needs anyway.  The first race ends its test program.
  CC=clang CXX=clang++ cmake -S . -B build-tsan -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DZELKA_SANITIZE=thread -DZELKA_BUILD_BENCH=OFF
  cmake --build build-tsan -j "$jobs"
  TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1 \
    ctest --test-dir build-tsan --output-on-failure -j "$jobs"
  pass_done tsan
fi

if wanted "$ZELKA_SKIP_FUZZ"; then
  # A fresh working corpus each time keeps the run as long as asked and the
  # same from one run to the next; a corpus grown by long runs stays in
  # $fuzz_build/corpus/.  No JOBS: one process, which stops at the first
  # faulty input.  The fuzzer's own output is shown only on failure.
  fuzz_build=${ZELKA_FUZZ_BUILD:-build-fuzz-libfuzzer}
  for target in png raw font jpeg tiff gif webp bmp pnm; do
    case $target in
      png|raw|font) seconds=${ZELKA_FUZZ_SECONDS:-60} ;;
      *) seconds=${ZELKA_FUZZ_DECODER_SECONDS:-20} ;;
    esac
    echo "run-tests: fuzzing $target for $seconds s"
    corpus=$fuzz_build/smoke/corpus/$target
    log=$fuzz_build/smoke/$target.log
    rm -rf "$corpus"
    mkdir -p "$corpus"
    if ! JOBS="" ZELKA_FUZZ_BUILD="$fuzz_build" ZELKA_FUZZ_CORPUS="$corpus" \
        sh fuzz/run.sh "$target" "$seconds" > "$log" 2>&1; then
      cat "$log"
      echo "run-tests: fuzz target $target failed; a faulty input is kept in $fuzz_build/artifacts/$target/" >&2
      exit 1
    fi
    grep -E '^(Done|stat::peak_rss_mb)' "$log" || true
  done
  pass_done fuzz
fi

echo "run-tests: all passes done in $(($(date +%s) - started)) s"
