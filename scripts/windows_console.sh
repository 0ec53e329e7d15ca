#!/usr/bin/env bash
# The Windows programs as an operator meets them in a console, under Wine with the Japanese
# locale. Wine gives a program a console when it runs in a pseudo-terminal, so each program runs
# inside `script`, whose typescript is the console as the operator sees it (in UTF-8).
#
# - orlexmon-score.exe --explain and --check show Japanese in the console, and end with the same
#   statuses whether their output is a console, a pipe or a file (which keep code page 932);
# - orlexmon-run.exe shows its user lines in Japanese;
# - orlexmon.exe, a window program, shows its one failure line in the console it was started
#   from;
# - in a folder whose name code page 932 cannot spell (测试), orlexmon-run.exe and orlexmon.exe
#   find orvan.key, orvanLib.dll and the store beside them.
#
#   scripts/windows_console.sh [LINUX_BUILD [WINDOWS_BUILD]]   (default: build/debug build/windows)
set -euo pipefail
cd "$(dirname "$0")/.."
linux=${1:-build/debug}/bin
windows=${2:-build/windows}/bin
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "windows_console: $*" >&2; exit 1; }

# Runs a command in a pseudo-terminal; sets $status and $screen (what the terminal showed,
# without carriage returns and the cursor's escape sequences; Wine's console draws a TAB as
# spaces).
in_console() {
  status=0
  script -qec "$*" "$work/typescript" >/dev/null 2>&1 </dev/null || status=$?
  screen=$(sed -e '1d' -e '$d' -e 's/\r//g' -e 's/\x1b\[[?0-9;]*[a-zA-Z]//g' "$work/typescript")
}
wine_run=$PWD/cmake/wine-run.sh
samples=$PWD/tools/samples
utf8() { iconv -f CP932 -t UTF-8 | tr -d '\r'; }  # a pipe gets CR LF, as ever

# orlexmon-score: the same hits, in a console (UTF-8 on the terminal) and in a pipe (code page
# 932), with the same status.
score=$windows/orlexmon-score.exe
in_console "$wine_run $score --explain $samples/orvan.key $samples/kanji.txt"
explained=$(printf '%s\n' "$screen" | grep -c '[[:space:]]社外秘$' || true)
[ "$status" -eq 0 ] && [ "$explained" -eq 1 ] ||
  fail "--explain in a console ended with $status and showed: $screen"
piped_status=0
piped=$("$wine_run" "$score" --explain "$samples/orvan.key" "$samples/kanji.txt" | utf8) ||
  piped_status=$?
[ "$piped_status" -eq 0 ] &&
  [ "$(printf '%s\n' "$piped" | tr -s '\t ' ' ')" = "$(printf '%s\n' "$screen" | grep . | tr -s '\t ' ' ')" ] ||
  fail "--explain into a pipe ended with $piped_status and wrote: $piped"
echo "windows_console: orlexmon-score --explain shows the same hits in a console and a pipe"

# --check on a list with findings: status 1 everywhere, the keyword in Japanese.
printf '\x8c\x5f\x96\xf1\t\x82\x50\x82\x4f\n\x8c\x5f\x96\xf1\n' > "$work/findings.key"  # 契約 １０
in_console "$wine_run $score --check $work/findings.key"
[ "$status" -eq 1 ] && [[ $screen == *'"契約" never hits'* ]] && [[ $screen == *'"１０"'* ]] ||
  fail "--check in a console ended with $status and showed: $screen"
file_status=0
"$wine_run" "$score" --check "$work/findings.key" >"$work/check.txt" 2>/dev/null || file_status=$?
[ "$file_status" -eq 1 ] && grep -q '"契約" never hits' <(utf8 <"$work/check.txt") ||
  fail "--check into a file ended with $file_status and wrote: $(cat "$work/check.txt")"
echo "windows_console: orlexmon-score --check ends with 1 in a console and into a file"

# A store and keyword list from the Linux admin tool, for the programs that run the check.
"$linux/orvan-host" --store "$work/orvan.sqlite" demo --keywords "$work/orvan.key" >/dev/null
fresh() {  # a folder $1 with the programs, the host library, the store and the keyword list
  mkdir -p "$1"
  cp "$windows/orlexmon-run.exe" "$windows/orlexmon.exe" "$windows/orvanLib.dll" \
     "$work/orvan.sqlite" "$work/orvan.key" "$1/"
}

fresh "$work/plain"
in_console "cd $work/plain && env -u ORVAN_STORE $wine_run ./orlexmon-run.exe"
[ "$status" -eq 0 ] && [[ $screen == *チェック完了* ]] && [[ $screen == *全ユーザー完了* ]] ||
  fail "orlexmon-run in a console ended with $status and showed: $screen"
echo "windows_console: orlexmon-run shows its user lines in Japanese in a console"

# The window program's failure line, in the console it was started from: no host library.
# Started by cmd's start /wait, it has no standard handles of its own, as a window program
# started from a console on Windows, and attaches to cmd's console.
rm "$work/plain/orvanLib.dll"
in_console "cd $work/plain && $wine_run cmd /c start /wait orlexmon.exe"
[ "$status" -eq 3 ] && [[ $screen == *"orlexmon: cannot find the host library orvanLib.dll"* ]] ||
  fail "orlexmon without its host library ended with $status and showed: $screen"
echo "windows_console: orlexmon shows its failure line in the console it was started from"

# A folder named in characters that code page 932 lacks.
folder=$work/测试
fresh "$folder"
in_console "cd $folder && env -u ORVAN_STORE $wine_run ./orlexmon-run.exe --quiet"
[ "$status" -eq 0 ] || fail "orlexmon-run in $folder ended with $status: $screen"
sqlite3 "$folder/orvan.sqlite" "UPDATE messages SET score_state = -1, points = 0, hits = NULL"
status=0
(cd "$folder" && env -u ORVAN_STORE "$wine_run" --xvfb ./orlexmon.exe 2>"$work/stderr.txt") ||
  status=$?
[ "$status" -eq 0 ] || fail "orlexmon in $folder ended with $status: $(cat "$work/stderr.txt")"
[ "$(sqlite3 "$folder/orvan.sqlite" "SELECT count(*) FROM messages WHERE score_state < 0")" = 0 ] ||
  fail "orlexmon in $folder left messages unscored"
# Without the keyword list the line names the list's path, the folder's name as '?'.
rm "$folder/orvan.key"
in_console "cd $folder && env -u ORVAN_STORE $wine_run ./orlexmon-run.exe"
[ "$status" -eq 1 ] && [[ $screen == *"cannot read the keyword list "*'\??\orvan.key'* ]] ||
  fail "orlexmon-run in $folder without orvan.key ended with $status and showed: $screen"
echo "windows_console: in a folder named 测试, orlexmon-run and orlexmon find orvan.key, orvanLib.dll and the store"
