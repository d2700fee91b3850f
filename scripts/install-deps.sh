#!/usr/bin/env bash
# Installs every Debian package the build, tests and benchmarks need. Safe to run again.
set -euo pipefail

packages=(
  build-essential cmake ninja-build pkg-config clang-format
  libgtest-dev libgmock-dev libbenchmark-dev
  nlohmann-json3-dev libcurl4-openssl-dev libsqlite3-dev libssl-dev
  libcpp-httplib-dev zlib1g-dev libimgui-dev libpng-dev libfreetype-dev libicu-dev fonts-wqy-microhei
  libegl-dev libgles-dev libegl-mesa0 libgl1-mesa-dri
  curl nginx openssl
  libcereal-dev rapidjson-dev
  libavformat-dev libavcodec-dev libswscale-dev libavutil-dev
  libopenal-dev
  libboost-dev
)
# `make fuzz` builds libFuzzer binaries with clang; nothing else needs it.
if [ "${1:-}" = "--fuzz" ]; then
  packages+=(clang libclang-rt-dev)
fi

SUDO=""
if [ "$(id -u)" -ne 0 ]; then
  SUDO="sudo"
fi

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if [ "${#missing[@]}" -gt 0 ]; then
  echo "install-deps: installing ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  $SUDO apt-get update -qq
  $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
