#!/usr/bin/env bash
# Installs every Debian package that building, testing and benchmarking
# Brevane needs. Safe to run again: packages already present are skipped.
set -euo pipefail

packages=(
  build-essential cmake ninja-build g++ clang clang-format lld pkg-config
  libgtest-dev libgmock-dev googletest libbenchmark-dev
  nlohmann-json3-dev libfmt-dev zlib1g-dev libssl-dev libsodium-dev openssl
  libgoogle-perftools-dev libplist-dev libblkid-dev
  xfsprogs util-linux time hyperfine ncdu gdu
  git duc bfs jq bc tzdata
  libsystemd-dev dbus-daemon
  qt6-base-dev qt6-qpa-plugins fonts-dejavu-core xvfb xdotool imagemagick
  trayer
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done

SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
export DEBIAN_FRONTEND=noninteractive

# Fresh package lists when something is missing or they are over a day old:
# the kernel's UAPI headers change under a running release, and we build
# against the ones a new user gets, not whatever this machine was imaged with.
lists_fresh=$(find /var/lib/apt/lists -maxdepth 1 -name '*Packages*' -mmin -1440 2>/dev/null | head -1)
if [ ${#missing[@]} -ne 0 ] || [ -z "$lists_fresh" ]; then
  $SUDO apt-get update -qq
fi
installed=$(dpkg-query -W -f='${Version}' linux-libc-dev 2>/dev/null || true)
candidate=$(apt-cache policy linux-libc-dev | awk '/Candidate:/ {print $2}')
if [ "$installed" != "$candidate" ]; then
  missing+=(linux-libc-dev)
fi

if [ ${#missing[@]} -ne 0 ]; then
  $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
