#!/usr/bin/env bash
# Screenshots of orlexmon.exe during a run under Wine, at 96 and at 144 dots per inch (Wine's
# LogPixels; 144 is a display scaled to 150 %), into docs/window-wine-96dpi.png and
# docs/window-wine-144dpi.png. The program's manifest declares it DPI aware, so Wine hands it
# the real DPI and the dialog grows with its font.
#
#   scripts/window_screenshots.sh [LINUX_BUILD [WINDOWS_BUILD]]   (default: build/debug build/windows)
#
# Needs Xvfb, xwd, xwininfo and netpbm (xwdtopnm, pnmtopng). Each DPI gets a Wine prefix of its own
# (build/wine-dpiN), so the tests' prefixes keep 96.
set -euo pipefail
cd "$(dirname "$0")/.."
linux=${1:-build/debug}/bin
windows=${2:-build/windows}/bin
loader=/usr/lib/wine/wine64
work=$(mktemp -d)
xvfb_pid=""
cleanup() {
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

# A store big enough for a run that lasts while the screenshot is taken (about 160,000 messages,
# several seconds under Wine).
"$linux/orvan-host" --store "$work/orvan.sqlite" demo --keywords "$work/orvan.key" >/dev/null
for _ in $(seq 14); do
  sqlite3 "$work/orvan.sqlite" "INSERT INTO messages (folder, title, destination, body)
                                SELECT folder, title, destination, body FROM messages"
done
cp "$windows/orlexmon.exe" "$windows/orvanLib.dll" "$work/"

for n in $(seq 140 180); do
  [ -e "/tmp/.X11-unix/X$n" ] || [ -e "/tmp/.X$n-lock" ] || { display=":$n"; break; }
done
Xvfb "$display" -screen 0 1280x1024x24 -nolisten tcp >/dev/null 2>&1 &
xvfb_pid=$!
sleep 1
export DISPLAY=$display LANG=ja_JP.UTF-8 LC_ALL=ja_JP.UTF-8 WINEDEBUG=-all
export WINEDLLOVERRIDES=mscoree,mshtml=

for dpi in 96 144; do
  export WINEPREFIX=$PWD/build/wine-dpi$dpi
  # The tests' prefix settings (fonts, Wine's own frames), then the DPI.
  WINEPREFIX=$WINEPREFIX cmake/wine-run.sh cmd /c exit 0 >/dev/null 2>&1 || true
  hex=$(printf '0x%x' "$dpi")
  "$loader" reg add 'HKCU\Control Panel\Desktop' /v LogPixels /t REG_DWORD /d "$hex" /f >/dev/null 2>&1
  "$loader" reg add 'HKCC\Software\Fonts' /v LogPixels /t REG_DWORD /d "$hex" /f >/dev/null 2>&1
  /usr/lib/wine/wineserver -w
  (cd "$work" && env -u ORVAN_STORE "$loader" ./orlexmon.exe >/dev/null 2>&1) &
  run=$!
  window=""
  for _ in $(seq 100); do
    sleep 0.3
    window=$(xwininfo -root -tree | grep 'キーワードチェック' | awk '{print $1}' | head -n 1 || true)
    [ -n "$window" ] && break
  done
  [ -n "$window" ] || { echo "window_screenshots: no window at $dpi DPI" >&2; exit 1; }
  sleep 1
  xwd -silent -id "$window" | xwdtopnm 2>/dev/null | pnmtopng >"$work/shot.png"
  mv "$work/shot.png" "docs/window-wine-${dpi}dpi.png"  # only a whole picture replaces the old
  xwininfo -id "$window" | grep -E 'Width|Height'
  kill "$run" 2>/dev/null || true
  "$loader" taskkill /f /im orlexmon.exe >/dev/null 2>&1 || true
  /usr/lib/wine/wineserver -k || true
  sqlite3 "$work/orvan.sqlite" "UPDATE messages SET score_state = -1, points = 0, hits = NULL"
  echo "window_screenshots: docs/window-wine-${dpi}dpi.png"
done
