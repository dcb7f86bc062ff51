#!/bin/bash
# vs_app.sh - Times a card through the built printer application (zeltoprint) against the same
# card through the built rastertozelto, side by side, as their clients see them.
#
#   bench/vs_app.sh [-n RUNS] [BUILD_DIR]
#
# BUILD_DIR (default: build/ beside this folder) holds the zeltoprint, rastertozelto, PPD and
# app_vs_filter to use. The staff card of bench/card.ps is drawn with Ghostscript into PDF jobs
# of 1, 2 and 20 cards and turned into 24-bit RGB CUPS raster by the RIP (pdftopdf and gstoraster
# with the queue PPD), once; app_vs_filter then sends each job to the application as PWG raster
# and hands the CUPS raster to the filter, in turns, and prints the medians (app_vs_filter.cpp
# says what is timed and why).
#
#   -n RUNS   counted rounds (default 10), after one round that is not counted
set -euo pipefail

src="$(cd "$(dirname "$0")/.." && pwd)"
runs=10
build=""
while [ $# -gt 0 ]; do
  case "$1" in
    -n) runs="$2"; shift 2 ;;
    -h|--help) sed -n '2,15s/^# \{0,1\}//p' "$0"; exit 0 ;;
    -*) echo "vs_app.sh: unknown option $1" >&2; exit 2 ;;
    *) build="$1"; shift ;;
  esac
done
build="$(cd "${build:-$src/build}" && pwd)"
ppd="$build/ppd/zelto-card.ppd"
cups_filters=/usr/lib/cups/filter
command -v gs >/dev/null || { echo "vs_app.sh: gs is missing (tools/setup.sh)" >&2; exit 1; }
for f in "$cups_filters/pdftopdf" "$cups_filters/gstoraster" "$build/bench/app_vs_filter" \
  "$build/zeltoprint/zeltoprint" "$build/rastertozelto/rastertozelto"; do
  [ -x "$f" ] || { echo "vs_app.sh: $f is missing (build, or tools/setup.sh)" >&2; exit 1; }
done
[ -r "$ppd" ] || { echo "vs_app.sh: no PPD $ppd" >&2; exit 1; }

work="$(mktemp -d /tmp/vs_app.XXXXXX)"
trap 'rm -rf "$work"' EXIT
export PPD="$ppd" PRINTER=bench DEVICE_URI=file:/dev/null CHARSET=utf-8 LANG=C.UTF-8
export CUPS_SERVERBIN="${CUPS_SERVERBIN:-/usr/lib/cups}" CUPS_DATADIR="${CUPS_DATADIR:-/usr/share/cups}"
export CUPS_SERVERROOT="${CUPS_SERVERROOT:-/etc/cups}" CONTENT_TYPE=application/pdf
for n in 1 2 20; do
  gs -q -dSAFER -dNOPAUSE -dBATCH -sDEVICE=pdfwrite -sOutputFile="$work/card-$n.pdf" \
    -c "/Cards $n def" -f "$src/bench/card.ps"
  "$cups_filters/pdftopdf" 1 bench card 1 "" "$work/card-$n.pdf" 2>/dev/null |
    "$cups_filters/gstoraster" 1 bench card 1 "" >"$work/card-$n.ras" 2>/dev/null
  [ -s "$work/card-$n.ras" ] || { echo "vs_app.sh: the RIP made no raster" >&2; exit 1; }
done
echo "vs_app: $build; load $(cut -d' ' -f1-3 /proc/loadavg)"
"$build/bench/app_vs_filter" -n "$runs" "$build" "$work"
