#!/usr/bin/env bash
# Installs what building and testing Vorn Ketra needs, from Debian 12's packages. Run as root.
set -euo pipefail

packages=(
  build-essential cmake pkg-config git
  juce-modules-source libfftw3-dev libsleef-dev dpf-source
  libgtest-dev googletest libbenchmark-dev
  xvfb mesa-utils libgl1-mesa-dri imagemagick x11-utils
  fonts-roboto-unhinted fonts-open-sans
  librsvg2-bin groff poppler-utils
  lv2file
  libsndfile1-dev libcli11-dev time
  libpng-dev python3-numpy
  liblilv-dev lv2-dev sordi lilv-utils
  hydrogen-data hydrogen-drumkits
  ardour jackd2 qtractor
)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done

if [ ${#missing[@]} -gt 0 ]; then
  if [ "$(id -u)" -ne 0 ]; then
    echo "setup: these packages are missing and installing them needs root: ${missing[*]}" >&2
    exit 1
  fi
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -q
  apt-get install -y -q "${missing[@]}"
fi
