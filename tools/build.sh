#!/usr/bin/env bash
# tools/build.sh demo | test
#
#   demo  installs what is missing, builds both Octave modules, tessary and
#         tessary_batch, and prints y = tessary(0.5, 1, 1) and
#         Y = tessary_batch([0.1 0.5 0.9], 2, 1) from Octave.
#   test  installs what is missing, builds the native, Windows and Octave
#         modules and runs every test; then builds the tests once more with
#         clang under AddressSanitizer and UBSan, with the fuzz harnesses,
#         and runs them (each fuzzer for TESSARY_FUZZ_SECONDS, 60); and
#         builds the tests of rice_quantiles_each and of the tessary_batch
#         gateway with clang under ThreadSanitizer and runs them.
#
# Meant for Debian 12, run as root (or with sudo available).  Packages that
# are already installed are not installed again, so it is safe to re-run.
set -euo pipefail

mode=${1:-test}
root=$(cd "$(dirname "$0")/.." && pwd)
build=${TESSARY_BUILD_DIR:-$root/build}
jobs=$(nproc 2>/dev/null || echo 2)

# What the Octave module needs, and what the whole build and its tests add.
demo_packages=(g++ make cmake octave liboctave-dev)
test_packages=(
  "${demo_packages[@]}" python3 python3-mpmath libgtest-dev libbenchmark-dev libboost-dev
  g++-mingw-w64-i686 binutils-mingw-w64-i686 wine wine32:i386
  clang libclang-rt-14-dev gnuplot-nox fonts-freefont-otf octave-image
)

sudo_() { if [ "$(id -u)" = 0 ]; then "$@"; else sudo "$@"; fi; }

install_missing() {
  local missing=() p
  for p in "$@"; do
    if [[ $p == *:i386 ]] && ! dpkg --print-foreign-architectures | grep -qx i386; then
      sudo_ dpkg --add-architecture i386
    fi
    dpkg-query -W -f='${Status}\n' "$p" 2>/dev/null | grep -q '^install ok installed$' \
      || missing+=("$p")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  echo "installing: ${missing[*]}"
  sudo_ apt-get update -q
  sudo_ env DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends \
    "${missing[@]}"
}

configure() {
  cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release "$@"
}

case "$mode" in
  demo)
    install_missing "${demo_packages[@]}"
    configure -DTESSARY_TESTS=OFF -DTESSARY_BENCH=OFF -DTESSARY_WINDOWS=OFF -DTESSARY_OCTAVE=ON
    cmake --build "$build" -j "$jobs" --target tessary_octave tessary_batch_octave
    octave-cli --no-gui --norc --no-history --quiet \
      --eval "addpath('$build/octave'); y = tessary(0.5, 1, 1), Y = tessary_batch([0.1 0.5 0.9], 2, 1)"
    ;;
  test)
    install_missing "${test_packages[@]}"
    configure -DTESSARY_TESTS=ON -DTESSARY_BENCH=ON -DTESSARY_WINDOWS=ON -DTESSARY_OCTAVE=ON
    cmake --build "$build" -j "$jobs"
    ctest --test-dir "$build" -j "$jobs" --output-on-failure --timeout 300
    CC=clang CXX=clang++ cmake -S "$root" -B "$build/sanitize" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
      -DTESSARY_SANITIZE=ON -DTESSARY_FUZZ=ON -DTESSARY_FUZZ_SECONDS="${TESSARY_FUZZ_SECONDS:-60}" \
      -DTESSARY_WINDOWS=OFF -DTESSARY_OCTAVE=OFF -DTESSARY_BENCH=OFF
    cmake --build "$build/sanitize" -j "$jobs"
    ctest --test-dir "$build/sanitize" -j "$jobs" --output-on-failure --timeout 600
    # The threaded calls under ThreadSanitizer: only the two test programs
    # that make them, in a build of their own.
    CC=clang CXX=clang++ cmake -S "$root" -B "$build/tsan" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
      -DTESSARY_TSAN=ON -DTESSARY_WINDOWS=OFF -DTESSARY_OCTAVE=OFF -DTESSARY_BENCH=OFF
    cmake --build "$build/tsan" -j "$jobs" --target rice_quantiles_each_tests mex_batch_gateway_tests
    TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1" \
      ctest --test-dir "$build/tsan" -j "$jobs" --output-on-failure --timeout 600 \
      --no-tests=error -R '^(QuantilesEach|BatchGateway)\.'
    ;;
  *)
    echo "usage: $0 demo|test" >&2
    exit 2
    ;;
esac
