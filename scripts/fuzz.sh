#!/usr/bin/env bash
# Builds the fuzz targets (the "fuzz" preset: clang, libFuzzer, AddressSanitizer and
# UndefinedBehaviorSanitizer, in build-fuzz/) and runs each one for a bounded time, starting from
# its seeds in tests/fuzz/corpus/<target>/. Exits non-zero when any target finds a crash, a leak,
# an overflow, undefined behaviour, a failed property, a hang (10 s per input) or runs out of
# memory; the input that did it is kept under build-fuzz/fuzz-artifacts/<target>/.
#   scripts/fuzz.sh [SECONDS] [-j JOBS] [TARGET...]
#     SECONDS  time per target (default 5)
#     JOBS     targets run at once (default: half the cores, at most 6)
#     TARGET   only these targets (default: all of build-fuzz/fuzz/fuzz_*)
# New inputs that a run finds are kept in build-fuzz/fuzz-corpus/<target>/ for the next run; the
# committed seeds are never changed.
set -euo pipefail
cd "$(dirname "$0")/.."

seconds=5
jobs=$(( $(nproc) / 2 ))
targets=()
while [ $# -gt 0 ]; do
    case "$1" in
        -j) jobs=$2; shift 2 ;;
        -j*) jobs=${1#-j}; shift ;;
        [0-9]*) seconds=$1; shift ;;
        fuzz_*) targets+=("$1"); shift ;;
        *) echo "usage: scripts/fuzz.sh [SECONDS] [-j JOBS] [TARGET...]" >&2; exit 2 ;;
    esac
done
[ "$jobs" -ge 1 ] || jobs=1
[ "$jobs" -le 6 ] || jobs=6

export CCACHE_DIR="${CCACHE_DIR:-$HOME/.cache/ccache}"
cmake --preset fuzz >/dev/null
cmake --build --preset fuzz --target fuzz_all -- --quiet

bin=build-fuzz/fuzz
if [ ${#targets[@]} -eq 0 ]; then
    for t in "$bin"/fuzz_*; do
        targets+=("$(basename "$t")")
    done
fi

export ASAN_OPTIONS="detect_leaks=1:allocator_may_return_null=0:${ASAN_OPTIONS:-}"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1:${UBSAN_OPTIONS:-}"
export LSAN_OPTIONS="suppressions=$PWD/tests/lsan.supp:print_suppressions=0"
unset NALVIO_FUZZ_TRACE

logs=build-fuzz/fuzz-logs
mkdir -p "$logs"

run_one() {
    local t=$1
    local work=build-fuzz/fuzz-corpus/$t artifacts=build-fuzz/fuzz-artifacts/$t
    mkdir -p "$work" "$artifacts" "tests/fuzz/corpus/$t"
    "$bin/$t" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2560 -max_len=16384 \
        -print_final_stats=1 -artifact_prefix="$artifacts/" "$work" "tests/fuzz/corpus/$t" \
        >"$logs/$t.log" 2>&1
}

echo "== fuzz: ${#targets[@]} targets, ${seconds} s each, $jobs at once"
declare -A pids
failed=()
passed=0
report() {
    local t=$1 rc=$2
    local execs cov
    execs=$(grep -o 'stat::number_of_executed_units: [0-9]*' "$logs/$t.log" | grep -o '[0-9]*$' || true)
    cov=$(grep -o 'cov: [0-9]*' "$logs/$t.log" | tail -1 | grep -o '[0-9]*$' || true)
    if [ "$rc" -eq 0 ]; then
        passed=$((passed + 1))
        printf '  %-28s ok      %10s execs  cov %s\n' "$t" "${execs:-?}" "${cov:-?}"
    else
        failed+=("$t")
        printf '  %-28s FAILED  (exit %s)\n' "$t" "$rc"
        grep -E 'ERROR|SUMMARY|runtime error|fuzz property failed|Test unit written' \
            "$logs/$t.log" | head -8 | sed 's/^/      /'
    fi
}
running=0
for t in "${targets[@]}"; do
    if [ ! -x "$bin/$t" ]; then
        echo "no such fuzz target: $t" >&2
        exit 2
    fi
    while [ "$running" -ge "$jobs" ]; do
        wait -n || true
        for p in "${!pids[@]}"; do
            if ! kill -0 "${pids[$p]}" 2>/dev/null; then
                rc=0
                wait "${pids[$p]}" || rc=$?
                report "$p" "$rc"
                unset "pids[$p]"
                running=$((running - 1))
            fi
        done
    done
    run_one "$t" &
    pids[$t]=$!
    running=$((running + 1))
done
for p in "${!pids[@]}"; do
    rc=0
    wait "${pids[$p]}" || rc=$?
    report "$p" "$rc"
done

if [ ${#failed[@]} -gt 0 ]; then
    echo "fuzz findings in: ${failed[*]} (logs in $logs/)"
fi
echo "fuzz: $passed passed, ${#failed[@]} failed"
[ ${#failed[@]} -eq 0 ]
