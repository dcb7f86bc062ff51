#!/bin/bash
# vs_rip.sh - Times the built rastertozelto against the RIP in front of it (pdftopdf and
# gstoraster from cups-filters, run as cupsd chains them) on a staff-card design, for the
# conversion paths that matter, and prints the ratios, the time per pixel, the page faults per
# page, the peak memory and, with valgrind, the instructions per pixel.
#
#   bench/vs_rip.sh [-n RUNS] [-p PATH]... [-o OPTIONS] [--ppd FILE] [--no-valgrind] [--keep]
#                   [BUILD_DIR]
#
# BUILD_DIR (default: build/ beside this folder) holds the rastertozelto to measure. The card is
# drawn by bench/card.ps with Ghostscript into PDF jobs of 1, 2, 20 and 200 cards and turned into
# 24-bit RGB CUPS raster by the RIP with the queue PPD (default BUILD_DIR/ppd/zelto-card.ppd, the
# PPD the build compiled from ppd/zelto-card.drv). Each round
# runs the RIP and every path's filter one after the other, so that both see the same machine;
# the figures are medians over the rounds, the ratios medians of each round's own ratio.
#
#   -n RUNS        counted rounds (default 5), after one round that is not counted
#   -p PATH        measure only this path (repeatable): ymcko-diffusion ymcko-threshold
#                  ymckok-duplex bymcko k
#   -o OPTIONS     CUPS options given to the RIP and to every path (e.g. PageSize=Card)
#   --ppd FILE     the queue PPD
#   --no-valgrind  skip the instruction counts and the profile
#   --keep         keep the work folder (PDFs, rasters, PRN output, logs, callgrind files)
set -euo pipefail

src="$(cd "$(dirname "$0")/.." && pwd)"
runs=5
ppd=""
extra=""
use_valgrind=yes
keep=no
selected=()
build=""
while [ $# -gt 0 ]; do
  case "$1" in
    -n) runs="$2"; shift 2 ;;
    -p) selected+=("$2"); shift 2 ;;
    -o) extra="$2"; shift 2 ;;
    --ppd) ppd="$2"; shift 2 ;;
    --no-valgrind) use_valgrind=no; shift ;;
    --keep) keep=yes; shift ;;
    -h|--help) sed -n '2,22s/^# \{0,1\}//p' "$0"; exit 0 ;;
    -*) echo "vs_rip.sh: unknown option $1" >&2; exit 2 ;;
    *) build="$1"; shift ;;
  esac
done
build="$(cd "${build:-$src/build}" && pwd)"
ppd="${ppd:-$build/ppd/zelto-card.ppd}"
filter="$build/rastertozelto/rastertozelto"
ppd="$(cd "$(dirname "$ppd")" && pwd)/$(basename "$ppd")"
case "$runs" in ''|*[!0-9]*) echo "vs_rip.sh: -n takes a number" >&2; exit 2 ;; esac
[ "$runs" -ge 1 ] || { echo "vs_rip.sh: -n takes at least 1" >&2; exit 2; }

# The paths: name, options, pages of one card.
all_paths=(
  "ymcko-diffusion|ZeltoRibbon=YMCKO ZeltoDithering=Diffusion|1"
  "ymcko-threshold|ZeltoRibbon=YMCKO|1"
  "ymckok-duplex|ZeltoRibbon=YMCKOK ZeltoSide=Both|2"
  "bymcko|ZeltoRibbon=BYMCKO|1"
  "k|ZeltoRibbon=K|1"
)
paths=()
for p in "${all_paths[@]}"; do
  if [ ${#selected[@]} -eq 0 ]; then paths+=("$p"); continue; fi
  for s in "${selected[@]}"; do [ "${p%%|*}" = "$s" ] && paths+=("$p"); done
done
[ ${#paths[@]} -gt 0 ] || { echo "vs_rip.sh: no such path: ${selected[*]}" >&2; exit 2; }

cups_filters=/usr/lib/cups/filter
for tool in gs cc; do
  command -v "$tool" >/dev/null || { echo "vs_rip.sh: $tool is missing (tools/setup.sh)" >&2; exit 1; }
done
for f in "$cups_filters/pdftopdf" "$cups_filters/gstoraster" "$filter"; do
  [ -x "$f" ] || { echo "vs_rip.sh: $f is missing (build, or tools/setup.sh)" >&2; exit 1; }
done
[ -r "$ppd" ] || { echo "vs_rip.sh: no PPD $ppd" >&2; exit 1; }
if [ "$use_valgrind" = yes ] && ! command -v valgrind >/dev/null; then
  echo "vs_rip.sh: valgrind is missing: no instruction counts" >&2
  use_valgrind=no
fi

work="$(mktemp -d /tmp/vs_rip.XXXXXX)"
if [ "$keep" = yes ]; then
  trap 'echo "work folder kept: $work" >&2' EXIT
else
  trap 'rm -rf "$work"' EXIT
fi
cc -O2 -o "$work/runstat" "$src/bench/runstat.c"

# What cupsd gives every filter of a job.
export PPD="$ppd" PRINTER=bench DEVICE_URI=file:/dev/null CHARSET=utf-8 LANG=C.UTF-8
export CUPS_SERVERBIN="${CUPS_SERVERBIN:-/usr/lib/cups}" CUPS_DATADIR="${CUPS_DATADIR:-/usr/share/cups}"
export CUPS_SERVERROOT="${CUPS_SERVERROOT:-/etc/cups}"
export FINAL_CONTENT_TYPE=application/vnd.zelto-prn

# 'Measure()' - run a command line through runstat, append "KEY PAGES figures" to the results.
# Usage: Measure KEY PAGES IN OUT -- CMD ... ; a failed command ends the benchmark.
Measure() {
  local key="$1" pages="$2" in="$3" out="$4"
  shift 5
  local line
  line="$("$work/runstat" -i "$in" -o "$out" -e "$work/$key.log" -- "$@")"
  if [ "${line##* }" != 0 ] && [ "${key%%-*}" != label ]; then
    echo "vs_rip.sh: $key failed:" >&2
    grep -E '^(ERROR|rastertozelto)' "$work/$key.log" | tail -5 >&2 || true
    exit 1
  fi
  echo "$round $key $pages $line" >>"$work/results"
}

# 'Rip()' - time pdftopdf | gstoraster on the PDF of N cards. Usage: Rip N KEY OUT
Rip() {
  CONTENT_TYPE=application/pdf Measure "$2" "$1" /dev/null "$3" -- \
    "$cups_filters/pdftopdf" 1 bench card 1 "$extra" "$work/card-$1.pdf" '|' \
    "$cups_filters/gstoraster" 1 bench card 1 "$extra"
}

# 'Convert()' - time rastertozelto on the raster of N pages with a path's options.
Convert() {
  local name="$1" options="$2" pages="$3"
  CONTENT_TYPE=application/vnd.cups-raster Measure "$name-$pages" "$pages" /dev/null \
    "$work/$name.prn" -- "$filter" 1 bench card 1 "$options $extra" "$work/card-$pages.ras"
}

echo "vs_rip: $filter"
echo "        PPD $ppd${extra:+, options $extra}; $runs rounds; $(nproc) cores, load $(cut -d' ' -f1-3 /proc/loadavg)"

# The card jobs, drawn from PostScript; the rasters come from the RIP's first (uncounted) round.
for n in 1 2 20 200; do
  gs -q -dSAFER -dNOPAUSE -dBATCH -sDEVICE=pdfwrite -sOutputFile="$work/card-$n.pdf" \
    -c "/Cards $n def" -f "$src/bench/card.ps"
done
round=prep
for n in 1 2 20 200; do Rip "$n" "rip-$n" "$work/card-$n.ras"; done
read -r width height < <(od -An -tu4 -j 376 -N 8 "$work/card-1.ras")
pixels_per_page=$((width * height))
[ "$pixels_per_page" -gt 0 ] || { echo "vs_rip.sh: the RIP made no raster" >&2; exit 1; }
: >"$work/empty.ras"

# Rounds: round 0 warms the caches and is dropped. Each filter run follows a RIP run of the same
# job, so that each ratio compares two runs close in time.
for round in $(seq 0 "$runs"); do
  Measure empty 0 "$work/empty.ras" /dev/null -- "$filter" 1 bench card 1 "$extra"
  if [ -x "$cups_filters/rastertolabel" ]; then
    Measure label-empty 0 "$work/empty.ras" /dev/null -- "$cups_filters/rastertolabel" 1 bench card 1 ""
  fi
  for p in "${paths[@]}"; do
    IFS='|' read -r name options card_pages <<<"$p"
    Rip "$card_pages" "rip-$card_pages@$name" "$work/rip.ras"
    Convert "$name" "$options" "$card_pages"
    Rip 20 "rip-20@$name" "$work/rip.ras"
    Convert "$name" "$options" 20
  done
done
# Memory: 2 and 200 pages five times per path; the peak moves by a few hundred KB from run to
# run with the threads' timing, so the medians are compared.
for round in mem1 mem2 mem3 mem4 mem5; do
  for p in "${paths[@]}"; do
    IFS='|' read -r name options _ <<<"$p"
    Convert "$name" "$options" 2
    Convert "$name" "$options" 200
  done
done

# Instructions of one card under callgrind (the same on any load).
if [ "$use_valgrind" = yes ]; then
  for p in "${paths[@]}"; do
    IFS='|' read -r name options card_pages <<<"$p"
    if ! valgrind --tool=callgrind --callgrind-out-file="$work/$name.callgrind" "$filter" 1 bench \
      card 1 "$options $extra" "$work/card-$card_pages.ras" >/dev/null 2>"$work/$name.valgrind.log"; then
      echo "vs_rip.sh: $name failed under valgrind:" >&2
      tail -5 "$work/$name.valgrind.log" >&2
      exit 1
    fi
    ir=$(awk '/^(summary|totals):/ {print $2; exit}' "$work/$name.callgrind")
    echo "ir $name $card_pages $ir" >>"$work/results"
  done
fi

# The report.
path_list=""
for p in "${paths[@]}"; do path_list="$path_list ${p%%|*}:${p##*|}"; done
awk -v runs="$runs" -v width="$width" -v height="$height" -v px="$pixels_per_page" -v paths="$path_list" '
  function median(list,    n, a, i, j, t) {
    n = split(list, a, " ")
    for (i = 2; i <= n; i++) { t = a[i]; for (j = i - 1; j >= 1 && a[j] > t; j--) a[j + 1] = a[j]; a[j + 1] = t }
    return n == 0 ? 0 : (n % 2 ? a[(n + 1) / 2] : (a[n / 2] + a[n / 2 + 1]) / 2)
  }
  $1 == "ir" { ir[$2] = $4; next }
  { wall[$1, $2] = $4 / 1e6; flt[$1, $2] = $7; rss[$1, $2] = $8; if ($1 ~ /^[0-9]+$/ && $1 > 0) rounds[$1] = 1 }
  END {
    n = split(paths, pl, " ")
    for (i = 1; i <= n; i++) { split(pl[i], f, ":"); pname[i] = f[1]; pcard[i] = f[2] }
    # The RIP on its own: every one-card run of a one-sided path, every further page.
    for (r in rounds) {
      for (i = 1; i <= n; i++) {
        name = pname[i]; cp = pcard[i]
        if (cp == 1) rip1 = rip1 " " wall[r, "rip-1@" name]
        ripp = ripp " " (wall[r, "rip-20@" name] - wall[r, "rip-" cp "@" name]) / (20 - cp)
      }
      e = e " " wall[r, "empty"]; l = l " " wall[r, "label-empty"]
    }
    printf "RIP (pdftopdf | gstoraster), %d x %d pixels a page: one card %s ms, each further page %.1f ms, max RSS %.1f MB (2 pages) %.1f MB (200)\n",
      width, height, rip1 == "" ? "-" : sprintf("%.1f", median(rip1)), median(ripp), rss["prep", "rip-2"] / 1024, rss["prep", "rip-200"] / 1024
    printf "empty job: rastertozelto %.1f ms", median(e)
    if (("1", "label-empty") in wall) printf ", rastertolabel %.1f ms", median(l)
    printf "\n\n"
    printf "%-16s %9s %6s %9s %6s %6s %7s %7s %8s %8s %6s %6s\n", "path", "card ms", "ratio", "page ms", "ratio",
      "ns/px", "flt/pg", "flt/pg", "RSS MB", "RSS MB", "", "Ir/px"
    printf "%-16s %9s %6s %9s %6s %6s %7s %7s %8s %8s %6s %6s\n", "", "(1 card)", "", "(further)", "", "",
      "(20)", "(200)", "2 pages", "200", "+%", "(card)"
    for (i = 1; i <= n; i++) {
      name = pname[i]; cp = pcard[i]
      ct = cr = pt = pr = fl = ""
      for (r in rounds) {
        card = wall[r, name "-" cp]; ripcard = wall[r, "rip-" cp "@" name]
        page = (wall[r, name "-20"] - card) / (20 - cp)
        rippage = (wall[r, "rip-20@" name] - ripcard) / (20 - cp)
        ct = ct " " card; cr = cr " " card / ripcard; pt = pt " " page; pr = pr " " page / rippage
        fl = fl " " (flt[r, name "-20"] - flt[r, name "-" cp]) / (20 - cp)
      }
      m2 = ""; m200 = ""
      for (k = 1; k <= 5; k++) { m2 = m2 " " rss["mem" k, name "-2"]; m200 = m200 " " rss["mem" k, name "-200"] }
      m2 = median(m2); m200 = median(m200)
      f200 = (flt["mem1", name "-200"] - flt["mem1", name "-2"]) / 198
      irpx = (name in ir) ? sprintf("%.0f", ir[name] / (px * cp)) : "-"
      printf "%-16s %9.1f %6.2f %9.2f %6.2f %6.1f %7.0f %7.0f %8.1f %8.1f %6.1f %6s\n", name, median(ct), median(cr),
        median(pt), median(pr), median(pt) * 1e6 / px, median(fl), f200, m2 / 1024, m200 / 1024,
        (m200 - m2) * 100 / m2, irpx
    }
    printf "\ncard ms: the whole one-card job (2 pages for ymckok-duplex), ratio to the RIP on the same card;\n"
    printf "page ms: each further page of a 20-page job; ns/px: that per pixel; flt/pg: minor page faults\n"
    printf "per further page of the 20- and 200-page jobs; RSS: peak resident memory; Ir/px: callgrind\n"
    printf "instructions of the one-card job per pixel of its pages. Medians of %d rounds.\n", runs
  }' "$work/results"

# The profile of the first path's card: self cost per function, inlined copies taken together.
first="${paths[0]%%|*}"
if [ "$use_valgrind" = yes ] && command -v callgrind_annotate >/dev/null; then
  echo
  echo "where the instructions of one $first card go (callgrind, self cost per function):"
  callgrind_annotate --threshold=100 --auto=no "$work/$first.callgrind" 2>/dev/null |
    awk '
      /PROGRAM TOTALS/ { gsub(",", "", $1); total = $1; next }
      /file:function/ { list = 1; next }
      list && /^[ ]*[0-9,]+ \(/ {
        ir = $1; gsub(",", "", ir)
        name = $0; sub(/^[ ]*[0-9,]+ \([ 0-9.%]+\)  [^:]*:/, "", name); sub(/ \[[^]]*\]$/, "", name)
        gsub(/\(anonymous namespace\)::/, "", name); sub(/\(.*$/, "", name)
        cost[name] += ir
      }
      END { for (n in cost) printf "%6.2f %%  %s\n", cost[n] * 100 / total, n }' |
    sort -rn | awk 'NR <= 15 { print "  " $0 }'
fi
