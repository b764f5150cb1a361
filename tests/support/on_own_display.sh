#!/bin/bash
# on_own_display.sh [XVFB-OPTION...] -- COMMAND [ARG...]
# Runs COMMAND on an X server of its own. Xvfb takes a free display itself and
# writes its number back (-displayfd), so runs started side by side never pick
# the same one. The runtime folder and the X cookie are the run's own too.
set -u
server=()
while [ $# -gt 0 ] && [ "$1" != -- ]; do server+=("$1"); shift; done
if [ $# -lt 2 ]; then
    echo "usage: $0 [XVFB-OPTION...] -- COMMAND [ARG...]" >&2
    exit 2
fi
shift

own=$(mktemp -d "${TMPDIR:-/tmp}/korvane-display.XXXXXX") || exit 1
xvfb=
cleanup() {
    if [ -n "$xvfb" ]; then
        kill "$xvfb" 2>/dev/null
        wait "$xvfb" 2>/dev/null
    fi
    rm -rf "$own"
}
trap cleanup EXIT
trap 'exit 143' TERM
trap 'exit 130' INT

# The server reads every cookie in its file whatever display it names; the
# client's entry is added once the display is known.
cookie=$(mcookie) || exit 1
touch "$own/server" "$own/client" || exit 1
xauth -q -f "$own/server" add :0 . "$cookie" || exit 1
# Servers starting side by side compile the same keymap into the same cached
# file, and one of them may find it half written and give up: such a start
# is tried again.
number=
for attempt in 1 2 3 4 5; do
    rm -f "$own/display"
    mkfifo "$own/display" || exit 1
    Xvfb -displayfd 3 -auth "$own/server" -nolisten tcp "${server[@]}" 3>"$own/display" </dev/null 2>"$own/log" &
    xvfb=$!
    if read -r number <"$own/display" && [ -n "$number" ]; then
        break
    fi
    wait "$xvfb" 2>/dev/null
    xvfb=
    number=
    grep -q "Failed to compile keymap" "$own/log" || break
done
if [ -z "$number" ]; then
    echo "$0: Xvfb did not start:" >&2
    cat "$own/log" >&2
    exit 1
fi
export XAUTHORITY="$own/client"
xauth -q -f "$XAUTHORITY" add ":$number" . "$cookie" || exit 1
mkdir -m 700 "$own/runtime" || exit 1
export DISPLAY=":$number" XDG_RUNTIME_DIR="$own/runtime"
"$@"
