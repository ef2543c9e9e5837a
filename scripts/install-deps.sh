#!/usr/bin/env bash
# Installs every Debian package that the build and the tests need, then the page's
# npm packages from the lock file. Safe to run again: nothing is installed twice.
set -euo pipefail
cd "$(dirname "$0")/.."

packages=(
  build-essential g++ cmake ninja-build pkg-config git clang
  libgtest-dev libgmock-dev libbenchmark-dev
  libicu-dev zlib1g-dev libbz2-dev liblzma-dev libzstd-dev libbrotli-dev
  libcurl4-openssl-dev openssl
  libgtk-3-dev libwebkit2gtk-4.1-dev libx11-dev libxtst-dev
  xvfb xauth dbus dbus-x11 x11-utils imagemagick xdotool
  python3 7zip libarchive-tools zip unzip
  nodejs npm chromium
)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
# A machine that already has a newer Node.js (with its own npm) keeps it.
if command -v node >/dev/null 2>&1 && command -v npm >/dev/null 2>&1; then
  filtered=()
  for p in "${missing[@]}"; do [[ "$p" == nodejs || "$p" == npm ]] || filtered+=("$p"); done
  missing=("${filtered[@]}")
fi
if ((${#missing[@]})); then
  SUDO=""
  [ "$(id -u)" -eq 0 ] || SUDO=sudo
  export DEBIAN_FRONTEND=noninteractive
  $SUDO apt-get update -qq
  $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

if [ -f ui/package-lock.json ]; then
  stamp=ui/node_modules/.lock-stamp
  if [ ! -f "$stamp" ] || ! cmp -s ui/package-lock.json "$stamp"; then
    (cd ui && npm ci --no-audit --no-fund)
    cp ui/package-lock.json "$stamp"
  fi
fi
