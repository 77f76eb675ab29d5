#!/usr/bin/env bash
# Fuzzing: a saved state block and a preset file made of arbitrary bytes, under libFuzzer with
# AddressSanitizer and UndefinedBehaviorSanitizer, each target for a bounded time. A crash, a
# sanitizer report, a leak or a failed check (a parameter left outside its range) fails the step;
# the input that caused it is kept in the build folder's fuzz-artifacts.
set -euo pipefail
cd "$(dirname "$0")/../.."
root=$(pwd)

build_dir=${LUMRA_FUZZ_BUILD_DIR:-build/fuzz}
seconds=${LUMRA_FUZZ_SECONDS:-60}
jobs=${LUMRA_FUZZ_JOBS:-$(nproc)}

cmake -S . -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
    -DLUMRA_BUILD_FUZZERS=ON -DLUMRA_BUILD_TESTS=OFF -DLUMRA_BUILD_BENCHMARKS=OFF >/dev/null
cmake --build "$build_dir" --parallel "$jobs" --target LumraSetStateFuzzer LumraLoadPresetFuzzer

artifacts="$root/$build_dir/fuzz-artifacts"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$artifacts"

run_fuzzer() {
    local target=$1 seeds=$2
    # A corpus of its own for each run: the fuzzer adds to it, the repository's seeds stay as they are.
    mkdir -p "$work/$target"
    cp "fuzz/corpus/$seeds"/* "$work/$target/"
    echo "-- $target, ${seconds} s"
    # A smaller quarantine than AddressSanitizer's default keeps the memory of a long run flat.
    # The fuzzer's progress lines go to a log; CI shows its summary, or the whole tail on failure.
    local log="$artifacts/$target.log"
    if ! ASAN_OPTIONS=detect_leaks=1:quarantine_size_mb=64 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
        "$build_dir/fuzz/$target" "$work/$target" \
        -max_total_time="$seconds" -timeout=10 -rss_limit_mb=4096 -print_final_stats=1 \
        -dict=fuzz/lumra.dict -artifact_prefix="$artifacts/$target-" >"$log" 2>&1; then
        tail -n 150 "$log"
        echo "$target failed; the input is kept in $artifacts"
        return 1
    fi
    grep -E '^(Done|stat::)' "$log" || tail -n 5 "$log"
}

run_fuzzer LumraSetStateFuzzer state
run_fuzzer LumraLoadPresetFuzzer preset
echo "fuzzing found nothing"
