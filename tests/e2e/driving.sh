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

# Presses keys in a message box until it goes: a box that has only just been mapped may not
# have the keyboard yet, and a key pressed then is lost. The keys go again only while that
# same box is still there and in front, so nothing reaches the window behind it.
answer_box() {
    local id=$1 deadline=$((SECONDS + kTimeout)) next=0
    shift
    while [[ -n $(list_windows | awk -v id="$id" '$1 == id { print $1 }') ]]; do
        ((SECONDS < deadline)) || return 1
        if ((SECONDS >= next)); then
            wmctrl -i -a "$id" 2>/dev/null || true
            sleep 0.3
            if [[ $(printf '0x%08x' "$(xdotool getactivewindow 2>/dev/null || echo 0)") == "$id" ]]; then
                xdotool key --clearmodifiers "$@"
                next=$((SECONDS + 3))
            fi
        fi
        sleep 0.1
    done
}

# Starts openbox, logging to the given file, and waits until it manages the display; its
# pid is left in window_manager.
start_window_manager() {
    local log=$1
    openbox >>"$log" 2>&1 &
    window_manager=$!
    local deadline=$((SECONDS + kTimeout))
    until wmctrl -m >/dev/null 2>&1; do
        ((SECONDS < deadline)) || fail "the window manager did not start: $(cat "$log")"
        # A window manager that ended before it took the display is started again.
        if ! kill -0 "$window_manager" 2>/dev/null; then
            openbox >>"$log" 2>&1 &
            window_manager=$!
        fi
        sleep 0.1
    done
}

# Starts the program's copy in the work folder and waits for its main window, whose title
# matches the pattern; leaves their ids in program and main.
start_program() {
    (cd "$work" && exec ./quorlen) &
    program=$!
    main=$(wait_for_window "$1")
}

# A new list with the proposed exchange and count, made from the main window.
new_list() {
    press "$main" ctrl+n
    local dialog
    dialog=$(wait_for_window '^Параметры документа$')
    press "$dialog" Return
    wait_for_window 'Безымянный' >/dev/null
}

# The id of a question the program asks: a window titled just "Quorlen" besides the main one.
# Types the code into the first number's result code of the list in front (the grid has the
# focus on that number; Tab goes to its code) and saves the list, a first save, as NAME.tel
# in the folder a first save starts in: the home folder, which has no documents folder.
save_list() {
    local code=$1 name=$2 save
    press "$main" Tab
    xdotool type --delay 50 "$code"
    xdotool key --clearmodifiers ctrl+s
    save=$(wait_for_window '^Сохранить как$')
    wmctrl -i -a "$save"
    sleep 0.3
    xdotool type --delay 50 "$name"
    xdotool key --clearmodifiers Return
    wait_for_file "$work/home/$name.tel"
    wait_for_window "$name\\.tel" >/dev/null
}

question_window() {
    list_windows | awk -v main="$main" '
        { id = $1; $1 = $2 = $3 = ""; sub(/^ +/, "") }
        $0 == "Quorlen" && id != main { print id; exit }'
}

# Collects the program, which has ended, and fails unless it ended well.
check_exit_status() {
    local status=0
    wait "$program" || status=$?
    ((status == 0)) || fail "the program ended with status $status"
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

# Skips the test (ctest's SKIP_RETURN_CODE) unless every named tool is installed.
require_tools() {
    local tool
    for tool in "$@"; do
        if ! command -v "$tool" >/dev/null; then
            echo "SKIP: $tool is not installed" >&2
            exit 77
        fi
    done
}

# A temporary work folder, removed on exit, with a copy of the program (its blacklist lives
# beside the executable) and a home for its settings file; left in work.
make_work_folder() {
    work=$(mktemp -d)
    trap 'rm -rf "$work"' EXIT
    mkdir "$work/home"
    cp "$1" "$work/quorlen"
    # Calls are allowed around the clock here, so that a scenario run at night is not asked
    # whether its codes were typed at the time of the call.
    mkdir -p "$work/home/.config"
    printf '[Recall]\r\nHours=00:00-24:00\r\n' >"$work/home/.config/Quorlen.ini"
}

# Runs this script again on a display of its own as "$0 --inside WORK ARGS...", with the
# work folder's home.
run_inside_display() {
    HOME="$work/home" XDG_CONFIG_HOME="" xvfb-run -a -s "-screen 0 1024x768x24" \
        "$0" --inside "$work" "$@"
}
