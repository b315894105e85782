#!/usr/bin/env bash
# Installs the Debian packages the build needs when they are missing.
# As root it installs them; otherwise it names them and fails.
set -euo pipefail

packages=(g++ cmake ninja-build pkg-config libsqlite3-dev libpq-dev postgresql libgtest-dev libgmock-dev libbenchmark-dev libcrypt-dev
  libcups2-dev libcairo2-dev libfontconfig-dev fonts-liberation libzint-dev poppler-utils cups-daemon)
# --fuzz: clang with its libFuzzer and sanitizer runtimes, for scripts/fuzz.sh.
if [ "${1:-}" = --fuzz ]; then
  packages+=(clang libclang-rt-14-dev llvm)
fi
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

if [ "$(id -u)" -ne 0 ]; then
  echo "Missing Debian packages: ${missing[*]}" >&2
  echo "Install them with: sudo apt-get install ${missing[*]}" >&2
  exit 1
fi
echo "Installing: ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
apt-get update -qq
apt-get install -y -qq --no-install-recommends "${missing[@]}"
