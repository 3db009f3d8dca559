#!/usr/bin/env bash
# Installs what is missing, builds Quorlen in Release and starts it.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
"$top/tools/deps.sh"

build="$top/build/release"
cd "$top"
# A warning stops the test command, never a user's build.
cmake --preset release -DQUORLEN_WERROR=OFF
cmake --build --preset release -j"$(nproc)"

exe="$build/src/app/quorlen"
if [[ -z "${DISPLAY:-}" && -z "${WAYLAND_DISPLAY:-}" ]]; then
    echo "There is no display here. To run Quorlen on a virtual one:"
    echo "  xvfb-run -s '-screen 0 1280x800x24' $exe"
    exit 1
fi
exec "$exe"
