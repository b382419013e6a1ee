#!/bin/sh
# Installs the Debian packages zelka builds and tests with, when missing.
# Run as root (or with sudo available).  Extra package names may be given.
set -e

packages="cmake make g++ pkg-config libpng-dev zlib1g-dev libjpeg62-turbo-dev libtiff-dev libgif-dev libwebp-dev libboost-dev libgtest-dev librdkit-dev python3 $*"

missing=""
for p in $packages; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing="$missing $p"
  fi
done

[ -z "$missing" ] && exit 0

echo "Installing:$missing"
SUDO=""
[ "$(id -u)" -ne 0 ] && SUDO="sudo"
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
# shellcheck disable=SC2086
$SUDO apt-get install -y -qq --no-install-recommends $missing
