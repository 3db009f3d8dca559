#!/bin/bash
# Runs the real program under Xvfb with a window manager, driven by xdotool: a new list
# with the proposed exchange and count, then exit, answering the save question with
# Cancel. Then the files the program wrote are checked. The program works on a copy of
# itself in a temporary folder, since its blacklist lives beside the executable, and with
# a temporary home for its settings file.
#
# Usage: new_list_and_exit.sh PATH_TO_QUORLEN
set -euo pipefail

readonly kSkip=77
readonly kTimeout=20

fail() {
    echo "FAIL: $*" >&2
    exit 1
}

# The managed windows; a window that goes away while wmctrl reads it makes wmctrl fail,
# which is no failure of the program.
list_windows() { wmctrl -l 2>/dev/null || true; }

# The id of the first managed window whose title matches.
window_id() { list_windows | awk -v pattern="$1" '{ id = $1; $1 = $2 = $3 = ""; sub(/^ +/, ""); if ($0 ~ pattern) { print id; exit } }'; }

wait_for_window() {
    local pattern=$1 deadline=$((SECONDS + kTimeout)) id
    while ((SECONDS < deadline)); do
        id=$(window_id "$pattern")
        if [[ -n $id ]]; then
            echo "$id"
            return 0
        fi
        sleep 0.1
    done
    list_windows >&2
    fail "no window matching '$pattern'"
}

press() {
    local id=$1
    shift
    wmctrl -i -a "$id" 2>/dev/null || true
    sleep 0.3
    xdotool key --clearmodifiers "$@"
}

# The value of a key within a section of the settings file.
ini_value() {
    awk -v section="[$2]" -v key="$3" '
        { sub(/\r$/, "") }
        /^\[/ { inside = ($0 == section); next }
        inside && index($0, key "=") == 1 { print substr($0, length(key) + 2); exit }
    ' "$1"
}

drive() {
    local work=$1
    openbox >>"$work/openbox.log" 2>&1 &
    local wm=$!
    local deadline=$((SECONDS + kTimeout))
    until wmctrl -m >/dev/null 2>&1; do
        ((SECONDS < deadline)) || fail "the window manager did not start: $(cat "$work/openbox.log")"
        # A window manager that ended before it took the display is started again.
        if ! kill -0 "$wm" 2>/dev/null; then
            openbox >>"$work/openbox.log" 2>&1 &
            wm=$!
        fi
        sleep 0.1
    done

    (cd "$work" && exec ./quorlen) &
    local program=$!

    local main
    main=$(wait_for_window '^Quorlen$')
    press "$main" ctrl+n
    local dialog
    dialog=$(wait_for_window '^Параметры документа$')
    press "$dialog" Return
    wait_for_window 'Безымянный' >/dev/null

    wmctrl -i -c "$main"
    # Whatever asks a question on the way out (the save question) is answered with Cancel.
    deadline=$((SECONDS + kTimeout))
    while kill -0 "$program" 2>/dev/null; do
        ((SECONDS < deadline)) || fail "the program did not end after its window was closed"
        local question
        question=$(list_windows | awk -v main="$main" '
            { id = $1; $1 = $2 = $3 = ""; sub(/^ +/, "") }
            $0 == "Quorlen" && (id + 0) != (main + 0) { print id; exit }')
        if [[ -n $question ]]; then
            press "$question" Escape
        fi
        if [[ -n $(window_id '^Внести телефоны в черный список$') ]]; then
            fail "a list without code 99 offered numbers for the blacklist"
        fi
        sleep 0.2
    done
    local status=0
    wait "$program" || status=$?
    kill "$wm" 2>/dev/null || true
    ((status == 0)) || fail "the program ended with status $status"
}

if [[ ${1:-} == --inside ]]; then
    drive "$2"
    exit 0
fi

program=${1:?usage: $0 PATH_TO_QUORLEN}
for tool in xvfb-run xdotool wmctrl openbox xauth; do
    if ! command -v "$tool" >/dev/null; then
        echo "SKIP: $tool is not installed" >&2
        exit $kSkip
    fi
done

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir "$work/home"
cp "$program" "$work/quorlen"

HOME="$work/home" XDG_CONFIG_HOME="" xvfb-run -a -s "-screen 0 1024x768x24" "$0" --inside "$work"

blacklist="$work/BlackList.txt"
[[ -f $blacklist ]] || fail "BlackList.txt was not written beside the program"
[[ ! -s $blacklist ]] || fail "BlackList.txt is not empty: $(head -c 200 "$blacklist")"

ini="$work/home/.config/Quorlen.ini"
[[ -f $ini ]] || fail "no settings file at $ini"
[[ $(ini_value "$ini" Stations 0) == 44 ]] || fail "Stations 0 is not 44: $(cat "$ini")"
[[ $(ini_value "$ini" Settings Station) == 44 ]] || fail "Station is not 44: $(cat "$ini")"
[[ $(ini_value "$ini" Settings Select) == 100 ]] || fail "Select is not 100: $(cat "$ini")"
echo "PASS"
