#!/bin/sh
# installer.sh SETUP ZIP EXE WINE_RUN PREFIX: under Wine, in a fresh prefix PREFIX on a private
# Xvfb, the installer run with /S installs per user exactly the zip's files plus the uninstaller,
# a Start-menu shortcut and an Apps & Features entry; the program started from the shortcut's
# target shows its intro window and ends with exit code 0 on a close request; the entry's
# QuietUninstallString then removes every trace of Vindara.
set -eu
setup=$1
zip=$2
exe=$3
wine_run=$4
prefix=$(cd "$(dirname "$5")" && pwd)/$(basename "$5")
export WINEPREFIX="$prefix"
for tool in Xvfb xdotool unzip wine; do
  command -v $tool >/dev/null || { echo "$tool missing"; exit 1; }
done
[ -f "$setup" ] || { echo "$setup is missing: make windows-package makes it"; exit 1; }
wineserver=$(command -v wineserver || echo /usr/lib/wine/wineserver64)
tmp=$(mktemp -d)
xvfb=
cleanup() {
  WINEPREFIX=$prefix "$wineserver" -k 2>/dev/null || true
  [ -n "$xvfb" ] && kill "$xvfb" 2>/dev/null || true
  rm -rf "$tmp"
}
trap cleanup EXIT
fail=0
# printf, not echo: Windows paths hold backslashes that echo would take for escapes.
say() { printf "installer: %s\n" "$*"; }
bad() { printf "installer: FAIL: %s\n" "$*"; fail=1; }
# poll SECONDS COMMAND...: true as soon as COMMAND succeeds, false when the time is up.
poll() {
  limit=$(($(date +%s) + $1))
  shift
  until "$@"; do
    [ "$(date +%s)" -lt "$limit" ] || return 1
    sleep 0.2
  done
}
wine_in() { "$wine_run" "$prefix" "$@"; }

# A user who never had Vindara.
WINEPREFIX=$prefix "$wineserver" -k 2>/dev/null || true
rm -rf "$prefix" "$prefix.lock"

Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$tmp/display" 2>"$tmp/xvfb.log" &
xvfb=$!
poll 30 test -s "$tmp/display" || { cat "$tmp/xvfb.log"; echo "Xvfb did not start"; exit 1; }
DISPLAY=:$(cat "$tmp/display")
export DISPLAY

say "silent install"
timeout 300 "$wine_run" "$prefix" "$setup" /S || { echo "the installer failed ($?)"; exit 1; }
timeout 120 "$wineserver" -w 2>/dev/null || true

user_dir=$(find "$prefix/drive_c/users" -mindepth 1 -maxdepth 1 -type d ! -name Public | head -n 1)
user=$(basename "$user_dir")
app=$user_dir/AppData/Local/Programs/Vindara
app_win="C:\\users\\$user\\AppData\\Local\\Programs\\Vindara"
link="$user_dir/AppData/Roaming/Microsoft/Windows/Start Menu/Programs/Vindara.lnk"
[ -d "$app" ] || { echo "nothing installed in $app"; exit 1; }

# The installed files are the zip's, plus the uninstaller.
{
  unzip -Z1 "$zip" | grep -v '/$' | sed 's|^[^/]*/||'
  echo uninstall.exe
} | LC_ALL=C sort >"$tmp/want"
(cd "$app" && find . -type f | sed 's|^\./||' | LC_ALL=C sort) >"$tmp/got"
cmp -s "$tmp/want" "$tmp/got" || { bad "installed files differ from the zip's:"; diff "$tmp/want" "$tmp/got" || true; }
cmp -s "$exe" "$app/vindara.exe" || bad "the installed vindara.exe is not the one built"

# The shortcut's target is LocalBasePath in the link's LinkInfo, which follows the header (76
# bytes) and the item-ID list (its size in its first two bytes). The icon's file is the last of
# the counted UTF-16 strings after the LinkInfo that the link's flags announce, its index in the
# header.
u16() { od -An -tu2 -j "$2" -N2 "$1" | tr -d ' '; }
u32() { od -An -tu4 -j "$2" -N4 "$1" | tr -d ' '; }
target=
icon=
if [ -f "$link" ]; then
  flags=$(u32 "$link" 20)
  at=76
  [ $((flags & 1)) -ne 0 ] && at=$((at + 2 + $(u16 "$link" 76)))
  if [ $((flags & 2)) -ne 0 ]; then
    base=$((at + $(u32 "$link" $((at + 16)))))
    target=$(dd if="$link" bs=1 skip="$base" count=260 2>/dev/null | tr '\0' '\n' | head -n 1)
    at=$((at + $(u32 "$link" "$at")))
  fi
  for bit in 4 8 16 32 64; do
    [ $((flags & bit)) -ne 0 ] || continue
    chars=$(u16 "$link" "$at")
    [ $bit -eq 64 ] && icon=$(dd if="$link" bs=1 skip=$((at + 2)) count=$((2 * chars)) 2>/dev/null | tr -d '\0')
    at=$((at + 2 + 2 * chars))
  done
  [ "$target" = "$app_win\\vindara.exe" ] || bad "the shortcut points at '$target'"
  [ "$icon" = "$app_win\\vindara.exe" ] && [ "$(u32 "$link" 56)" -eq 0 ] ||
    bad "the shortcut's icon is '$icon' number $(u32 "$link" 56), not the program's first"
else
  bad "no Start-menu shortcut Vindara.lnk"
fi

# The Apps & Features entry.
key='HKCU\Software\Microsoft\Windows\CurrentVersion\Uninstall\Vindara'
wine_in reg query "$key" 2>/dev/null | tr -d '\r' >"$tmp/entry" || true
value() { sed -n "s/^ *$1 *REG_[A-Z_]* *//p" "$tmp/entry"; }
version=$(basename "$zip" | sed -n 's/^vindara-\(.*\)-win64\.zip$/\1/p')
while read -r name want; do
  got=$(value "$name")
  [ "$got" = "$want" ] || bad "$name is '$got', not '$want'"
done <<VALUES
DisplayName Vindara
DisplayVersion $version
Publisher The Vindara developers
DisplayIcon $app_win\\vindara.exe,0
InstallLocation $app_win
UninstallString "$app_win\\uninstall.exe"
QuietUninstallString "$app_win\\uninstall.exe" /S
NoModify 0x1
NoRepair 0x1
VALUES
size=$(value EstimatedSize)
[ -n "$size" ] && [ $((size)) -gt 0 ] || bad "EstimatedSize is '$size'"

# The program as the shortcut starts it: its intro window, then a close request, then exit 0.
if [ -n "$target" ]; then
  say "starting $target"
  "$wine_run" "$prefix" "$target" >"$tmp/program.log" 2>&1 &
  program=$!
  if poll 90 sh -c 'xdotool search --onlyvisible --name "^Vindara 1\.0\$" >/dev/null 2>&1'; then
    # taskkill without /f posts WM_CLOSE to the program's top-level windows, as a user closing
    # it from the task bar would.
    wine_in taskkill /im vindara.exe >/dev/null 2>&1 || true
    poll 60 sh -c "! kill -0 $program 2>/dev/null" || { bad "the program did not end after the close request"; kill "$program" 2>/dev/null || true; }
  else
    bad "the intro window did not appear"
    kill "$program" 2>/dev/null || true
  fi
  code=0
  wait "$program" || code=$?
  [ "$code" -eq 0 ] || { bad "the program ended with exit code $code"; cat "$tmp/program.log"; }
fi

say "silent uninstall"
quiet=$(value QuietUninstallString)
uninstaller=$(printf '%s' "$quiet" | sed -n 's/^"\(.*\)" \/S$/\1/p')
[ -n "$uninstaller" ] || { bad "no QuietUninstallString to run"; exit 1; }
timeout 120 "$wine_run" "$prefix" "$uninstaller" /S || bad "the uninstaller failed ($?)"
# It works from a copy of itself in the temporary folder, so the call returns at once.
poll 120 sh -c "[ ! -e '$app' ]" || bad "$app is still there"
timeout 120 "$wineserver" -w 2>/dev/null || true

[ ! -e "$link" ] || bad "the shortcut is still there"
left=$(find "$prefix/drive_c" -iname '*vindara*' | head)
[ -z "$left" ] || bad "left behind: $left"
if wine_in reg query "$key" >/dev/null 2>&1; then bad "the Apps & Features entry is still there"; fi
# Wine ends, so that it writes the registry out and lets go of the uninstaller's copy in the
# temporary folder, which is deleted once nothing holds it; the empty folder ~nsuN.tmp around it
# is NSIS's own and stays, as on Windows.
"$wineserver" -k 2>/dev/null || true
timeout 60 "$wineserver" -w 2>/dev/null || true
temp_files=$(find "$user_dir/Temp" "$user_dir/AppData/Local/Temp" -type f 2>/dev/null | head)
[ -z "$temp_files" ] || bad "files left in the temporary folder: $temp_files"
if grep -il vindara "$prefix"/*.reg >/dev/null 2>&1; then
  bad "the registry still names Vindara:"
  grep -i vindara "$prefix"/*.reg | head
fi

[ $fail -eq 0 ] && say "installed, started, closed with exit code 0 and uninstalled without a trace"
exit $fail
