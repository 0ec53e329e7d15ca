#!/usr/bin/env bash
# Builds the three packages (the Linux .deb, the 64-bit and 32-bit Windows zips) and checks what
# they hold: the files and where they go, the texts' encodings and line ends, the programs'
# machine types and versions, and no error from lintian. With --install (CI does it), also
# installs the .deb with apt, runs the bundled host's demo and a check run over it as a user
# would, then purges the package and checks that none of its files is left.
#
#   scripts/package_check.sh [--install]      (WINDOWS=0: the .deb only)
set -euo pipefail
cd "$(dirname "$0")/.."
install=false
case ${1:-} in
  "") ;;
  --install) install=true ;;
  *) echo "usage: scripts/package_check.sh [--install]" >&2; exit 2 ;;
esac
version=$(sed -n 's/^project(orLexmon VERSION \([0-9.]*\) .*/\1/p' CMakeLists.txt)
[ -n "$version" ] || { echo "package_check: no version in CMakeLists.txt" >&2; exit 1; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "package_check: $*" >&2; exit 1; }
same() {  # NAME EXPECTED ACTUAL
  [ "$2" = "$3" ] || fail "$1: expected
$2
but found
$3"
}
jobs=$(nproc)

# --- The .deb -----------------------------------------------------------------------------------
cmake --preset release >/dev/null
cmake --build --preset release -j "$jobs" --target package >/dev/null
deb=build/release/orlexmon_${version}_amd64.deb
[ -f "$deb" ] || fail "$deb was not made"
same "$deb: contents" "$(cat <<LIST
/etc/orlexmon/orvan.key
/usr/bin/orlexmon -> ../lib/orlexmon/orlexmon
/usr/bin/orlexmon-run -> ../lib/orlexmon/orlexmon-run
/usr/bin/orlexmon-score -> ../lib/orlexmon/orlexmon-score
/usr/bin/orvan-host -> ../lib/orlexmon/orvan-host
/usr/lib/orlexmon/liborvanLib.so
/usr/lib/orlexmon/orlexmon
/usr/lib/orlexmon/orlexmon-run
/usr/lib/orlexmon/orlexmon-score
/usr/lib/orlexmon/orvan-host
/usr/lib/orlexmon/orvan.key -> /etc/orlexmon/orvan.key
/usr/share/doc/orlexmon/changelog.gz
/usr/share/doc/orlexmon/copyright
/usr/share/lintian/overrides/orlexmon
/usr/share/man/man1/orlexmon-run.1.gz
/usr/share/man/man1/orlexmon-score.1.gz
/usr/share/man/man1/orlexmon.1.gz
/usr/share/man/man1/orvan-host.1.gz
LIST
)" "$(dpkg-deb --fsys-tarfile "$deb" | tar -tvf - | grep -v '^d' |
      sed -E 's/^\S+\s+\S+\s+\S+\s+\S+\s+\S+\s+\.(\S+)( -> (\S+))?$/\1 -> \3/; s/ -> $//' | sort)"
same "$deb: version" "$version" "$(dpkg-deb -f "$deb" Version)"
same "$deb: conffiles" "/etc/orlexmon/orvan.key" "$(dpkg-deb -I "$deb" conffiles)"
dpkg-deb -x "$deb" "$work/deb"
cmp "$work/deb/etc/orlexmon/orvan.key" tools/samples/orvan.key ||
  fail "the conffile is not the sample keyword list"
for program in orlexmon-run orlexmon-score orvan-host; do
  same "$program --version" "$program $version" "$("$work/deb/usr/lib/orlexmon/$program" --version)"
done
lintian_out=$(lintian --fail-on none "$deb" 2>&1)
echo "$lintian_out" | sed 's/^/    lintian: /'
! echo "$lintian_out" | grep -q '^E:' || fail "lintian found errors in $deb"

if $install; then
  dpkg -s orlexmon >/dev/null 2>&1 && fail "orlexmon is installed already; not touching it"
  purge() {
    DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout=900 purge -y -q orlexmon
  }
  DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout=900 install -y -q "./$deb" \
    >/dev/null
  trap 'purge >/dev/null 2>&1; rm -rf "$work"' EXIT  # a failing check leaves nothing installed
  files=$(dpkg -L orlexmon)
  user=nobody  # as a user would, in a directory of theirs
  chmod 755 "$work" && mkdir -p "$work/user" && chown "$user" "$work/user"
  as_user() { setpriv --reuid="$user" --regid=nogroup --clear-groups -- "$@"; }
  as_user orvan-host --store "$work/user/s.sqlite" demo >/dev/null
  as_user orlexmon-run --store "$work/user/s.sqlite" --keywords "$work/user/orvan.key" \
    > "$work/run.txt" || fail "orlexmon-run over the demo store failed"
  tail -n 1 "$work/run.txt" | grep -q '全ユーザー完了' || fail "the run did not complete"
  as_user orlexmon-run --store "$work/user/s.sqlite" --quiet ||
    fail "orlexmon-run with the installed keyword list failed"
  QT_QPA_PLATFORM=offscreen ORVAN_STORE="$work/user/s.sqlite" as_user orlexmon ||
    fail "orlexmon over the demo store failed"
  purge >/dev/null
  trap 'rm -rf "$work"' EXIT
  left=()
  for f in $files; do
    case $f in  # directories that other packages share
      /. | /etc | /usr | /usr/bin | /usr/lib | /usr/share | /usr/share/doc | /usr/share/man | \
      /usr/share/man/man1 | /usr/share/lintian | /usr/share/lintian/overrides) continue ;;
    esac
    if [ -e "$f" ] || [ -L "$f" ]; then left+=("$f"); fi
  done
  [ ${#left[@]} = 0 ] || fail "left behind after purge: ${left[*]}"
  echo "installed, ran and purged $deb"
fi

# --- The Windows zips ---------------------------------------------------------------------------
[ "${WINDOWS:-1}" != 0 ] || exit 0
machine() {  # the PE machine type of a Windows program, in hex
  local pe
  pe=$(od -An -t u4 -j 60 -N 4 "$1" | tr -d ' ')
  od -An -t x2 -j $((pe + 4)) -N 2 "$1" | tr -d ' '
}
crlf_cp932() {  # FILE: code page 932 text whose every line ends with CR LF
  iconv -f CP932 -t UTF-8 "$1" >/dev/null || fail "$1 is not code page 932 text"
  [ "$(grep -c $'\r$' "$1")" = "$(wc -l < "$1")" ] || fail "$1 has lines without CR LF"
  [ "$(tail -c 2 "$1" | od -An -t x1 | tr -d ' ')" = 0d0a ] || fail "$1 does not end with CR LF"
}
for preset in windows $([ "${WINDOWS_X86:-1}" = 0 ] || echo windows-x86); do
  case $preset in
    windows) bits=64 arch=8664 ;;
    windows-x86) bits=32 arch=014c ;;
  esac
  cmake --preset "$preset" >/dev/null
  cmake --build --preset "$preset" -j "$jobs" --target package >/dev/null
  zip=build/$preset/orlexmon-$version-win$bits.zip
  [ -f "$zip" ] || fail "$zip was not made"
  same "$zip: contents" "$(printf '%s\n' README_ja.txt demo/README_ja.txt demo/orvanLib.dll \
      orlexmon-run.exe orlexmon-score.exe orlexmon.exe orvan.key | sort)" \
      "$(cmake -E tar tf "$zip" | grep -v '/$' | sort)"
  out=$work/$preset
  mkdir -p "$out" && (cd "$out" && cmake -E tar xf "$OLDPWD/$zip")
  for program in orlexmon.exe orlexmon-run.exe orlexmon-score.exe demo/orvanLib.dll; do
    same "$zip: $program machine" "$arch" "$(machine "$out/$program")"
  done
  for text in orvan.key README_ja.txt demo/README_ja.txt; do crlf_cp932 "$out/$text"; done
  cmp <(tr -d '\r' < "$out/orvan.key") tools/samples/orvan.key ||
    fail "$zip: orvan.key is not the sample keyword list"
  grep -q "orlexmon-$version-win32.zip" <(iconv -f CP932 -t UTF-8 "$out/README_ja.txt") ||
    fail "$zip: the guide does not name the zips of this version"
  echo "checked $zip"
done
echo "checked $deb"
