#!/usr/bin/env bash
# Windows: the system's own code (engine/, processor/, editor/) must compile there too. Each of its
# source files is syntax-checked with Debian's MinGW-w64 GCC, with the defines, include folders and
# options of the Linux build less the Linux-only ones, against JUCE 7.0.5's headers: JUCE 8 refuses
# MinGW. Nothing is built, linked or run for Windows, and the tests and benchmarks are Linux-only.
set -euo pipefail
cd "$(dirname "$0")/../.."

build_dir=${LUMRA_WINDOWS_BUILD_DIR:-build/windows}
jobs=${LUMRA_WINDOWS_JOBS:-$(nproc)}
# The POSIX thread model: with the win32 one, JUCE's own headers find no std::mutex.
compiler=x86_64-w64-mingw32-g++-posix

bash scripts/install-deps.sh g++-mingw-w64-x86-64-posix

# Configuring is enough: the compile commands are all that is taken from the Linux build.
cmake -S . -B "$build_dir/linux" -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DLUMRA_BUILD_TESTS=OFF -DLUMRA_BUILD_BENCHMARKS=OFF >/dev/null
cmake -DCOMPILE_COMMANDS="$build_dir/linux/compile_commands.json" -DSOURCE_DIR=. \
    -DOUTPUT_DIR="$build_dir/arguments" -P .ci/windows-arguments.cmake

# Every file is checked, and each one's messages are shown together, whatever the others gave.
check() {
    local log="${1%.rsp}.log"
    if "$compiler" "@$1" >"$log" 2>&1; then
        [ -s "$log" ] && cat "$log"
        return 0
    fi
    cat "$log"
    echo "-- failed: $(basename "${1%.rsp}")"
    return 1
}
export -f check
export compiler

files=("$build_dir"/arguments/*.rsp)
echo "-- ${#files[@]} files, $("$compiler" -dumpfullversion) ($compiler)"
if ! printf '%s\0' "${files[@]}" | xargs -0 -n 1 -P "$jobs" bash -c 'check "$0"'; then
    echo "the system's own code does not compile for Windows"
    exit 1
fi
echo "the system's own code compiles for Windows"
