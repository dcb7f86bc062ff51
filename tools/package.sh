#!/bin/sh
# Builds the Debian packages of the driver from a clean copy of the tree, checks them with
# lintian and checks what they install.
#
#   tools/package.sh [OUTPUT_DIR]      (default out/deb)
#
# The copy is `git archive` of the tracked files as they are in the working tree (uncommitted
# changes to tracked files included, untracked files and build directories left out), unpacked
# in a temporary directory and built there with dpkg-buildpackage: source package and binary
# packages, unsigned. DEB_BUILD_OPTIONS passes through (CI gives "nocheck", as it runs the test
# suite itself); parallel=N is added from nproc unless given.
#
# Then lintian -I -E --pedantic must report nothing but the package's own overrides, and every
# package is unpacked with dpkg -x into a scratch root, where the paths and modes are checked
# and cupstestppd checks the PPD against the filters that came with it.
set -e
cd "$(dirname "$0")/.."
top="$(pwd)"
out="${1:-out/deb}"
case "$out" in /*) ;; *) out="$top/$out" ;; esac

# The build dependencies of debian/control and the packaging tools come from tools/setup.sh.
tools/setup.sh
for tool in dpkg-buildpackage dh lintian fakeroot git; do
  command -v "$tool" >/dev/null || { echo "package.sh: $tool missing (tools/setup.sh)" >&2; exit 1; }
done

version="$(dpkg-parsechangelog -S Version)"
project_version="$(sed -n 's/^project([^)]* VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)"
if [ "$version" != "$project_version" ]; then
  echo "package.sh: debian/changelog is at $version, CMakeLists.txt at $project_version" >&2
  exit 1
fi

case " $DEB_BUILD_OPTIONS " in
  *" parallel="*) ;;
  *) DEB_BUILD_OPTIONS="${DEB_BUILD_OPTIONS:+$DEB_BUILD_OPTIONS }parallel=$(nproc)" ;;
esac
export DEB_BUILD_OPTIONS

work="$(mktemp -d /tmp/zelto-package-XXXXXX)"
trap 'rm -rf "$work"' EXIT INT TERM

tree="$(git stash create)"
if [ -n "$tree" ]; then
  echo "== packaging the working tree (with uncommitted changes to tracked files)"
else
  tree=HEAD
  echo "== packaging $(git rev-parse --short HEAD)"
fi
source_dir="$work/zelto-driver-$version"
mkdir "$source_dir"
git archive "$tree" | tar -x -C "$source_dir"

echo "== dpkg-buildpackage (DEB_BUILD_OPTIONS=$DEB_BUILD_OPTIONS)"
(cd "$source_dir" && dpkg-buildpackage -us -uc) >"$work/build.log" 2>&1 || {
  tail -n 80 "$work/build.log" >&2
  echo "package.sh: dpkg-buildpackage failed" >&2
  exit 1
}

rm -rf "$out"
mkdir -p "$out"
for f in "$work"/*.deb "$work"/*.dsc "$work"/*.tar.* "$work"/*.buildinfo "$work"/*.changes; do
  [ -e "$f" ] && cp "$f" "$out/"
done
cp "$work/build.log" "$out/"
changes="$(ls "$out"/*.changes)"

echo "== lintian -I -E --pedantic"
# Every tag counts, down to the experimental ones; the overrides in debian/ say why each of
# theirs is right. (lintian's own remarks, such as running as root, go to standard error.)
if ! lintian -I -E --pedantic --fail-on error,warning,info,pedantic,experimental "$changes" \
  >"$out/lintian.log" 2>"$out/lintian.err" || [ -s "$out/lintian.log" ]; then
  cat "$out/lintian.log" "$out/lintian.err" >&2
  echo "package.sh: lintian is not clean" >&2
  exit 1
fi

echo "== install check"
tools/check-packages.sh "$out"

ls -l "$out"
