#!/usr/bin/env bash
# What the window costs: the whole program orlexmon over a store of MESSAGES messages (the demo
# store of `orvan-host demo`, its messages copied with plain SQL), against the console program
# orlexmon-run over the same store. Each measured run starts from an unscored store; the modes
# take turns so that load from elsewhere hits them alike, and each mode's median over REPEAT runs
# is reported as elapsed time and messages per second, with the window's share of the console
# run's messages per second ("ratio"). A window program takes longer to start than a console one
# (the toolkit, its fonts, the window itself) whatever the store holds, so each mode also runs
# over the same users without messages, and "run" is the scoring's own pace: the messages over
# the difference of the two medians. On Linux the processor time (user + system, the X server's
# share included), which other work on a shared machine disturbs far less, is given too.
#
#   app/bench_window.sh [BUILD_DIR] [REPEAT]              Linux (defaults: build/release, 5)
#   app/bench_window.sh --wine [WINDOWS_BUILD] [REPEAT]   the Windows build under Wine, on an X
#                                                         server of its own (default build/windows)
#
# MESSAGES (environment, default 20000) sets the store's size. Linux modes: console
# (orlexmon-run), the window on Qt's offscreen platform, and the window on an X server (Xvfb).
# Wine modes: console (orlexmon-run.exe) and window (orlexmon.exe), in one Wine session with the
# Japanese locale. Both make and reset the stores with the Linux orvan-host of LINUX_BUILD
# (environment; default build/release, else build/debug).
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
wine=false
if [ "${1:-}" = --wine ]; then wine=true; shift; fi
if $wine; then build=${1:-build/windows}; else build=${1:-build/release}; fi
repeat=${2:-5}
messages=${MESSAGES:-20000}
linux=${LINUX_BUILD:-}
if [ -z "$linux" ]; then
  linux=build/release
  [ -e "$linux/bin/orvan-host" ] || linux=build/debug
fi
host_tool=$root/$linux/bin/orvan-host

if $wine; then
  programs=(orlexmon.exe orlexmon-run.exe orvanLib.dll)
else
  programs=(orlexmon orlexmon-run liborvanLib.so)
fi
for program in "${programs[@]}"; do
  [ -e "$build/bin/$program" ] || { echo "bench_window: $build/bin/$program is missing" >&2; exit 2; }
done
[ -x "$host_tool" ] || { echo "bench_window: $host_tool is missing" >&2; exit 2; }
command -v sqlite3 >/dev/null || { echo "bench_window: sqlite3 is missing" >&2; exit 2; }

work=$(mktemp -d /tmp/orlexmon-bench-window.XXXXXX)
xvfb_pid=""
cleanup() {
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

# Two directories with the programs, the keyword list and a store: "full" with the messages,
# "empty" with the same users and none.
mkdir "$work/full" "$work/empty"
for program in "${programs[@]}"; do cp "$build/bin/$program" "$work/full/"; done
"$host_tool" --store "$work/full/orvan.sqlite" demo --keywords "$work/full/orvan.key" >/dev/null
demo=$(sqlite3 "$work/full/orvan.sqlite" "SELECT count(*) FROM messages")
copies=$(( (messages + demo - 1) / demo - 1 ))
if [ "$copies" -gt 0 ]; then
  sqlite3 "$work/full/orvan.sqlite" "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1
    FROM n WHERE i < $copies) INSERT INTO messages (folder, title, destination, body)
    SELECT m.folder, m.title, m.destination, m.body FROM messages m, n"
fi
cp "$work/full/"* "$work/empty/"
sqlite3 "$work/empty/orvan.sqlite" "DELETE FROM messages"

median() { tr ' ' '\n' | awk NF | sort -n | awk '{a[NR] = $1} END {print (NR % 2) ? a[(NR + 1) / 2] : (a[NR / 2] + a[NR / 2 + 1]) / 2}'; }
declare -A wall cpu empty

if $wine; then
  # One Wine session on an X server of its own for all runs, so that no run pays for starting
  # it; each run is timed as a whole process, over the store beside its orvanLib.dll.
  cat >"$work/runs.sh" <<'RUNS'
#!/usr/bin/env bash
set -euo pipefail
work=$1 repeat=$2 host_tool=$3
server=$(dirname "$WINE_LOADER")/wineserver
"$server" -w
"$server" -p30
"$WINE_LOADER" cmd /c exit 0 >/dev/null 2>&1 || true  # the session is up
for ((i = 1; i <= repeat; i++)); do
  for mode in console window; do
    case $mode in
      console) program=orlexmon-run.exe; args=(--quiet) ;;
      window) program=orlexmon.exe; args=() ;;
    esac
    for store in full empty; do
      "$host_tool" --store "$work/$store/orvan.sqlite" reset >/dev/null
      start=$(date +%s.%N)
      (cd "$work/$store" && "$WINE_LOADER" "./$program" "${args[@]}") >/dev/null 2>&1 ||
        { echo "bench_window: $program failed" >&2; exit 1; }
      echo "$mode $store $(echo "$(date +%s.%N) - $start" | bc)"
    done
  done
done
"$server" -k
RUNS
  chmod +x "$work/runs.sh"
  export WINE_LOADER=${WINE_LOADER:-/usr/lib/wine/wine64}
  export WINEPREFIX=${WINEPREFIX:-$root/build/wine-x11}
  # The prefix and its settings, made as the tests make them.
  cmake/wine-run.sh --xvfb cmd /c exit 0 >/dev/null 2>&1 || true
  export WINEDEBUG=-all WINEDLLOVERRIDES=mscoree,mshtml= LANG=ja_JP.UTF-8 LC_ALL=ja_JP.UTF-8
  [ -d "$root/build/locale" ] && export LOCPATH=$root/build/locale
  unset ORVAN_STORE
  xvfb-run -a -s "-screen 0 1024x768x24" "$work/runs.sh" "$work" "$repeat" "$host_tool" \
    >"$work/times.txt"
  modes=(console window)
  while read -r mode store seconds; do
    if [ "$store" = full ]; then wall[$mode]+="$seconds "; else empty[$mode]+="$seconds "; fi
  done <"$work/times.txt"
  platform=Wine
else
  modes=(console offscreen)
  if command -v Xvfb >/dev/null; then
    for n in $(seq 90 120); do
      [ -e "/tmp/.X11-unix/X$n" ] || [ -e "/tmp/.X$n-lock" ] || { display=":$n"; break; }
    done
    Xvfb "$display" -screen 0 1024x768x24 -nolisten tcp >/dev/null 2>&1 &
    xvfb_pid=$!
    sleep 1
    kill -0 "$xvfb_pid" 2>/dev/null && modes+=(xvfb)
  fi
  # Processor time the X server has used so far, in clock ticks.
  x_ticks() { awk '{print $14 + $15}' "/proc/$xvfb_pid/stat"; }
  # Runs one mode over the store of directory $2 under /usr/bin/time; prints "elapsed cpu" in
  # seconds.
  run_mode() {
    local timing="$work/time.txt" dir="$work/$2"
    local command
    case $1 in
      console) command=("$dir/orlexmon-run" --quiet) ;;
      offscreen) command=(env -u DISPLAY -u WAYLAND_DISPLAY "$dir/orlexmon") ;;
      xvfb) command=(env -u WAYLAND_DISPLAY DISPLAY="$display" "$dir/orlexmon") ;;
    esac
    local x_before=0 x_after=0
    [ "$1" = xvfb ] && x_before=$(x_ticks)
    ORVAN_STORE="$dir/orvan.sqlite" /usr/bin/time -o "$timing" -f '%e %U %S' "${command[@]}" \
      2>/dev/null || { echo "bench_window: $1 run failed" >&2; exit 1; }
    [ "$1" = xvfb ] && x_after=$(x_ticks)
    awk -v x="$(( x_after - x_before ))" -v hz="$(getconf CLK_TCK)" \
      '{printf "%s %.3f\n", $1, $2 + $3 + x / hz}' "$timing"
  }
  for ((i = 1; i <= repeat; i++)); do
    for mode in "${modes[@]}"; do
      for store in full empty; do
        "$host_tool" --store "$work/$store/orvan.sqlite" reset >/dev/null
        read -r elapsed used < <(run_mode "$mode" "$store")
        if [ "$store" = full ]; then
          wall[$mode]+="$elapsed "
          cpu[$mode]+="$used "
        else
          empty[$mode]+="$elapsed "
        fi
      done
    done
  done
  platform=Linux
fi

scored=$("$host_tool" --store "$work/full/orvan.sqlite" report |
  awk '{for (i = 1; i < NF; i++) if ($i == "scored") s += $(i + 1)} END {print s}')
base_wall=$(echo "${wall[console]}" | median)
base_run=$(echo "$base_wall - $(echo "${empty[console]}" | median)" | bc -l)
base_cpu=$(echo "${cpu[console]:-}" | median)
echo "$platform: $scored messages; median of $repeat runs per mode"
header=$(printf '%-10s %9s %11s %6s  %8s %11s %6s' mode elapsed "messages/s" ratio run \
  "messages/s" ratio)
$wine || header+=$(printf '  %8s %11s %6s' cpu "messages/s" ratio)
echo "$header"
for mode in "${modes[@]}"; do
  w=$(echo "${wall[$mode]}" | median)
  r=$(echo "$w - $(echo "${empty[$mode]}" | median)" | bc -l)
  line=$(printf '%-10s %8.2fs %11.0f %6.2f  %7.2fs %11.0f %6.2f' "$mode" \
    "$w" "$(echo "$scored / $w" | bc -l)" "$(echo "$base_wall / $w" | bc -l)" \
    "$r" "$(echo "$scored / $r" | bc -l)" "$(echo "$base_run / $r" | bc -l)")
  if ! $wine; then
    c=$(echo "${cpu[$mode]}" | median)
    line+=$(printf '  %7.2fs %11.0f %6.2f' "$c" "$(echo "$scored / $c" | bc -l)" \
      "$(echo "$base_cpu / $c" | bc -l)")
  fi
  echo "$line"
done
