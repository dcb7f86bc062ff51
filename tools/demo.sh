#!/bin/sh
# Sets up, builds, and prints the bundled sample card through rastertozelto into a PRN file,
# then shows what the filter wrote.
set -e
cd "$(dirname "$0")/.."
tools/setup.sh
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j"$(nproc)"

# The queue's PPD as the build tree has it; a job run by cupsd gets the same in PPD.
ppd=build/ppd/zelto-card.ppd
sample=build/sample-card.ras
mkdir -p out
echo
echo "Printing the sample card ($sample, drawn by zeltotestcard) with $ppd ..."
status=0
PPD=$ppd build/rastertozelto/rastertozelto 1 "$(id -un)" sample-card 1 "" "$sample" \
  > out/sample-card.prn 2> out/sample-card.log || status=$?

echo "rastertozelto ended with status $status; its messages, without the start-up dumps:"
grep -v -e '^NOTICE: DumpArgs' -e '^NOTICE: argv\[' -e '^NOTICE: DumpOptions' \
  -e '^NOTICE: options\[' -e '^NOTICE: DumpPPD' -e '^NOTICE: ppd->' out/sample-card.log |
  sed 's/^/  /'
echo "Wrote out/sample-card.prn ($(wc -c < out/sample-card.prn) bytes); all messages in" \
  "out/sample-card.log"
if [ -s out/sample-card.prn ]; then
  echo "PRN job header (magic CP, version, job flags, length, tracks, panels, rows, columns):"
  od -A d -t x1 -N 20 out/sample-card.prn | sed 's/^/  /'
  build/tools/zeltoprn/zeltoprn preview --landscape -o out/sample-card out/sample-card.prn || status=$?
  echo "The card as it will print: out/sample-card/job1-card-front.png (zeltoprn(1) for more)"
fi
exit $status
