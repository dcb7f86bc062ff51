#!/bin/sh
# Installs what building and testing the driver needs on Debian 12, with apt-get (through sudo
# when not root), with their recommended packages, as a desktop or server install would have
# them. Packages already installed are not fetched again.
set -e
packages="build-essential cmake pkg-config git
  libcups2-dev libcupsimage2-dev libpng-dev libmpfr-dev libhwy-dev libpappl-dev libjpeg-dev curl
  googletest libgtest-dev libgmock-dev libbenchmark-dev
  clang-14 libclang-rt-14-dev clang-format-14 valgrind
  cups cups-client cups-filters cups-ppdc cups-ipp-utils ghostscript poppler-utils
  man-db debhelper dpkg-dev fakeroot lintian"

missing=""
for p in $packages; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing="$missing $p"
done
[ -z "$missing" ] && exit 0

if [ "$(id -u)" -eq 0 ]; then sudo=""; else sudo="sudo"; fi
echo "Installing:$missing"
$sudo apt-get update
DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y $missing
