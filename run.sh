#!/usr/bin/env bash
# Installs what is missing, builds the wizard in release mode and starts it.
set -euo pipefail
cd "$(dirname "$0")"
scripts/install-deps.sh
build=build/release
# Configured once: ninja runs CMake again by itself when a list file changes.
if [ ! -f "$build/build.ninja" ]; then
  cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DLUMIQA_TESTS=OFF -DLUMIQA_BENCH=OFF >/dev/null
fi
cmake --build "$build" --target lumiqa -j "${LUMIQA_JOBS:-$(nproc)}"
exec "$build/lumiqa" "$@"
