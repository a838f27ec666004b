#!/usr/bin/env bash
# Runs the Wine end-to-end tests in a fresh WINEPREFIX inside its own Xvfb.
# Whatever happens, the prefix's processes are ended and the prefix removed.
#   run_wine_e2e.sh TEST_BINARY EXE_DIR [REG_FILE...]   (REG_FILEs imported into the new prefix)
set -euo pipefail
test_bin=$1
exe_dir=$2
shift 2
here=$(cd "$(dirname "$0")" && pwd)
if [ ! -f "$exe_dir/ZenmaraAgent.exe" ] || [ ! -f "$exe_dir/zen_e2e_helper.exe" ]; then
  echo "missing $exe_dir/ZenmaraAgent.exe or zen_e2e_helper.exe: build the windows-e2e preset (make test does)" >&2
  exit 1
fi

work=$(mktemp -d /tmp/zen-wine-XXXXXX)
# A home of its own, so the prefix's Documents never links into the real one.
mkdir -p "$work/home"
export HOME="$work/home" WINEPREFIX="$work/prefix" WINEARCH=win64 WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=" LANG=C.UTF-8
xvfb_pid=""
cleanup() {
  wineserver -k >/dev/null 2>&1 || true
  wineserver -w >/dev/null 2>&1 || true
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

# Xvfb picks a free display and writes its number to fd 3.
exec 3>"$work/display"
Xvfb -displayfd 3 -screen 0 1280x800x24 -nolisten tcp >/dev/null 2>&1 &
xvfb_pid=$!
exec 3>&-
for _ in $(seq 50); do [ -s "$work/display" ] && break; sleep 0.1; done
export DISPLAY=":$(cat "$work/display")"

mkdir -p "$WINEPREFIX"
wineboot -i >/dev/null 2>&1
wineserver -w
for reg in "$here/wine_fonts.reg" "$@"; do
  wine regedit "$reg" >/dev/null 2>&1
done
wineserver -w

ZEN_E2E_EXE_DIR="$exe_dir" ZEN_E2E_WORK="$work" "$test_bin"
