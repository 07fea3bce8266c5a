#!/usr/bin/env bash
# Installs every Debian package Vesko needs to build, run and test. Safe to run again:
# packages already present are left as they are, and nothing prompts.
set -euo pipefail

packages=(
  # toolchain
  build-essential cmake pkg-config ninja-build python3 git clang-format lld
  # the second compiler: scripts/check-clang.py parses the tree with it, scripts/fuzz.sh builds with it
  clang
  # script engine
  libjavascriptcoregtk-4.1-dev
  # GL through EGL on Mesa
  libegl-dev libgles-dev libegl-mesa0 libgl1-mesa-dri
  # network
  libcurl4-openssl-dev libboost-dev libssl-dev
  # audio and video
  libopenal-dev libavformat-dev libavcodec-dev libswresample-dev libswscale-dev libavutil-dev
  # text
  libfreetype-dev libharfbuzz-dev libfontconfig-dev libicu-dev
  fonts-dejavu-core fonts-liberation2 fonts-noto-cjk
  # the system's own dependencies
  rapidjson-dev zlib1g-dev libsqlite3-dev libpng-dev libstb-dev libminizip-dev libgumbo-dev
  glslang-dev
  # the desktop window (SDL2, loaded only for --window) and its tests under a virtual X server
  libsdl2-dev libx11-dev libxext-dev xvfb xdotool x11-apps
  # tests and benchmarks
  libgtest-dev libgmock-dev libbenchmark-dev libcpp-httplib-dev openssl
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

sudo=""
if [ "$(id -u)" -ne 0 ]; then sudo="sudo"; fi
export DEBIAN_FRONTEND=noninteractive
$sudo apt-get update -q
$sudo apt-get install -y -q --no-install-recommends "${missing[@]}"
