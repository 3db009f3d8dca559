#!/usr/bin/env bash
# Installs what is missing, checks the formatting, then builds with warnings as errors and
# runs every test: the Release build and its Debian package, the build with AddressSanitizer
# and UndefinedBehaviorSanitizer, and each fuzz target for a while.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
"$top/tools/deps.sh"

jobs=$(nproc)
fuzz_seconds=${QUORLEN_FUZZ_SECONDS:-20}

echo "== Formatting"
"$top/tools/check-format.sh"

# The presets are in CMakePresets.json; here every warning is an error as well.
cd "$top"
echo "== Release build and tests"
cmake --preset release -DQUORLEN_WERROR=ON
cmake --build --preset release -j"$jobs"
ctest --preset release -j"$jobs"

echo "== Debian package"
"$top/tools/check-deb.sh" "$top/build/release"

echo "== Sanitizer build and tests"
cmake --preset asan -DQUORLEN_WERROR=ON
cmake --build --preset asan -j"$jobs"
ctest --preset asan -j"$jobs"

echo "== Fuzzing, ${fuzz_seconds} s a target"
targets=()
for corpus in "$top"/fuzz/corpus/*/; do
    targets+=("fuzz_$(basename "$corpus")")
done
cmake --preset fuzz -DQUORLEN_WERROR=ON
cmake --build --preset fuzz -j"$jobs" --target "${targets[@]}"
# The targets are built to stop at undefined behaviour; the options say so once more for a
# runtime that would go on, and show where it happened.
export UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1
for target in "${targets[@]}"; do
    name=${target#fuzz_}
    scratch=$(mktemp -d)
    echo "-- $target"
    if ! "$top/build/fuzz/fuzz/$target" -max_total_time="$fuzz_seconds" -timeout=10 \
        -rss_limit_mb=4096 -print_final_stats=1 -artifact_prefix="$scratch-" \
        "$scratch" "$top/fuzz/corpus/$name" >"$scratch.log" 2>&1; then
        tail -n 60 "$scratch.log"
        echo "$target failed; its input is in $scratch-*"
        exit 1
    fi
    tail -n 4 "$scratch.log"
    rm -rf "$scratch" "$scratch.log"
done
echo "All tests passed."
