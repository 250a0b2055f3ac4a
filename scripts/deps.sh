#!/usr/bin/env bash
# Installs every Debian package that building, testing and benchmarking
# Brevane needs. Safe to run again: packages already present are skipped.
set -euo pipefail

packages=(
  build-essential cmake g++ clang clang-format pkg-config
  libgtest-dev libgmock-dev googletest libbenchmark-dev
  nlohmann-json3-dev libfmt-dev zlib1g-dev libssl-dev
  libgoogle-perftools-dev libplist-dev libblkid-dev
  xfsprogs util-linux time hyperfine ncdu gdu
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
