#!/bin/sh
# deb.sh BUILD_DIR VERSION: builds the Debian package with CPack into a temporary directory and
# checks its control fields, its dependencies, its contents and what lintian says about it.
set -eu
build=$1
version=$2
for tool in dpkg-deb dpkg-shlibdeps lintian readelf; do
  command -v $tool >/dev/null || { echo "$tool missing: skipped"; exit 77; }
done
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

cpack -G DEB --config "$build/CPackConfig.cmake" -B "$tmp/out" >"$tmp/log" 2>&1 || { cat "$tmp/log"; exit 1; }
set -- "$tmp"/out/*.deb
[ $# -eq 1 ] && [ -f "$1" ] || { echo "expected one .deb, got: $*"; cat "$tmp/log"; exit 1; }
deb=$1
fail=0

field() { dpkg-deb -f "$deb" "$1"; }
check_field() {
  got=$(field "$1")
  [ "$got" = "$2" ] || { echo "$1: got '$got', want '$2'"; fail=1; }
}
check_field Package vindara
check_field Version "$version"
check_field Architecture "$(dpkg --print-architecture)"
check_field Section games
check_field Maintainer "Vindara developers <vindara@example.invalid>"
[ -n "$(field Description)" ] || { echo "no Description"; fail=1; }

# Depends: the runtime libraries and fonts, nothing of the build.
depends=$(field Depends)
echo "Depends: $depends"
echo "$depends" | tr ',|' '\n\n' | sed 's/(.*)//; s/[[:space:]]//g' | grep -v '^$' | sort -u >"$tmp/names"
required="libc6 libx11-6 libxext6 libfreetype6 libfontconfig1 libjpeg62-turbo fonts-dejavu-core fonts-liberation2"
allowed="$required libstdc++6 libgcc-s1"
for name in $required; do
  grep -qx "$name" "$tmp/names" || { echo "Depends lacks $name"; fail=1; }
done
while read -r name; do
  case $name in
    libpng*) echo "Depends names $name: the program links libpng, which only build tools may use"; fail=1 ;;
    *-dev) echo "Depends names the build package $name"; fail=1 ;;
    *) case " $allowed " in
         *" $name "*) ;;
         *) echo "Depends names $name, which is not among the expected runtime packages"; fail=1 ;;
       esac ;;
  esac
done <"$tmp/names"

# Every library the program loads must come from a package on Depends. dpkg-shlibdeps leaves out a
# library the program links but takes no symbol from, and the loader still insists on it.
dpkg-deb -x "$deb" "$tmp/root"
for soname in $(readelf -d "$tmp/root/usr/games/vindara" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p'); do
  case $soname in
    libpng*) echo "the program links $soname: only build tools may use libpng"; fail=1 ;;
  esac
  owners=$(dpkg -S "$soname" 2>/dev/null | grep "/$soname\$" | sed 's/: .*//' | tr ',' '\n' |
    sed 's/:.*//; s/[[:space:]]//g' | sort -u) || true
  found=
  for owner in $owners; do
    grep -qx "$owner" "$tmp/names" && found=$owner
  done
  if [ -z "$found" ]; then
    echo "the program needs $soname (from: ${owners:-no installed package}), which Depends does not provide"
    fail=1
  fi
done

# The program links its own C++ runtime (app/CMakeLists.txt). A shared one loaded beside it, by a
# library written in C++, costs its loading at every start and a megabyte resident.
if ldd "$tmp/root/usr/games/vindara" | grep -E 'libstdc\+\+|libgcc_s'; then
  echo "the program loads a shared C++ runtime beside the one it links"
  fail=1
fi

# Contents: exactly these files, owned by root, with Debian's modes; every directory 0755. A package
# in section games keeps its program in /usr/games, unlike `make install`.
dpkg-deb -c "$deb" >"$tmp/contents"
grep -v '^d' "$tmp/contents" | awk '{print $1, $2, $6}' | sort >"$tmp/files"
sort >"$tmp/want" <<'FILES'
-rwxr-xr-x root/root ./usr/games/vindara
-rw-r--r-- root/root ./usr/share/applications/org.example.vindara.desktop
-rw-r--r-- root/root ./usr/share/metainfo/org.example.vindara.metainfo.xml
-rw-r--r-- root/root ./usr/share/icons/hicolor/32x32/apps/vindara.png
-rw-r--r-- root/root ./usr/share/man/man6/vindara.6.gz
-rw-r--r-- root/root ./usr/share/doc/vindara/copyright
-rw-r--r-- root/root ./usr/share/doc/vindara/changelog.Debian.gz
FILES
if ! cmp -s "$tmp/want" "$tmp/files"; then
  echo "package files (mode owner path) differ from the expected list:"
  diff "$tmp/want" "$tmp/files" || true
  fail=1
fi
if grep '^d' "$tmp/contents" | grep -v '^drwxr-xr-x root/root '; then
  echo "directories above are not 0755 root/root"
  fail=1
fi

# lintian: warnings are shown, errors fail.
rc=0
lintian --tag-display-limit 0 --fail-on error "$deb" >"$tmp/lintian" 2>&1 || rc=$?
cat "$tmp/lintian"
if [ $rc -eq 1 ]; then
  echo "lintian failed to run"
  fail=1
fi
if grep -q '^E: ' "$tmp/lintian"; then
  echo "lintian reports errors"
  fail=1
fi
exit $fail
