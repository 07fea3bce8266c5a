#!/usr/bin/env bash
# Builds the release runner and packs it: build/release/vesko_VERSION_ARCH.deb (install it with
# `apt-get install ./build/release/vesko_*.deb`) and build/release/vesko-VERSION-ARCH.tar.gz
# (bin/, lib/ and share/ in a folder vesko-VERSION-ARCH, to unpack anywhere).
#   scripts/package.sh
set -euo pipefail
cd "$(dirname "$0")/.."

launcher=()
if command -v ccache > /dev/null; then
    launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache)
fi
cmake --preset release "${launcher[@]}"
cmake --build build/release --target vesko
(cd build/release && cpack -G "DEB;TGZ")
ls -l build/release/vesko_*.deb build/release/vesko-*.tar.gz
