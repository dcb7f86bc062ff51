#!/bin/sh
# Checks that every tracked C and C++ source is formatted as the committed .clang-format says,
# with clang-format 14: other versions lay some constructs out differently, so a check with
# them would fail on formatted code. The sources named in tools/format-pending.txt are left out.
#
# Exit status 0 when every source is formatted, 1 when one is not (clang-format names its
# lines), 77 when the check cannot run here: no clang-format 14 (CLANG_FORMAT names another
# program), or no git work tree to list the sources from. CTest shows 77 as skipped.
set -e
cd "$(dirname "$0")/.."

format=""
for candidate in ${CLANG_FORMAT:-clang-format-14 clang-format}; do
  if "$candidate" --version 2>/dev/null | grep -q "version 14\."; then
    format="$candidate"
    break
  fi
done
if [ -z "$format" ]; then
  echo "check-format: clang-format 14 not found" >&2
  exit 77
fi
if ! git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
  echo "check-format: not a git work tree, no list of sources" >&2
  exit 77
fi

# Each line of the pending list becomes an exclude pathspec.
set -- '*.cpp' '*.h' '*.c'
while IFS= read -r line; do
  line="${line%%#*}"
  line="$(printf '%s' "$line" | tr -d '[:space:]')"
  [ -n "$line" ] && set -- "$@" ":(exclude)$line"
done <tools/format-pending.txt

if ! git ls-files -z -- "$@" | xargs -0 -r "$format" --dry-run -Werror; then
  echo "check-format: the sources above are not formatted: run $format -i on them" >&2
  exit 1
fi
