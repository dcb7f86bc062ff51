#!/bin/sh
# Sets up, checks the format of every tracked source (tools/check-format.sh, before any build),
# then builds and runs everything else CI checks, in five build directories and a package build:
#   build/       the normal build (warnings as errors) and the whole test suite;
#   build-arm64/ the arm64 cross build, its tests under qemu-aarch64;
#   out/deb/     the Debian packages (tools/package.sh), checked with lintian and unpacked;
#   build-asan/  the same suite built with AddressSanitizer and UndefinedBehaviorSanitizer,
#                without the end-to-end tests against a real cupsd (see below);
#   build-tsan/  the page conversion's threads and the printer application's tests under
#                ThreadSanitizer;
#   build-fuzz/  the libFuzzer targets (clang), each run for a short bounded time.
#
# The end-to-end tests drive a real cupsd, which starts the filters itself, as user lp and with
# a cleared environment: the sanitizer options below would not reach them (a report would pass
# for a filter's exit status 1 and land in cupsd's log only), and LeakSanitizer, which needs to
# ptrace the filter, fails where ptrace is restricted. The filters' code paths are the ones the
# integration tests run under the sanitizers, so the end-to-end tests run once, in the normal
# build (they take seconds: time is not the reason).
#
# ZELTO_FUZZ_SECONDS (default 15) sets the time of each fuzz target; 0 skips the fuzz runs.
set -e
cd "$(dirname "$0")/.."
tools/setup.sh
jobs="$(nproc)"
fuzz_seconds="${ZELTO_FUZZ_SECONDS:-15}"

# A source that clang-format would change fails the run at once, before minutes of building.
echo "== source format (clang-format 14)"
tools/check-format.sh

echo "== normal build"
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DZELTO_WERROR=ON >/dev/null
cmake --build build -j"$jobs"
ctest --test-dir build --output-on-failure -j"$jobs"

# The same source for arm64 with Debian's cross compilers and multiarch packages; the core,
# common, filter, PPD, tool and robustness tests run under qemu-aarch64, the built programs (the
# filters the tests start, the self-test cards the data build makes) through it too, and the
# SHA-256 pins must hold there. The printer application's tests (a server under the emulator),
# valgrind, the benchmarks and the cupsd tests are left to the native builds.
echo "== arm64 cross build (tests under qemu-aarch64)"
cmake -S . -B build-arm64 -DCMAKE_TOOLCHAIN_FILE=cmake/aarch64-linux-gnu.cmake \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo -DZELTO_WERROR=ON -DZELTO_BUILD_BENCH=OFF >/dev/null
cmake --build build-arm64 -j"$jobs"
ctest --test-dir build-arm64 --output-on-failure -j"$jobs" \
  -L '^(core|common|rastertozelto|zeltocommand|ppd|tools|robustness)$' -E '^Memory\.Valgrind'

# The Debian packages, built from a clean copy of the tree and checked with lintian and in a
# scratch root. The suite has just run on this tree, so the package build skips it (nocheck) and
# builds neither the tests, nor the benchmarks and fuzz targets.
echo "== Debian packages"
DEB_BUILD_OPTIONS="nocheck parallel=$jobs" tools/package.sh

# A sanitizer report must never pass for the filters' own exit status 1.
ASAN_OPTIONS="exitcode=86:detect_leaks=1"
UBSAN_OPTIONS="exitcode=87:halt_on_error=1:print_stacktrace=1"
export ASAN_OPTIONS UBSAN_OPTIONS

echo "== sanitizer build (ASan + UBSan)"
cmake -S . -B build-asan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DZELTO_WERROR=ON -DZELTO_SANITIZE=ON \
  -DZELTO_BUILD_BENCH=OFF >/dev/null
cmake --build build-asan -j"$jobs"
ctest --test-dir build-asan --output-on-failure -j"$jobs" -LE e2e

# The page conversion runs its stages on a few threads, and the page loop converts a page
# while it reads the next: random jobs through one thread and several, a two-page job through
# the page loop in-process and the application's card queue, under ThreadSanitizer (only those
# tests are built).
echo "== thread sanitizer (page conversion threads)"
cmake -S . -B build-tsan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DZELTO_WERROR=ON \
  -DZELTO_SANITIZE_THREAD=ON -DZELTO_BUILD_BENCH=OFF >/dev/null
cmake --build build-tsan -j"$jobs" --target page_threads_tests pageloop_tests \
  zeltoprint_card_queue_test zeltoprint_tests zeltoprint_safety_tests zeltoprint-test
TSAN_OPTIONS="halt_on_error=1:exitcode=88" build-tsan/tests/core/page_threads_tests \
  --gtest_filter='PageThreads.SmallRandomJobsComeOutTheSame'
TSAN_OPTIONS="halt_on_error=1:exitcode=88" build-tsan/tests/rastertozelto/pageloop_tests \
  --gtest_filter='InitFailure.*'
# The printer application converts and prints each card on its job's card queue.
TSAN_OPTIONS="halt_on_error=1:exitcode=88" build-tsan/tests/zeltoprint/zeltoprint_card_queue_test
# The printer application's tests against its TSan build: many clients, other users, faults.
# The server's reports fail the test that stopped it (races inside PAPPL and libcups are
# suppressed by name in tests/zeltoprint/tsan.supp); a fifth of the load tests' jobs, since a
# card takes twenty times as long here.
TSAN_OPTIONS="halt_on_error=1:exitcode=88" build-tsan/tests/zeltoprint/zeltoprint_tests
ZELTO_APP_LOAD_PERCENT=20 TSAN_OPTIONS="halt_on_error=1:exitcode=88" \
  build-tsan/tests/zeltoprint/zeltoprint_safety_tests

if [ "$fuzz_seconds" -gt 0 ]; then
  echo "== fuzz targets (${fuzz_seconds} s each)"
  CC=clang-14 CXX=clang++-14 cmake -S . -B build-fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DZELTO_WERROR=ON -DZELTO_SANITIZE=ON -DZELTO_BUILD_FUZZ=ON -DZELTO_BUILD_TESTS=OFF \
    -DZELTO_BUILD_BENCH=OFF >/dev/null
  cmake --build build-fuzz -j"$jobs" --target zelto_fuzzers
  fuzz/run.sh build-fuzz "$fuzz_seconds"
fi
echo "== all passed"
