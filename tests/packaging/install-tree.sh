#!/bin/sh
# install-tree.sh BUILD_DIR VINDARA: installs the build into a temporary prefix and checks that
# exactly the expected files land there, with the right modes and the right contents.
set -eu
build=$1
program=$2
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
prefix=$tmp/prefix

cmake --install "$build" --prefix "$prefix" >"$tmp/log" 2>&1 || { cat "$tmp/log"; exit 1; }

fail=0
(cd "$prefix" && find . -type f -printf '%m %p\n' | sort) >"$tmp/got"
sort >"$tmp/want" <<'FILES'
755 ./bin/vindara
644 ./share/applications/org.example.vindara.desktop
644 ./share/metainfo/org.example.vindara.metainfo.xml
644 ./share/icons/hicolor/32x32/apps/vindara.png
644 ./share/man/man6/vindara.6.gz
644 ./share/doc/vindara/copyright
644 ./share/doc/vindara/changelog.Debian.gz
FILES
if ! cmp -s "$tmp/want" "$tmp/got"; then
  echo "installed files (mode path) differ from the expected list:"
  diff "$tmp/want" "$tmp/got" || true
  fail=1
fi

# The metadata as a software centre meets it installed: its launchable must be an installed entry.
if command -v appstreamcli >/dev/null; then
  appstreamcli validate-tree --no-net --strict --pedantic "$prefix" || fail=1
else
  echo "appstreamcli missing: the installed AppStream metadata is not validated"
fi

cmp "$program" "$prefix/bin/vindara" || fail=1
cmp "$build/data/vindara.png" "$prefix/share/icons/hicolor/32x32/apps/vindara.png" || fail=1
gzip -t "$prefix/share/man/man6/vindara.6.gz" || fail=1
if ! gzip -dc "$prefix/share/man/man6/vindara.6.gz" | head -n 1 | grep -q '^\.TH VINDARA 6 '; then
  echo "the manual page does not start with a section 6 title line"
  fail=1
fi
exit $fail
