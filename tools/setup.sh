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

# The arm64 cross build: Debian's cross compilers, the emulator and the arm64 multiarch
# development packages of everything the build links.
arm64_packages="crossbuild-essential-arm64 qemu-user
  libcups2-dev:arm64 libcupsimage2-dev:arm64 libpng-dev:arm64 libjpeg-dev:arm64
  libmpfr-dev:arm64 libhwy-dev:arm64 libpappl-dev:arm64 libgtest-dev:arm64 libgmock-dev:arm64"
packages="$packages $arm64_packages"

missing=""
for p in $packages; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing="$missing $p"
done
[ -z "$missing" ] && exit 0

if [ "$(id -u)" -eq 0 ]; then sudo=""; else sudo="sudo"; fi
echo "Installing:$missing"
dpkg --print-foreign-architectures | grep -qx arm64 || $sudo dpkg --add-architecture arm64
$sudo apt-get update
DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y $missing
