# shellcheck shell=bash
# Helpers for driving the real program under Xvfb with xdotool and wmctrl; sourced by the
# end-to-end scripts, which set kTimeout (seconds) first.
: "${kTimeout:?set kTimeout before sourcing driving.sh}"

fail() {
    echo "FAIL: $*" >&2
    exit 1
}

# The managed windows; a window that goes away while wmctrl reads it makes wmctrl fail,
# which is no failure of the program.
list_windows() { wmctrl -l 2>/dev/null || true; }

# The id of the first managed window whose title matches the pattern.
window_id() {
    list_windows | awk -v pattern="$1" '
        { id = $1; $1 = $2 = $3 = ""; sub(/^ +/, ""); if ($0 ~ pattern) { print id; exit } }'
}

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

wait_for_file() {
    local deadline=$((SECONDS + kTimeout))
    until [[ -s $1 ]]; do
        ((SECONDS < deadline)) || fail "$1 was not written"
        sleep 0.1
    done
}

# Brings a window to the front and presses keys in it.
press() {
    local id=$1
    shift
    wmctrl -i -a "$id" 2>/dev/null || true
    sleep 0.3
    xdotool key --clearmodifiers "$@"
}

start_window_manager() {
    openbox >/dev/null 2>&1 &
    local deadline=$((SECONDS + kTimeout))
    until wmctrl -m >/dev/null 2>&1; do
        ((SECONDS < deadline)) || fail "the window manager did not start"
        sleep 0.1
    done
}

# Where an icon (a PNG file) shows on the screen within the region WIDTHxHEIGHT+X+Y: prints
# "X Y" of its top left corner, or fails when nothing there looks like it.
find_icon() {
    local icon=$1 region=$2 background=$3 scratch
    scratch=$(mktemp -d)
    import -window root -crop "$region" +repage "$scratch/screen.png"
    convert -size 16x16 "xc:$background" "$icon" -composite "$scratch/icon.png"
    local result
    result=$(compare -dissimilarity-threshold 1 -metric RMSE -subimage-search \
        "$scratch/screen.png" "$scratch/icon.png" null: 2>&1 || true)
    rm -rf "$scratch"
    # "941.584 (0.0143676) @ 33,45": a normalised distance and the place.
    awk -v origin="${region#*+}" '
        / @ / {
            distance = $2; gsub(/[()]/, "", distance)
            split($4, at, ","); split(origin, o, "+")
            if (distance + 0 < 0.1) { print at[1] + o[1], at[2] + o[2]; found = 1 }
        }
        END { exit !found }' <<<"$result" || fail "icon $icon not found on the screen: $result"
}
