#!/usr/bin/env bash
# test_install.sh CMAKE BUILD LIBDIR VERSION REPORT_PLUGIN CHECK_SCRIPT
set -euo pipefail
cmake=$1 build=$2 libdir=$3 version=$4 plugin=$5 check=$6
root=$(mktemp -d)
trap 'rm -rf "$root"' EXIT
DESTDIR="$root" "$cmake" --install "$build" --prefix /usr >/dev/null
prefix="$root/usr"

# A report plug-in with its descriptor, as an administrator adds one.
install -m 755 "$plugin" "$prefix/lib/tarnell/plugins/"
printf '[SYS]\r\nNAME=Test reports\r\nCLASS=TarnellTest.Reports\r\nDESCRIPTION=The reports of the tests\r\n' \
  >"$prefix/lib/tarnell/plugins/$(basename "$plugin").ini"
chmod 644 "$prefix/lib/tarnell/plugins/$(basename "$plugin").ini"

# The metadata and the packages' changelog name the version being installed.
grep -q "<release version=\"$version\"" "$prefix/share/metainfo/org.tarnell.Tarnell.metainfo.xml" ||
  { echo "FAIL: the AppStream metadata has no release $version" >&2; exit 1; }
[[ $(zcat "$prefix/share/doc/tarnell/changelog.gz" | sed -n 1p) == "tarnell ($version) "* ]] ||
  { echo "FAIL: the changelog's newest entry is not $version" >&2; exit 1; }

"$check" "$prefix" "$libdir"
