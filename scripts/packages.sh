# shellcheck shell=bash
# Sourced by the other scripts: the Debian packages that each job needs, and how to get them.

BUILD_PACKAGES=(g++ cmake ninja-build libhwy-dev)
TEST_PACKAGES=(libgtest-dev libgmock-dev)
EXAMPLE_PACKAGES=(libstb-dev)
LEAK_CHECK_PACKAGES=(valgrind)
ARMV7_PACKAGES=(g++-arm-linux-gnueabihf qemu-user googletest)
AARCH64_PACKAGES=(g++-aarch64-linux-gnu qemu-user googletest)
FUZZ_PACKAGES=(clang libclang-rt-dev)
BENCH_PACKAGES=(libbenchmark-dev libopencv-imgproc-dev libopencv-video-dev libopencv-calib3d-dev
  libyuv-dev)

# Installs those of the given packages that are missing, saying so on standard error, so that a
# script's own output (scripts/demo -o /dev/stdout) holds nothing else.
require_packages() {
  if ! command -v dpkg-query >/dev/null; then
    echo "Not a Debian system; make sure that you have the equivalents of: $*" >&2
    return
  fi
  local package missing=() as_root=()
  for package in "$@"; do
    [[ $(dpkg-query -W -f '${db:Status-Status}' "$package" 2>/dev/null) == installed ]] ||
      missing+=("$package")
  done
  ((${#missing[@]})) || return 0
  ((EUID == 0)) || as_root=(sudo)
  {
    echo "Installing the missing Debian packages: ${missing[*]}"
    "${as_root[@]}" apt-get update -qq
    "${as_root[@]}" env DEBIAN_FRONTEND=noninteractive \
      apt-get install -y -qq --no-install-recommends "${missing[@]}"
  } >&2
}
