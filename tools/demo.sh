#!/bin/sh
# Sets up, builds, and prints the bundled sample card through rastertozelto into a PRN file.
set -e
cd "$(dirname "$0")/.."
tools/setup.sh
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j"$(nproc)"
mkdir -p out
echo "Converting the sample card raster (build/sample-card.ras) ..."
PPD=build/ppd/zelto-card.ppd build/rastertozelto/rastertozelto 1 "$(id -un)" sample-card 1 "" \
  build/sample-card.ras > out/sample-card.prn 2> out/sample-card.log
echo "Wrote out/sample-card.prn ($(wc -c < out/sample-card.prn) bytes); messages in out/sample-card.log"
