#!/usr/bin/env bash
# ThreadSanitizer: parameter values written from another thread while the audio thread runs
# processBlock. Only the threaded tests run here; the whole suite already ran twice before.
set -euo pipefail
cd "$(dirname "$0")/../.."

build_dir=${LUMRA_TSAN_BUILD_DIR:-build/tsan}
jobs=${LUMRA_TSAN_JOBS:-$(nproc)}

cmake -S . -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DLUMRA_SANITIZERS=thread -DLUMRA_BUILD_BENCHMARKS=OFF >/dev/null
cmake --build "$build_dir" --parallel "$jobs" --target LumraProcessorTests

# GCC's ThreadSanitizer cannot map its shadow memory under the address-space randomisation of
# newer kernels; running without randomisation avoids that and changes nothing else.
run=()
if command -v setarch >/dev/null 2>&1 && setarch "$(uname -m)" -R true 2>/dev/null; then
    run=(setarch "$(uname -m)" -R)
fi

TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1" \
    "${run[@]}" "$build_dir/tests/processor/LumraProcessorTests" --gtest_filter='ProcessorConcurrency.*'
