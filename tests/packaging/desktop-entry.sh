#!/bin/sh
# desktop-entry.sh DESKTOP_FILE: the desktop entry is valid and names what the install and the
# window system provide: the executable, the icon's theme name and the windows' WM_CLASS.
set -eu
file=$1
command -v desktop-file-validate >/dev/null || { echo "desktop-file-validate missing: skipped"; exit 77; }
desktop-file-validate "$file"

fail=0
while read -r line; do
  grep -qx "$line" "$file" || { echo "missing line: $line"; fail=1; }
done <<'LINES'
Type=Application
Name=Vindara
Exec=vindara
Icon=vindara
Terminal=false
Categories=Game;Amusement;
StartupWMClass=Vindara
LINES
grep -q '^Comment=..*' "$file" || { echo "missing Comment"; fail=1; }
exit $fail
