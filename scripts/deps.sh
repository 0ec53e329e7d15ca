#!/usr/bin/env bash
# Installs the Debian packages that the build, the tests and the demo need, when any is missing.
#
#   scripts/deps.sh             the Linux build (and Hyperscan, a peer that bench_scoring times
#                               beside the scan; never linked into the programs)
#   scripts/deps.sh --windows   the Windows cross-build as well: MinGW-w64 (posix threads), Wine,
#                               the Japanese locale, and SQLite, GoogleTest and Google Benchmark
#                               cross-built from Debian's own sources into build/deps/<triplet>
#                               (made once; a rebuild reuses them and fetches nothing)
#   scripts/deps.sh --windows-x86
#                               all of --windows, and what runs the 32-bit Windows programs on this
#                               64-bit-only machine: 32-bit Wine (wine32:i386, beside wine64 and of
#                               its version) whose 32-bit loader runs through qemu's user mode
#                               (qemu-i386 of qemu-user 10 or later, from the release's backports,
#                               registered with binfmt_misc), and GoogleTest for i686
set -euo pipefail
cd "$(dirname "$0")/.."
windows=false x86=false
case ${1:-} in
  "") ;;
  --windows) windows=true ;;
  --windows-x86) windows=true x86=true ;;
  *) echo "usage: scripts/deps.sh [--windows | --windows-x86]" >&2; exit 2 ;;
esac

packages=(
  cmake ninja-build g++ clang libclang-rt-14-dev pkg-config
  libgtest-dev libgmock-dev libbenchmark-dev
  libsqlite3-dev sqlite3 libgmime-3.0-dev libxml2-dev libuchardet-dev
  qt6-base-dev libxcb1-dev qt6-translations-l10n fonts-ipafont-gothic xvfb xauth xdotool
  manpages-ja
  time bc
  dpkg-dev lintian
)
# Hyperscan is packaged for amd64 only; elsewhere bench_scoring skips it.
if [ "$(dpkg --print-architecture)" = amd64 ]; then packages+=(libhyperscan-dev); fi
if $windows; then
  packages+=(
    g++-mingw-w64-x86-64-posix g++-mingw-w64-i686-posix wine64 fonts-wine
    locales x11-utils x11-apps netpbm
    dpkg-dev tcl googletest
  )
fi
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
sudo=""; [ "$(id -u)" -ne 0 ] && sudo="sudo"
if [ ${#missing[@]} -gt 0 ]; then
  echo "Installing: ${missing[*]}" >&2
  $sudo apt-get update -q
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -q --no-install-recommends "${missing[@]}"
fi
$windows || exit 0

# --- The Japanese locale: Wine's ANSI code page is 932 only under it --------------------------
# Listed in /etc/locale.gen as well, so that an upgrade of `locales` (which rebuilds the locale
# archive from that list) keeps it.
ja_locale() {
  if ! grep -q '^ja_JP\.UTF-8 UTF-8' /etc/locale.gen 2>/dev/null; then
    if grep -q '^# *ja_JP\.UTF-8 UTF-8' /etc/locale.gen 2>/dev/null; then
      $sudo sed -i 's/^# *ja_JP\.UTF-8 UTF-8/ja_JP.UTF-8 UTF-8/' /etc/locale.gen
    else
      echo 'ja_JP.UTF-8 UTF-8' | $sudo tee -a /etc/locale.gen >/dev/null
    fi
  fi
  if ! locale -a 2>/dev/null | grep -qi '^ja_JP\.utf-\?8$'; then
    echo "Generating the locale ja_JP.UTF-8" >&2
    $sudo localedef -i ja_JP -f UTF-8 ja_JP.UTF-8
  fi
}
ja_locale

# --- Libraries cross-built from Debian's sources ----------------------------------------------
deps=$PWD/build/deps
src=$deps/src
mkdir -p "$src"

# Debian's source packages, fetched with apt-get source through a source list of our own (the
# deb-src twins of the machine's configured archives), so the machine's sources stay untouched.
fetch_source() {  # NAME: unpacks Debian's source package NAME into $src once
  local name=$1
  compgen -G "$src/$name-[0-9]*/" >/dev/null && return 0
  local list=$src/sources.list lists=$src/lists
  if [ ! -s "$list" ]; then
    apt-get indextargets --format 'deb-src $(REPO_URI) $(RELEASE) $(COMPONENT)' \
        'Identifier: Packages' | sort -u > "$list"
  fi
  local apt_options=(-o "Dir::Etc::SourceList=$list" -o Dir::Etc::SourceParts=/dev/null
                     -o "Dir::State::Lists=$lists")
  if [ ! -d "$lists" ]; then
    mkdir -p "$lists/partial"
    apt-get -q "${apt_options[@]}" update >&2
  fi
  (cd "$src" && apt-get -q "${apt_options[@]}" source "$name" >&2)
}

# The SQLite amalgamation, made once with the source tree's own build (tclsh generates it).
sqlite_amalgamation() {
  local out=$src/sqlite-amalgamation
  [ -s "$out/sqlite3.c" ] && return 0
  fetch_source sqlite3
  local tree
  tree=$(compgen -G "$src/sqlite3-[0-9]*/" | head -n 1)
  rm -rf "$out.build" && mkdir -p "$out.build"
  (cd "$out.build" && "$tree/configure" --disable-tcl >/dev/null && make sqlite3.c >/dev/null)
  mkdir -p "$out"
  cp "$out.build/sqlite3.c" "$out.build/sqlite3.h" "$out.build/sqlite3ext.h" "$out"
  rm -rf "$out.build"
}

# A binary package of the release's backports, fetched with apt-get download through a source
# list of our own (the backports twin of the machine's configured archive), so the machine's
# sources stay untouched. Prints the path of the .deb.
fetch_backport() {  # NAME
  local name=$1 dir=$src/backports found
  found=$(compgen -G "$dir/${name}_*.deb" | head -n 1 || true)
  if [ -z "$found" ]; then
    local codename list=$dir/sources.list lists=$dir/lists
    codename=$(. /etc/os-release && echo "$VERSION_CODENAME")
    mkdir -p "$lists/partial"
    apt-get indextargets --format '$(REPO_URI) $(RELEASE)' 'Identifier: Packages' |
      awk -v release="$codename" -v arch="$(dpkg --print-architecture)" '
        $2 == release { print "deb [arch=" arch "] " $1 " " release "-backports main"; exit }' \
      > "$list"
    if [ ! -s "$list" ]; then
      echo "deps.sh: no archive of the release $codename is configured to find its backports" >&2
      exit 1
    fi
    local apt_options=(-o "Dir::Etc::SourceList=$list" -o Dir::Etc::SourceParts=/dev/null
                       -o "Dir::State::Lists=$lists")
    apt-get -q "${apt_options[@]}" update >&2
    (cd "$dir" && apt-get -q "${apt_options[@]}" download "$name" >&2)
    found=$(compgen -G "$dir/${name}_*.deb" | head -n 1)
  fi
  echo "$found"
}

# --- 32-bit Windows programs: 32-bit Wine through qemu's user mode ----------------------------
# These machines run no 32-bit code natively. The 32-bit Wine loader (an i386 Linux program) runs
# through qemu-i386, which binfmt_misc starts for every 32-bit x86 program (the F flag: the kernel
# opens qemu-i386 once, at registration); Wine's server stays the 64-bit one. qemu 10 or later:
# older ones take Wine's fixed, non-replacing address-space reservations for mere hints, and
# Wine never finishes starting.
if $x86; then
  installed() { dpkg-query -W -f='${Status} ${Version}' "$1" 2>/dev/null |
                  sed -n 's/^install ok installed //p'; }
  wine_version=$(installed wine64)
  if ! dpkg --print-foreign-architectures | grep -qx i386; then
    echo "Adding the i386 architecture" >&2
    $sudo dpkg --add-architecture i386
  fi
  if ! apt-cache show "wine32:i386=$wine_version" >/dev/null 2>&1; then
    $sudo apt-get -o DPkg::Lock::Timeout=900 update -q
  fi
  wanted=()
  # wine32 of wine64's very version (they share libwine, which must match across architectures).
  [ "$(installed wine32:i386)" = "$wine_version" ] || wanted+=("wine32:i386=$wine_version")
  if ! dpkg --compare-versions "$(installed qemu-user)" ge 1:10; then
    wanted+=("$(fetch_backport qemu-user)")
  fi
  if [ ${#wanted[@]} -gt 0 ]; then
    # Nothing may be removed for them: see what apt would do first.
    plan=$(apt-get -s -o DPkg::Lock::Timeout=900 install --no-install-recommends "${wanted[@]}")
    if grep -q '^Remv' <<<"$plan"; then
      echo "deps.sh: installing ${wanted[*]} would remove packages; not done:" >&2
      grep '^Remv' <<<"$plan" >&2
      exit 1
    fi
    echo "Installing: ${wanted[*]}" >&2
    DEBIAN_FRONTEND=noninteractive $sudo apt-get -o DPkg::Lock::Timeout=900 install -y -q \
        --no-install-recommends "${wanted[@]}"
    ja_locale  # wine32 may have upgraded `locales`, which rebuilds the locale archive
  fi

  binfmt=/proc/sys/fs/binfmt_misc qemu=/usr/bin/qemu-i386
  mountpoint -q "$binfmt" || $sudo mount -t binfmt_misc binfmt_misc "$binfmt"
  entry=$binfmt/qemu-i386
  if [ -e "$entry" ] && ! { grep -qx enabled "$entry" && grep -qx "interpreter $qemu" "$entry" &&
                             grep -q '^flags: .*F' "$entry"; }; then
    echo "Registering $qemu with binfmt_misc in place of another qemu-i386" >&2
    echo -1 | $sudo tee "$entry" >/dev/null
  fi
  if [ ! -e "$entry" ]; then
    # 32-bit x86 ELF programs, executables and shared objects (qemu's own magic and mask).
    magic='\x7fELF\x01\x01\x01\x00\x00\x00\x00\x00\x00\x00\x00\x00\x02\x00\x03\x00'
    mask='\xff\xff\xff\xff\xff\xfe\xfe\x00\xff\xff\xff\xff\xff\xff\xff\xff\xfe\xff\xff\xff'
    printf '%s' ":qemu-i386:M::$magic:$mask:$qemu:F" | $sudo tee "$binfmt/register" >/dev/null
  fi
  if ! /usr/lib/wine/wine --version >/dev/null 2>&1; then
    echo "deps.sh: the 32-bit Wine loader does not run through $qemu" >&2
    exit 1
  fi
fi

jobs=$(nproc)
cross_cmake() {  # TRIPLET SOURCE BUILD [cmake options...]
  local triplet=$1 source=$2 build=$3
  shift 3
  cmake -S "$source" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
      -DCMAKE_TOOLCHAIN_FILE="$PWD/cmake/toolchain-mingw-${triplet%%-*}.cmake" \
      -DCMAKE_INSTALL_PREFIX="$deps/$triplet" "$@" >/dev/null
  cmake --build "$build" -j "$jobs" >/dev/null
  cmake --install "$build" >/dev/null
}

for triplet in x86_64-w64-mingw32 i686-w64-mingw32; do
  prefix=$deps/$triplet
  # SQLite, for the bundled host orvanLib.dll: a static library and its pkg-config file.
  if [ ! -s "$prefix/lib/libsqlite3.a" ]; then
    echo "Cross-building SQLite for $triplet" >&2
    sqlite_amalgamation
    mkdir -p "$prefix/include" "$prefix/lib/pkgconfig" "$deps/build-$triplet"
    "$triplet-gcc-posix" -O2 -c "$src/sqlite-amalgamation/sqlite3.c" \
        -o "$deps/build-$triplet/sqlite3.o" -DSQLITE_THREADSAFE=1 -DSQLITE_OMIT_LOAD_EXTENSION
    "$triplet-ar" rcs "$prefix/lib/libsqlite3.a" "$deps/build-$triplet/sqlite3.o"
    cp "$src/sqlite-amalgamation/sqlite3.h" "$src/sqlite-amalgamation/sqlite3ext.h" \
        "$prefix/include/"
    version=$(sed -n 's/^#define SQLITE_VERSION  *"\(.*\)"/\1/p' "$prefix/include/sqlite3.h")
    cat > "$prefix/lib/pkgconfig/sqlite3.pc" <<PC
prefix=$prefix
includedir=\${prefix}/include
libdir=\${prefix}/lib

Name: SQLite
Description: SQL database engine (cross-built amalgamation)
Version: $version
Libs: -L\${libdir} -lsqlite3
Cflags: -I\${includedir}
PC
  fi
done

# GoogleTest for the test programs of each build (the 32-bit one with --windows-x86), and Google
# Benchmark for the 64-bit build's scoring benchmark.
gtest_triplets=(x86_64-w64-mingw32)
$x86 && gtest_triplets+=(i686-w64-mingw32)
for triplet in "${gtest_triplets[@]}"; do
  if [ ! -s "$deps/$triplet/lib/libgtest.a" ]; then
    echo "Cross-building GoogleTest for $triplet" >&2
    build=$deps/build-gtest
    [ "$triplet" = x86_64-w64-mingw32 ] || build=$deps/build-gtest-${triplet%%-*}
    cross_cmake "$triplet" /usr/src/googletest "$build" -DBUILD_GMOCK=ON
  fi
done
prefix=$deps/x86_64-w64-mingw32
if [ ! -s "$prefix/lib/libbenchmark.a" ]; then
  echo "Cross-building Google Benchmark for x86_64-w64-mingw32" >&2
  fetch_source benchmark
  tree=$(compgen -G "$src/benchmark-[0-9]*/" | head -n 1)
  version=$(basename "$tree")
  version=${version#benchmark-}
  # Debian's build names the version itself (its tree has no git tags to read it from).
  cross_cmake x86_64-w64-mingw32 "$tree" "$deps/build-benchmark" -DBENCHMARK_ENABLE_TESTING=OFF \
      -DBENCHMARK_ENABLE_GTEST_TESTS=OFF -DBENCHMARK_ENABLE_WERROR=OFF -DBENCHMARK_ENABLE_LTO=OFF \
      -DBUILD_SHARED_LIBS=OFF -DGIT_VERSION="$version" -DHAVE_STD_REGEX=ON \
      -DHAVE_STEADY_CLOCK=ON -DHAVE_THREAD_SAFETY_ATTRIBUTES=OFF -DHAVE_POSIX_REGEX=OFF \
      -DHAVE_GNU_POSIX_REGEX=OFF
fi
