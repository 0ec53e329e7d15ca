#!/usr/bin/env bash
# The resource-script reader stops at what it cannot read, naming the file and line, rather than
# make resources that windres would make differently.
#   buildtools/rc_reader_test.sh READER
set -euo pipefail
reader=$1
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
failures=0

# expect SCRIPT-TEXT MESSAGE: the reader fails with MESSAGE on standard error.
expect() {
  printf '%s\n' "$1" > "$dir/t.rc"
  if "$reader" "$dir/t.rc" "$dir/out.cpp" Table 2> "$dir/err"; then
    echo "FAIL: accepted: $1"; failures=$((failures + 1)); return
  fi
  if ! grep -qF -- "$2" "$dir/err"; then
    echo "FAIL: for: $1"; echo "  wanted: $2"; echo "  got:    $(cat "$dir/err")"
    failures=$((failures + 1))
  fi
}

dialog='1 DIALOGEX 0, 0, 10, 10
STYLE WS_POPUP
FONT 9, "f", 0, 0, 1
BEGIN'
expect "$dialog
    LISTBOX 5,1,1,10,10
END" "t.rc:5: controls of the statement LISTBOX are not read"
expect "$dialog
    CONTROL \"x\",5,\"SysListView32\",0,1,1,10,10
END" "t.rc:5: controls of class SysListView32 are not read"
expect "IDD_MISSING DIALOG 0, 0, 10, 10" "t.rc:1: not a number or a known name: IDD_MISSING"
expect "1 DIALOG 0, 0, 10, 10
CAPTION \"测试\"" "t.rc:2: a text that code page 932 cannot hold"
expect '#include "missing.h"' "t.rc:1: cannot find missing.h"
expect '#pragma code_page(932)' "t.rc:1: the script must be UTF-8"
expect "1 MENU
BEGIN
  POPUP \"&F\"
  BEGIN
    MENUITEM SEPARATOR
  END
END" "t.rc:5: menu separators are not read"

# And what it reads, it reads as windres does: a text statement's style adds to its base style
# (the values are what windres compiles these two lines to).
printf '%s\n' "$dialog" '    LTEXT "a",-1,1,2,3,4,NOT WS_GROUP' '    EDITTEXT 5,1,2,3,4' 'END' \
  > "$dir/t.rc"
"$reader" "$dir/t.rc" "$dir/out.cpp" Table
grep -qF '{AfxControlKind::kStatic, 0x50000000, -1, "a", 1, 2, 3, 4, 0}' "$dir/out.cpp" ||
  { echo "FAIL: LTEXT with NOT WS_GROUP"; failures=$((failures + 1)); }
grep -qF '{AfxControlKind::kEdit, 0x50810000, 5, "", 1, 2, 3, 4, 0}' "$dir/out.cpp" ||
  { echo "FAIL: EDITTEXT without a style"; failures=$((failures + 1)); }

[ "$failures" -eq 0 ] && echo "rc_reader: all cases pass"
exit "$failures"
