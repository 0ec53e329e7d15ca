#!/usr/bin/env bash
# The window during a long run on an X server of its own (Xvfb), with input that comes as the
# operator's does: key presses that xdotool gives the X server (XTEST), which reach the program
# through its event queue like a keyboard's. Esc ends the run mid-way with status 1; the About box
# opens from the ﾍﾙﾌﾟ menu by its keys while the run goes on, closes with Enter, and the run
# still goes on after it.
#
#   app/window_input_test.sh ORLEXMON ORVAN_HOST HOST_LIBRARY
#
# (The close box and Alt+F4 belong to the window manager on X, and Xvfb has none.)
set -euo pipefail
program=$1 host_tool=$2 library=$3
messages=200000
work=$(mktemp -d /tmp/orlexmon-window-input.XXXXXX)
pid=""
xvfb=""
cleanup() {
  [ -n "$pid" ] && kill "$pid" 2>/dev/null || true
  [ -n "$xvfb" ] && kill "$xvfb" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
fail() { echo "window_input_test: $*" >&2; exit 1; }

# An X server of the test's own: Xvfb picks a display nobody uses and names it once it accepts
# connections (xvfb-run's own choice of a display races with other X servers coming and going).
Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$work/display" 2>"$work/xvfb.log" &
xvfb=$!
for _ in $(seq 300); do [ -s "$work/display" ] && break; sleep 0.1; done
[ -s "$work/display" ] || fail "Xvfb did not start: $(head -c 400 "$work/xvfb.log")"
export DISPLAY=":$(head -1 "$work/display")"
unset XAUTHORITY

cp "$program" "$library" "$work/"
export ORVAN_STORE=$work/orvan.sqlite
unset WAYLAND_DISPLAY QT_QPA_PLATFORM
"$host_tool" demo --keywords "$work/orvan.key" >/dev/null
demo=$(sqlite3 "$ORVAN_STORE" "SELECT count(*) FROM messages")
sqlite3 "$ORVAN_STORE" "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n
  WHERE i < $(( messages / demo - 1 ))) INSERT INTO messages (folder, title, destination, body)
  SELECT m.folder, m.title, m.destination, m.body FROM messages m, n"
total=$(sqlite3 "$ORVAN_STORE" "SELECT count(*) FROM messages")

scored() { sqlite3 "$ORVAN_STORE" "SELECT count(*) FROM messages WHERE score_state >= 0"; }
# Waits up to a minute for the command to succeed.
wait_for() {
  for _ in $(seq 600); do "$@" && return 0; sleep 0.1; done
  return 1
}
window_named() { xdotool search --name "^$1\$" 2>/dev/null | head -1; }
has_window() { [ -n "$(window_named "$1")" ]; }
more_scored_than() { [ "$(scored)" -gt "$1" ]; }
ended() { ! kill -0 "$pid" 2>/dev/null; }

# Starts the program on an unscored store; returns once the run is under way.
start() {
  "$host_tool" reset >/dev/null
  (cd "$work" && exec ./"$(basename "$program")") 2>"$work/stderr.txt" &
  pid=$!
  wait_for has_window "キーワードチェック" ||
    fail "no main window ($(ended && echo "the program ended" || echo "the program runs");" \
         "its errors: $(head -c 400 "$work/stderr.txt"))"
  main=$(window_named "キーワードチェック")
  wait_for more_scored_than 1000 || fail "the run does not go on"
  xdotool windowfocus --sync "$main"
}
# Waits for the program to end (a minute at most); checks status 1 and a run ended mid-way.
expect_ended_mid_way() {
  wait_for ended || fail "$1: the program did not end"
  local status=0
  wait "$pid" || status=$?
  pid=""
  [ "$status" -eq 1 ] || fail "$1: status $status, not 1"
  local done_
  done_=$(scored)
  [ "$done_" -gt 0 ] && [ "$done_" -lt "$total" ] ||
    fail "$1: $done_ of $total messages scored, not a run ended mid-way"
  echo "window_input_test: $1 ended the run with status 1 after $done_ of $total messages"
}

start
xdotool key Escape
expect_ended_mid_way "Esc"

start
xdotool key alt+h
sleep 0.3
xdotool key a
wait_for has_window "ﾊﾞｰｼﾞｮﾝ情報 orLexmon" || fail "the About box did not open"
about=$(window_named "ﾊﾞｰｼﾞｮﾝ情報 orLexmon")
before=$(scored)
wait_for more_scored_than "$before" || fail "the run stopped under the About box"
xdotool windowfocus --sync "$about" key Return
wait_for eval '! has_window "ﾊﾞｰｼﾞｮﾝ情報 orLexmon"' || fail "the About box did not close"
before=$(scored)
wait_for more_scored_than "$before" || fail "the run stopped after the About box"
echo "window_input_test: the About box opened and closed while the run went on"
xdotool windowfocus --sync "$main" key Escape
expect_ended_mid_way "Esc after the About box"
