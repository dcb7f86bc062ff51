#!/bin/sh
# Runs every fuzz target of a build tree for a bounded time each.
#   fuzz/run.sh BUILD_DIR [SECONDS_EACH] [TARGET ...]
# New inputs found go to BUILD_DIR/fuzz-corpus/TARGET (the committed seeds in fuzz/corpus/TARGET
# are only read); a crash leaves its input in BUILD_DIR/fuzz-artifacts/ and ends with status 1.
set -e
here="$(cd "$(dirname "$0")" && pwd)"
build="$1"
seconds="${2:-15}"
[ -n "$build" ] || { echo "usage: $0 BUILD_DIR [SECONDS_EACH] [TARGET ...]" >&2; exit 2; }
shift; [ $# -gt 0 ] && shift
targets="$*"
[ -n "$targets" ] || targets="$(cd "$here" && grep -l LLVMFuzzerTestOneInput fuzz_*.cpp | sed 's/\.cpp$//')"

status=0
mkdir -p "$build/fuzz-artifacts"
for target in $targets; do
  program="$build/fuzz/$target"
  [ -x "$program" ] || { echo "missing $program (build the zelto_fuzzers target)" >&2; exit 2; }
  mkdir -p "$build/fuzz-corpus/$target"
  seeds="$here/corpus/$target"
  [ -d "$seeds" ] || seeds=""
  echo "fuzzing $target for $seconds s"
  # The filters' own messages and PRN output are closed away (-close_fd_mask=3); sanitizer
  # and libFuzzer reports still reach standard error. A target peaks under 1 GB (the raster
  # one, with the largest pages it lets through, comes nearest; the sanitizer's quarantine of
  # freed memory takes 256 MB of each), so memory that grows with the inputs ends the run as a
  # finding at 2 GB, long before the machine runs short. A single allocation may still be as
  # large as before: libcups takes a line buffer of the size a raster header claims (up to
  # 4 GB, never touched) before the filter can refuse the page (the raster target passes such
  # jobs over before libcups reads them, as they make a run slow).
  if ! "$program" -dict="$here/zelto.dict" -max_total_time="$seconds" -timeout=10 \
      -rss_limit_mb=2048 -malloc_limit_mb=4096 -close_fd_mask=3 \
      -print_final_stats=1 -artifact_prefix="$build/fuzz-artifacts/$target-" \
      "$build/fuzz-corpus/$target" $seeds 2>"$build/fuzz-artifacts/$target.log"; then
    tail -60 "$build/fuzz-artifacts/$target.log" >&2
    echo "FAILED: $target (log in $build/fuzz-artifacts/$target.log)" >&2
    status=1
  else
    # Inputs run, their rate, the peak memory, and the corpus kept.
    grep -aE "stat::(number_of_executed_units|average_exec_per_sec|new_units_added|peak_rss_mb)" \
      "$build/fuzz-artifacts/$target.log" | tr '\n' ' '
    echo "corpus: $(find "$build/fuzz-corpus/$target" -type f | wc -l) files"
  fi
done
exit $status
