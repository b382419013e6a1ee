#!/bin/sh
# Installs the build into a scratch prefix, then builds a consumer against it
# once with find_package(zelka) and once with pkg-config, and runs both.
# usage: install_test.sh BUILD_DIR SOURCE_DIR WORK_DIR
set -e
build=$1; src=$2; work=$3
rm -rf "$work"
prefix="$work/prefix"
cmake --install "$build" --prefix "$prefix" > /dev/null
libdir=$(ls -d "$prefix"/lib* | head -n 1)

cmake -S "$src/consumer" -B "$work/consumer" -DCMAKE_PREFIX_PATH="$prefix" > /dev/null
cmake --build "$work/consumer" > /dev/null
LD_LIBRARY_PATH="$libdir" "$work/consumer/consumer" | grep -qx "consumer ok"

if command -v pkg-config > /dev/null; then
  flags=$(PKG_CONFIG_PATH="$libdir/pkgconfig" pkg-config --cflags --libs zelka)
  # shellcheck disable=SC2086
  cc "$src/consumer/main.c" $flags -o "$work/consumer-pc"
  LD_LIBRARY_PATH="$libdir" "$work/consumer-pc" | grep -qx "consumer ok"
fi
[ -x "$prefix/bin/zelka" ]
rm -rf "$work"
echo "install ok"
