#!/usr/bin/env bash
# Checks an installed Tarnell:
#   scripts/check-install.sh PREFIX [LIBDIR]
# PREFIX is where it was installed (/usr, or <DESTDIR>/usr), LIBDIR the folder
# of the public library below it (default: the multiarch folder below lib/ that
# holds it, else lib). Checks that every file is in
# its place, that each installed binary finds its libraries (RUNPATH relative
# to itself, nothing of a build tree), that the desktop entry, the AppStream
# metadata and the MIME type are valid; builds the example report plug-in of
# the development files against them, as its authors build it, and puts it in
# the plug-in folder (until the end); then starts the installed program
# offscreen with a new catalogue on its command line, with an empty home, and
# checks that it opened the catalogue (the recent-files list it writes), found
# its assets and help pages in the installed folders and listed its plug-ins,
# the example's too (what it logs under tarnell.startup), every plug-in folder
# trusted; and that SIGTERM ends it as File > Exit does (exit status 0,
# settings saved, lock released, catalogue sound).
set -euo pipefail
prefix=$(realpath "${1:?usage: check-install.sh PREFIX [LIBDIR]}")
libdir=${2:-lib}
if [[ $# -lt 2 ]]; then
  for found in "$prefix"/lib/*/libTarnellAutomation.so.1; do
    [[ -e "$found" ]] && libdir=$(dirname "${found#"$prefix"/}")
  done
fi
id=org.tarnell.Tarnell

failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }

tmp=$(realpath "$(mktemp -d)")
pid=""
cleanup() {
  [[ -n "$pid" ]] && kill "$pid" 2>/dev/null && wait "$pid" 2>/dev/null
  # The example plug-in leaves the installed tree as it was.
  [[ -f "$tmp/example/install_manifest.txt" ]] && xargs -d '\n' rm -f <"$tmp/example/install_manifest.txt"
  rm -rf "$tmp"
}
trap cleanup EXIT

# --- the files ------------------------------------------------------------------------------
expected=(
  bin/tarnell
  lib/tarnell/libTagwell.so lib/tarnell/libQLXFolderScanner.so lib/tarnell/libTarnellDataObjects.so
  lib/tarnell/fileinfo/KVRDEF.so lib/tarnell/fileinfo/Lexipick.so
  lib/tarnell/plugins/QLXMovieDescriptor.so lib/tarnell/plugins/QLXMovieDescriptor.so.ini
  share/tarnell/ndb.dat share/tarnell/about.mod share/tarnell/about.txt "share/tarnell/covers/CD label.ctp" share/tarnell/help/index.html share/tarnell/searchhelp.txt "share/tarnell/what's new.txt"
  share/tarnell/icons/16/avi.ico share/tarnell/icons/32/avi.ico
  "share/applications/$id.desktop" "share/metainfo/$id.metainfo.xml" "share/mime/packages/$id.xml"
  "share/icons/hicolor/scalable/apps/$id.svg"
  "$libdir/libTarnellAutomation.so.1" "$libdir/pkgconfig/TarnellAutomation.pc"
  include/TarnellAutomation/tarnellautomation.h include/TarnellAutomation/tarnellautomation_c.h
  "$libdir/pkgconfig/TarnellPlugin.pc" include/TarnellPlugin/component.h include/TarnellPlugin/interfaces.h
  share/man/man1/tarnell.1.gz share/doc/tarnell-dev/plugins.md share/doc/tarnell-dev/example/CMakeLists.txt
)
for package in tarnell libtarnellautomation1 tarnell-dev; do
  expected+=("share/doc/$package/copyright" "share/doc/$package/changelog.gz")
done
for size in 16 22 24 32 48 64 128 256; do
  expected+=("share/icons/hicolor/${size}x${size}/apps/$id.png")
done
for f in "${expected[@]}"; do
  [[ -f "$prefix/$f" ]] || fail "$prefix/$f is missing"
done
[[ -d "$prefix/lib/tarnell/plugins" ]] || fail "the plug-in folder $prefix/lib/tarnell/plugins is missing"
[[ -x "$prefix/bin/tarnell" ]] || fail "$prefix/bin/tarnell is not executable"
# Plug-ins are refused from folders others can write; so is nothing installed here.
writable=$(find "$prefix/bin/tarnell" "$prefix/lib/tarnell" "$prefix/share/tarnell" -perm /022 -print)
[[ -z "$writable" ]] || fail "writable by others: $writable"

# --- the binaries find their libraries --------------------------------------------------------
elves=("$prefix/bin/tarnell" "$prefix/$libdir"/libTarnellAutomation.so.*)
while IFS= read -r -d '' f; do elves+=("$f"); done < <(find "$prefix/lib/tarnell" -type f -name '*.so' -print0)
for f in "${elves[@]}"; do
  [[ -f "$f" ]] || continue
  missing=$(ldd "$f" 2>&1 | grep 'not found' || true)
  [[ -z "$missing" ]] || fail "$f: $missing"
done
# Only folders of the installed tree, relative to each binary; never the current folder.
"$(dirname "${BASH_SOURCE[0]}")/check-searchpath.sh" --installed "${elves[@]}" >/dev/null || fail "search paths (above)"

# --- the desktop: menu entry, catalogue type, metadata ----------------------------------------
desktop="$prefix/share/applications/$id.desktop"
if [[ -f "$desktop" ]]; then
  desktop-file-validate "$desktop" || fail "desktop-file-validate rejects $desktop"
  # Catalogues, and those of the Windows version (".mdb", the system's Jet database type): the file
  # manager offers Tarnell for both.
  grep -qx 'MimeType=application/x-tarnell-catalogue;application/vnd.ms-access;' "$desktop" ||
    fail "$desktop does not open catalogues (.kvr) and Windows catalogues (.mdb)"
  mkdir -p "$tmp/applications"
  cp "$desktop" "$tmp/applications/"
  update-desktop-database "$tmp/applications" >/dev/null 2>&1 || fail "update-desktop-database rejects $desktop"
  for type in application/x-tarnell-catalogue application/vnd.ms-access; do
    grep -qx "$type=$id.desktop;" "$tmp/applications/mimeinfo.cache" 2>/dev/null || fail "$type does not open with $id.desktop"
  done
  grep -qx "Icon=$id" "$desktop" || fail "$desktop does not name the icon $id"
  grep -qx 'Exec=tarnell %f' "$desktop" || fail "$desktop does not hand the catalogue to the program"
fi
metainfo="$prefix/share/metainfo/$id.metainfo.xml"
if [[ -f "$metainfo" ]]; then
  appstreamcli validate --no-net "$metainfo" >"$tmp/appstream" 2>&1 || fail "appstreamcli rejects $metainfo: $(cat "$tmp/appstream")"
  grep -q "<launchable type=\"desktop-id\">$id.desktop</launchable>" "$metainfo" || fail "$metainfo does not launch $id.desktop"
fi
# The MIME type, on a database of its own (the system's is the package manager's).
if [[ -f "$prefix/share/mime/packages/$id.xml" ]]; then
  mkdir -p "$tmp/mime/packages"
  cp "$prefix/share/mime/packages/$id.xml" "$tmp/mime/packages/"
  update-mime-database "$tmp/mime" >/dev/null 2>&1 || fail "update-mime-database rejects $id.xml"
  grep -q ':application/x-tarnell-catalogue:\*\.kvr$' "$tmp/mime/globs2" || fail "*.kvr is not application/x-tarnell-catalogue"
  # ".mdb" stays the system's type: Tarnell is offered for it, not made its program.
  ! grep -q ':application/x-tarnell-catalogue:\*\.mdb$' "$tmp/mime/globs2" || fail "*.mdb is claimed as a Tarnell catalogue"
fi

# --- a plug-in built against the installed development files ----------------------------------
# The example of the plug-in author's page, built with cmake and pkg-config alone and installed
# where pkg-config says; the program started below must list it.
if [[ -d "$prefix/share/doc/tarnell-dev/example" ]]; then
  if ! PKG_CONFIG_PATH="$prefix/$libdir/pkgconfig" cmake -S "$prefix/share/doc/tarnell-dev/example" -B "$tmp/example" \
         -G Ninja -DCMAKE_BUILD_TYPE=Release >"$tmp/example.log" 2>&1 ||
     ! cmake --build "$tmp/example" >>"$tmp/example.log" 2>&1 ||
     ! cmake --install "$tmp/example" >>"$tmp/example.log" 2>&1; then
    fail "the example plug-in does not build and install against $prefix: $(cat "$tmp/example.log")"
  fi
  [[ -f "$prefix/lib/tarnell/plugins/DiskSummary.so.ini" ]] || fail "the example plug-in did not go to $prefix/lib/tarnell/plugins"
fi

# --- the installed program, started with a catalogue --------------------------------------------
home="$tmp/home"
mkdir -p "$home/config" "$home/data" "$home/cache" "$home/run"
chmod 700 "$home/run"
# A catalogue as the program makes a new one: the installed template with its
# information row at the program's catalogue version (an older one would ask
# to be upgraded first).
catalogue="$tmp/My Discs.kvr"   # a space: the command line is joined back into one path
here=$(dirname "$(realpath "${BASH_SOURCE[0]}")")
version=$(sed -n 's/.*constexpr int kVersion = \([0-9]*\);.*/\1/p' "$here/../app/catalogue/schema.h")
cp "$prefix/share/tarnell/ndb.dat" "$catalogue"
python3 - "$catalogue" "$version" <<'PYTHON'
import sqlite3, sys
with sqlite3.connect(sys.argv[1]) as db:
    db.execute("INSERT INTO DBINFO (NAME, Created, Description, VERSION) VALUES ('My Discs', '2024-05-01 10:00:00', '', ?)",
               (int(sys.argv[2]),))
PYTHON
log="$tmp/startup.log"
env HOME="$home" XDG_CONFIG_HOME="$home/config" XDG_DATA_HOME="$home/data" XDG_CACHE_HOME="$home/cache" \
  XDG_RUNTIME_DIR="$home/run" QT_QPA_PLATFORM=offscreen QT_LOGGING_RULES="tarnell.startup.info=true" \
  "$prefix/bin/tarnell" "$catalogue" 2>"$log" &
pid=$!
# The start-up log ends with the help pages; the program then runs until stopped.
for _ in $(seq 1 600); do
  grep -q '^tarnell.startup: help:' "$log" && break
  kill -0 "$pid" 2>/dev/null || break
  sleep 0.2
done
if kill -0 "$pid" 2>/dev/null; then
  # SIGTERM (logout, shutdown) ends it as File > Exit does.
  rc=0
  kill -TERM "$pid"
  wait "$pid" 2>/dev/null || rc=$?
  pid=""
  [[ $rc -eq 0 ]] || fail "the installed program did not end cleanly on SIGTERM (exit $rc)"
  grep -qxF "DB=$catalogue" "$home/config/Tarnell/settings.ini" 2>/dev/null \
    || fail "the settings were not saved on SIGTERM"
  [[ ! -e "$home/run/Tarnell.lock" ]] || fail "the lock file was left behind on SIGTERM"
  integrity=$(python3 -c 'import sqlite3, sys; print(sqlite3.connect(sys.argv[1]).execute("PRAGMA integrity_check").fetchone()[0])' "$catalogue")
  [[ "$integrity" == ok ]] || fail "the catalogue is not sound after SIGTERM: $integrity"
else
  rc=0
  wait "$pid" || rc=$?
  pid=""
  fail "the installed program ended by itself (exit $rc)"
fi

expect_line() {
  grep -qxF "tarnell.startup: $1" "$log" || fail "the program did not log \"$1\""
}
expect_line "assets: $prefix/share/tarnell/ (installed)"
expect_line "plug-ins: $prefix/lib/tarnell/"
expect_line "component: $prefix/lib/tarnell/fileinfo/KVRDEF.so KVRDEF.FileINFO"
expect_line "component: $prefix/lib/tarnell/fileinfo/Lexipick.so Lexipick.FileINFO"
expect_line "help: $prefix/share/tarnell/help/index.html (found)"
if grep -q '^tarnell.startup: refused:' "$log"; then
  fail "plug-ins refused: $(grep '^tarnell.startup: refused:' "$log")"
fi
# Every report plug-in with a descriptor is listed by its name and class.
for descriptor in "$prefix"/lib/tarnell/plugins/*.so.ini; do
  [[ -f "$descriptor" ]] || continue
  name=$(sed -n 's/^NAME=//p' "$descriptor" | tr -d '\r')
  class=$(sed -n 's/^CLASS=//p' "$descriptor" | tr -d '\r')
  grep -qF "tarnell.startup: report plug-in: $name ($class)" "$log" || fail "the report plug-in $name ($class) was not listed"
done
recent="$home/data/Tarnell/RecentFiles.ini"
grep -qxF "rFile0=$catalogue" "$recent" 2>/dev/null || fail "the catalogue was not opened (recent files: $(cat "$recent" 2>/dev/null))"

if [[ $failures -ne 0 ]]; then
  echo "--- the program's output:" >&2
  cat "$log" >&2
  exit 1
fi
echo "Tarnell installed in $prefix: files, libraries, desktop entry and metadata in order; it opened a catalogue, listed its plug-ins and ended cleanly on SIGTERM"
