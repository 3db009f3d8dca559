#!/usr/bin/env bash
# Installs what is missing, then builds and runs every test: the Release build and its
# Debian package, the build with AddressSanitizer and UndefinedBehaviorSanitizer, and each
# fuzz target for a while.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
"$top/tools/deps.sh"

jobs=$(nproc)
fuzz_seconds=${QUORLEN_FUZZ_SECONDS:-20}

echo "== Release build and tests"
cmake -S "$top" -B "$top/build/release" -G Ninja -DCMAKE_BUILD_TYPE=Release -DQUORLEN_BENCH=ON
cmake --build "$top/build/release" -j"$jobs"
ctest --test-dir "$top/build/release" --output-on-failure -j"$jobs" --timeout 600

echo "== Debian package"
"$top/tools/check-deb.sh" "$top/build/release"

echo "== Sanitizer build and tests"
sanitize="-fsanitize=address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer"
cmake -S "$top" -B "$top/build/asan" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DQUORLEN_BENCH=OFF -DCMAKE_CXX_FLAGS="$sanitize" \
    -DCMAKE_EXE_LINKER_FLAGS="-fsanitize=address,undefined"
cmake --build "$top/build/asan" -j"$jobs"
export ASAN_OPTIONS="detect_leaks=1:abort_on_error=1:suppressions=$top/tools/asan.supp"
export LSAN_OPTIONS="suppressions=$top/tools/lsan.supp:print_suppressions=0"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
ctest --test-dir "$top/build/asan" --output-on-failure -j"$jobs" --timeout 900

echo "== Fuzzing, ${fuzz_seconds} s a target"
targets=()
for corpus in "$top"/fuzz/corpus/*/; do
    targets+=("fuzz_$(basename "$corpus")")
done
CC=clang CXX=clang++ cmake -S "$top" -B "$top/build/fuzz" -G Ninja \
    -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQUORLEN_FUZZ=ON "-DQUORLEN_PARTS=phonelist;settings;files"
cmake --build "$top/build/fuzz" -j"$jobs" --target "${targets[@]}"
for target in "${targets[@]}"; do
    name=${target#fuzz_}
    scratch=$(mktemp -d)
    echo "-- $target"
    if ! "$top/build/fuzz/fuzz/$target" -max_total_time="$fuzz_seconds" -timeout=10 \
        -rss_limit_mb=4096 -print_final_stats=1 "$scratch" "$top/fuzz/corpus/$name" \
        >"$scratch.log" 2>&1; then
        tail -n 60 "$scratch.log"
        echo "$target failed"
        exit 1
    fi
    tail -n 4 "$scratch.log"
    rm -rf "$scratch" "$scratch.log"
done
echo "All tests passed."
