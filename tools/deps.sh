#!/usr/bin/env bash
# Installs the Debian packages Quorlen needs to build, test and run, when they are missing.
set -euo pipefail

packages=(
    cmake ninja-build g++ clang clang-format libclang-rt-14-dev dpkg-dev
    lintian desktop-file-utils shared-mime-info
    qt6-base-dev qt6-base-dev-tools qt6-translations-l10n qt6-charts-dev libqt6opengl6-dev
    libgtest-dev libgmock-dev libbenchmark-dev
    pkg-config libxlsxwriter-dev zlib1g-dev python3-openpyxl
    libpq-dev postgresql postgresql-common
    xvfb xauth xdotool openbox wmctrl x11-utils imagemagick
    fonts-dejavu-core fonts-liberation fonts-liberation2 poppler-utils tzdata
)

missing=()
for p in "${packages[@]}"; do
    status=$(dpkg-query -W -f='${Status}' "$p" 2>/dev/null || true)
    [[ "$status" == "install ok installed" ]] || missing+=("$p")
done
[[ ${#missing[@]} -eq 0 ]] && exit 0

echo "Installing: ${missing[*]}"
sudo=""
[[ $(id -u) -eq 0 ]] || sudo="sudo"
$sudo apt-get update -q
DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -q --no-install-recommends "${missing[@]}"
