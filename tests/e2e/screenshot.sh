#!/bin/bash
# Takes a screenshot of the real program under Xvfb: the main window with a list of the
# proposed exchange and count.
#
# Usage: screenshot.sh PATH_TO_QUORLEN OUTPUT.png
set -euo pipefail

program=${1:?usage: $0 PATH_TO_QUORLEN OUTPUT.png}
output=$(realpath -m "${2:?usage: $0 PATH_TO_QUORLEN OUTPUT.png}")

if [[ ${3:-} == --inside ]]; then
    work=$4
    openbox >/dev/null 2>&1 &
    until wmctrl -m >/dev/null 2>&1; do sleep 0.1; done
    (cd "$work" && exec ./quorlen) &
    until wmctrl -l 2>/dev/null | grep -q ' Quorlen$'; do sleep 0.1; done
    sleep 0.5
    xdotool key ctrl+n
    until wmctrl -l 2>/dev/null | grep -q 'Параметры документа'; do sleep 0.1; done
    sleep 0.3
    xdotool key Return
    until wmctrl -l 2>/dev/null | grep -q 'Безымянный'; do sleep 0.1; done
    sleep 1
    import -window root "$output"
    exit 0
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir "$work/home"
cp "$program" "$work/quorlen"
HOME="$work/home" XDG_CONFIG_HOME="" xvfb-run -a -s "-screen 0 1024x768x24" \
    "$0" "$program" "$output" --inside "$work"
echo "$output"
