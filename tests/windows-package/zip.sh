#!/bin/sh
# zip.sh ZIP EXE FONT...: the zip holds one folder vindara-VERSION with exactly the program, the
# given fonts, the two read-me texts and the licences; the program is the one built, the fonts are
# the given files, and the texts are what Notepad shows right (UTF-8 mark, CRLF line ends).
set -eu
zip=$1
exe=$2
shift 2
command -v unzip >/dev/null || { echo "unzip missing"; exit 1; }
[ -f "$zip" ] || { echo "$zip is missing: make windows-package makes it"; exit 1; }
# A Windows without Verdana or MS Sans Serif draws the windows with these.
[ $# -gt 0 ] || { echo "no fonts named: the zip must carry the ones the program falls back on"; exit 1; }
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
fail=0

unzip -tq "$zip" >/dev/null || { echo "the zip is damaged"; exit 1; }
version=$(basename "$zip" | sed -n 's/^vindara-\(.*\)-win64\.zip$/\1/p')
top=vindara-$version

{
  for f in vindara.exe LASMIG.txt README.txt licenses/Vindara.txt licenses/FreeType.txt \
    licenses/libjpeg-turbo.txt licenses/libjpeg-turbo-IJG.txt licenses/Liberation-fonts.txt \
    licenses/DejaVu-fonts.txt licenses/stb_image_resize.txt licenses/mingw-w64-runtime.txt; do
    echo "$top/$f"
  done
  for font in "$@"; do echo "$top/$(basename "$font")"; done
} | LC_ALL=C sort >"$tmp/want"
unzip -Z1 "$zip" | grep -v '/$' | LC_ALL=C sort >"$tmp/got"
if ! cmp -s "$tmp/want" "$tmp/got"; then
  echo "the zip's files differ from the expected list (- expected, + in the zip):"
  diff -u "$tmp/want" "$tmp/got" | sed -n '/^[-+][^-+]/p'
  fail=1
fi

unzip -q "$zip" -d "$tmp/x"
cmp -s "$exe" "$tmp/x/$top/vindara.exe" || { echo "vindara.exe in the zip is not the one built"; fail=1; }
for font in "$@"; do
  cmp -s "$font" "$tmp/x/$top/$(basename "$font")" || { echo "$(basename "$font") differs from $font"; fail=1; }
done

# Each text file: its mark, no bare LF, and a phrase that shows it is the text it should be.
while read -r file phrase; do
  path=$tmp/x/$top/$file
  [ -f "$path" ] || continue
  [ "$(head -c 3 "$path" | od -An -tx1 | tr -d ' ')" = efbbbf ] || { echo "$file: no UTF-8 mark"; fail=1; }
  lf=$(tr -cd '\n' <"$path" | wc -c)
  crlf=$(grep -c "$(printf '\r')\$" "$path" || true)
  [ "$lf" -gt 0 ] && [ "$lf" -eq "$crlf" ] || { echo "$file: $lf lines, $crlf of them end in CRLF"; fail=1; }
  grep -q "$phrase" "$path" || { echo "$file does not say '$phrase'"; fail=1; }
done <<'TEXTS'
LASMIG.txt skämtprogram
README.txt joke program
licenses/Vindara.txt MIT License
licenses/FreeType.txt The FreeType Project LICENSE
licenses/libjpeg-turbo.txt Modified (3-clause) BSD License
licenses/libjpeg-turbo-IJG.txt Independent JPEG Group
licenses/Liberation-fonts.txt SIL Open Font License
licenses/DejaVu-fonts.txt Bitstream Vera
licenses/stb_image_resize.txt Sean Barrett
licenses/mingw-w64-runtime.txt winpthreads
TEXTS
[ $fail -eq 0 ] && echo "zip: $(wc -l <"$tmp/got") files as expected"
exit $fail
