#!/usr/bin/env bash
# One entry point for a fresh Debian machine:
#   tools/dev.sh run [app arguments]   install what is missing, build, run the app
#   tools/dev.sh test                  install what is missing, build, run every test (and the sanitizer pass)
# On a machine without a display the app runs its smoke test and exits with its result.
set -euo pipefail

here=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$here"

packages=(
  cmake ninja-build g++ pkg-config
  qt6-base-dev qt6-multimedia-dev qt6-qpa-plugins libgl-dev
  nlohmann-json3-dev libssl-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  fonts-noto-cjk
)

install_missing() {
  local missing=()
  for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  echo "Installing: ${missing[*]}"
  local sudo=()
  [ "$(id -u)" -ne 0 ] && sudo=(sudo)
  "${sudo[@]}" apt-get update
  DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y --no-install-recommends "${missing[@]}"
}

jobs=$(nproc 2>/dev/null || echo 2)

build() {
  local preset=$1
  cmake --preset "$preset" >/dev/null
  cmake --build --preset "$preset" -j "$jobs"
}

command=${1:-run}
[ $# -gt 0 ] && shift
case "$command" in
  run)
    install_missing
    build dev
    exec "$here/build/dev/quillmere" "$@"
    ;;
  test)
    install_missing
    build dev
    ctest --preset dev -j "$jobs"
    # The same suite once more with AddressSanitizer, UBSan and assertions on; QM_SKIP_ASAN=1 skips
    # it locally.
    if [ "${QM_SKIP_ASAN:-0}" != 1 ]; then
      build asan
      LSAN_OPTIONS="suppressions=$here/tools/lsan.supp:print_suppressions=0" ctest --preset asan -j "$jobs"
    fi
    ;;
  *)
    echo "usage: tools/dev.sh run|test" >&2
    exit 2
    ;;
esac
