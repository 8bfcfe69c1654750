#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test under ctest (the Debug build, then the
# build with AddressSanitizer and UndefinedBehaviorSanitizer). Exits non-zero on any failure.
#   ./test.sh           everything
#   ./test.sh --quick   the Debug build only
set -euo pipefail
cd "$(dirname "$0")"
source scripts/deps.sh
nalvio_ensure_deps

quick=0
for arg in "$@"; do
    case "$arg" in
        --quick) quick=1 ;;
        *) echo "unknown option: $arg" >&2; exit 2 ;;
    esac
done

jobs=$(nproc)
export CCACHE_DIR="${CCACHE_DIR:-$HOME/.cache/ccache}"
# Paths below the checkout are hashed relative to it, so a fresh clone elsewhere hits the cache.
export CCACHE_BASEDIR="${CCACHE_BASEDIR:-$PWD}" CCACHE_NOHASHDIR=true
export QT_QPA_PLATFORM=offscreen
export LSAN_OPTIONS="suppressions=$PWD/tests/lsan.supp:print_suppressions=0"
export ASAN_OPTIONS="detect_leaks=1:strict_string_checks=1"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"

run_preset() {
    local preset=$1
    cmake --preset "$preset" >/dev/null
    cmake --build --preset "$preset" -- --quiet
    echo "== tests: $preset"
    ctest --preset "$preset" -j "$jobs" --timeout 300
}

run_preset default
if [ "$quick" -eq 0 ]; then
    # A short fuzz run of every reader of outside input (scripts/fuzz.sh), where clang has libFuzzer.
    if command -v clang++ >/dev/null &&
        echo 'extern "C" int LLVMFuzzerTestOneInput(const char*, unsigned long) { return 0; }' |
        clang++ -fsanitize=fuzzer -x c++ - -o /dev/null 2>/dev/null; then
        scripts/fuzz.sh 3
    fi
    # Last, so that ctest's summary of the sanitizer build closes the output.
    run_preset asan
fi

