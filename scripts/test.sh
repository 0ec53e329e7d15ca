#!/usr/bin/env bash
# Builds everything with address and undefined-behaviour sanitizers; builds the libFuzzer targets
# with clang and runs each for FUZZ_SECONDS (default 30; 0 skips); builds both Windows programs
# with MinGW-w64 and runs their tests and the end-to-end runs, the 64-bit build under Wine and the
# 32-bit one under 32-bit Wine through qemu's user mode (WINDOWS=0 skips the Windows stages,
# WINDOWS_X86=0 the 32-bit one); builds and checks the packages (scripts/package_check.sh); then
# runs every Linux test. Says what each stage took.
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=$(nproc)
timings=()
stage() {  # NAME COMMAND...: runs the command and notes the seconds it took
  local name=$1 started=$SECONDS
  shift
  echo "== $name" >&2
  "$@"
  timings+=("$(printf '%-26s %5d s' "$name" $((SECONDS - started)))")
}
report() {
  echo "Stage times:"
  printf '  %s\n' "${timings[@]}" "$(printf '%-26s %5d s' total "$SECONDS")"
}
trap report EXIT

linux_build() {
  cmake --preset debug >/dev/null
  cmake --build --preset debug -j "$jobs"
}

fuzz() {
  local target corpus
  cmake --preset fuzz >/dev/null
  cmake --build --preset fuzz -j "$jobs" --target fuzz_normalize fuzz_keyword_file fuzz_score
  for target in fuzz_normalize fuzz_keyword_file fuzz_score; do
    corpus=$(mktemp -d)
    echo "fuzzing $target for ${fuzz_seconds}s"
    (cd "$corpus" && "$OLDPWD/build/fuzz/bin/$target" -max_total_time="$fuzz_seconds" \
        -max_len=16384 -rss_limit_mb=4096 -print_final_stats=0 "$corpus" 2>"$corpus.log") || {
      tail -n 40 "$corpus.log"; echo "fuzz target $target failed" >&2; exit 1; }
    grep -E '^Done [0-9]+ runs' "$corpus.log" || true
    rm -rf "$corpus" "$corpus.log"
  done
}

windows_build() {  # PRESET [wine-run.sh options]: builds it and makes its Wine prefixes once
  local preset=$1
  shift
  cmake --preset "$preset" >/dev/null
  cmake --build --preset "$preset" -j "$jobs"
  # The Wine prefixes (one for programs with windows), made before the tests share them.
  cmake/wine-run.sh "$@" wineboot --init >/dev/null 2>&1 || true
  cmake/wine-run.sh "$@" --xvfb wineboot --init >/dev/null 2>&1 || true
}

windows=${WINDOWS:-1} x86=${WINDOWS_X86:-1}
deps_option=""
if [ "$windows" != 0 ]; then
  deps_option=--windows
  [ "$x86" = 0 ] || deps_option=--windows-x86
fi
stage "dependencies" scripts/deps.sh $deps_option

stage "Linux build" linux_build

fuzz_seconds=${FUZZ_SECONDS:-30}
[ "$fuzz_seconds" -eq 0 ] || stage "fuzzing" fuzz

windows_builds=()
if [ "$windows" != 0 ]; then
  stage "Windows x86-64 build" windows_build windows
  stage "Windows x86-64 tests" ctest --preset windows -j "$jobs"
  windows_builds+=(build/windows)
  if [ "$x86" != 0 ]; then
    stage "Windows i686 build" windows_build windows-x86 --x86
    stage "Windows i686 tests" ctest --preset windows-x86 -j "$jobs"
    windows_builds+=(build/windows-x86)
  fi
  stage "Windows end to end" scripts/windows_e2e.sh build/debug "${windows_builds[@]}"
  for build in "${windows_builds[@]}"; do
    stage "Windows console (${build#build/})" scripts/windows_console.sh build/debug "$build"
  done
fi

# The packages (.deb and both zips): their contents, lintian; in CI also installed, run and purged.
stage "packages" scripts/package_check.sh $([ "${CI:-}" = true ] && echo --install)

stage "Linux tests" ctest --preset debug -j "$jobs"
