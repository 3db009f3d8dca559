#!/usr/bin/env bash
# Fails when a C++ file of the tree differs from what clang-format makes of it (the style is
# .clang-format at the top). To format a file: clang-format -i FILE.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
cd "$top"
format=$(command -v clang-format-14 || command -v clang-format)
find src tests bench fuzz -type f \( -name '*.cpp' -o -name '*.h' \) -print0 |
    sort -z | xargs -0 "$format" --dry-run -Werror
echo "Formatting: every C++ file is as clang-format writes it."
