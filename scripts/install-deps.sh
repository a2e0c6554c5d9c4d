#!/usr/bin/env bash
# Installs the Debian packages that building and testing Zindrel need, when missing.
# Usage: scripts/install-deps.sh [bench|fuzz]   (bench adds what the benchmarks compare
# against, fuzz the compiler and libFuzzer runtime that `make fuzz` builds with)
set -euo pipefail
packages=(cmake ninja-build g++ pkg-config make libpcre2-dev libicu-dev tcl-dev tk-dev
          libgtest-dev googletest libbenchmark-dev xvfb xauth x11-utils imagemagick
          fonts-urw-base35 fonts-dejavu-core fonts-liberation
          python3 desktop-file-utils man-db groff-base)
if [[ "${1:-}" == bench ]]; then
  packages+=(ripgrep bible-kjv python3 time)
  # A node and npm that came from elsewhere (not Debian's packages) serve as well, and
  # Debian's npm would conflict with them.
  command -v npm >/dev/null || packages+=(nodejs npm)
fi
if [[ "${1:-}" == fuzz ]]; then
  packages+=(clang libclang-rt-dev)
fi
missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done
if ((${#missing[@]})); then
  echo "Installing: ${missing[*]}"
  sudo_cmd=()
  [[ $(id -u) -eq 0 ]] || sudo_cmd=(sudo)
  "${sudo_cmd[@]}" apt-get update -qq
  DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
