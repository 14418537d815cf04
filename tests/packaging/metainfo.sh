#!/bin/sh
# metainfo.sh SOURCE_DIR APP_ID VERSION: the AppStream metadata validates without a single remark,
# pairs with the desktop entry of the same ID, describes the program in English and Swedish, lists
# the release being built, and names the licence that LICENSE and the package's copyright file hold.
set -eu
src=$1
id=$2
version=$3
for tool in appstreamcli xmllint; do
  command -v $tool >/dev/null || { echo "$tool missing: skipped"; exit 77; }
done
file=$src/data/$id.metainfo.xml
fail=0

# --strict fails on infos and warnings as well as errors; pedantic hints are only shown.
appstreamcli validate --no-net --strict --pedantic --explain "$file" || fail=1

value() { xmllint --xpath "string($1)" "$file"; }
count() { xmllint --xpath "count($1)" "$file"; }

# A software centre finds the desktop entry through the ID, so entry and metadata must share it.
[ "$(value /component/id)" = "$id" ] || { echo "id is '$(value /component/id)', want '$id'"; fail=1; }
launchable=$(value '/component/launchable[@type="desktop-id"]')
[ "$launchable" = "$id.desktop" ] || { echo "launchable is '$launchable', want '$id.desktop'"; fail=1; }
[ -f "$src/data/$launchable" ] || { echo "no data/$launchable for the launchable"; fail=1; }

# Both languages, and each says what kind of program this is before anyone installs it.
while read -r what path pattern; do
  text=$(value "$path")
  echo "$text" | grep -qi "$pattern" || { echo "$what lacks '$pattern': '$text'"; fail=1; }
done <<'TEXTS'
summary(en) /component/summary[not(@xml:lang)] joke
summary(sv) /component/summary[@xml:lang="sv"] skämt
description(en) /component/description/p[not(@xml:lang)][1] joke
description(sv) /component/description/p[@xml:lang="sv"][1] skämt
TEXTS
[ "$(count '/component/description/p[not(@xml:lang)]')" = "$(count '/component/description/p[@xml:lang="sv"]')" ] ||
  { echo "the description has not as many Swedish paragraphs as English ones"; fail=1; }

# The newest release comes first; a version bump without its release entry would list an old one.
newest=$(value '/component/releases/release[1]/@version')
[ "$newest" = "$version" ] || { echo "newest release is '$newest', the build is $version"; fail=1; }
[ -n "$(value '/component/releases/release[1]/@date')" ] || { echo "release $newest has no date"; fail=1; }

# One licence in three places: the metadata (SPDX), LICENSE, and the copyright file (Debian's name).
[ "$(value /component/project_license)" = MIT ] || { echo "project_license is not MIT"; fail=1; }
[ "$(head -n 1 "$src/LICENSE")" = "MIT License" ] || { echo "LICENSE is not the MIT licence"; fail=1; }
grep -q '^Copyright (c) 2026 The Vindara developers$' "$src/LICENSE" || { echo "LICENSE lacks the copyright line"; fail=1; }
sed -n '/^Files: \*$/,/^$/p' "$src/data/copyright" | grep -qx 'License: Expat' ||
  { echo "the copyright file does not put all files under Expat"; fail=1; }
exit $fail
