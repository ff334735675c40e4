#!/usr/bin/env bash
# The fonts the program draws and prints with come with its package: each font
# file it relies on is traced to the Debian package that holds it, and that
# package must be a Depends or Recommends of the tarnell package.
#   test_packagefonts.sh CPACK-CONFIG
set -euo pipefail
config=${1:?usage: test_packagefonts.sh CPackConfig.cmake}

field() { # the value of a set(NAME "…") line of the CPack configuration
  sed -n "s/^set($1 \"\(.*\)\")\$/\1/p" "$config"
}
declared=$(printf '%s, %s' "$(field CPACK_DEBIAN_TARNELL_PACKAGE_DEPENDS)" "$(field CPACK_DEBIAN_TARNELL_PACKAGE_RECOMMENDS)")
echo "tarnell Depends/Recommends: $declared"

failed=0
need() { # need WHAT FILE: FILE's package is declared
  local what=$1 file=$2 package
  if [[ ! -f $file ]]; then
    echo "FAIL: $what: $file is not installed here (scripts/setup.sh installs it)"
    failed=1
    return
  fi
  package=$(dpkg -S "$file" 2>/dev/null | head -n1 | cut -d: -f1) || true
  if [[ -z $package ]]; then
    echo "FAIL: $what: no package holds $file"
    failed=1
  elif [[ ",$declared," =~ [,\ ]${package}([\ ,]|\ \() ]]; then
    echo "ok: $what ($file) comes with $package"
  else
    echo "FAIL: $what ($file) comes with $package, which the tarnell package does not name"
    failed=1
  fi
}
face() { # face FAMILY: the file fontconfig gives for FAMILY, which must be that family
  local found
  found=$(fc-match -f '%{family}|%{file}' "$1")
  if [[ ",${found%%|*}," == *",$1,"* ]]; then
    need "$1" "${found#*|}"
  else
    echo "FAIL: $1 is not installed here (fontconfig gives ${found%%|*}; scripts/setup.sh installs it)"
    failed=1
  fi
}

# Arial, Times New Roman and Courier New of covers and reports, and Tahoma's
# narrow stand-in (platform/report/printfonts.cpp)
for f in "Liberation Sans" "Liberation Serif" "Liberation Mono" "Liberation Sans Narrow"; do face "$f"; done
# Tahoma's widths, loaded from Wine's folder by path
need "Tahoma" /usr/share/wine/fonts/tahoma.ttf
# Chinese, Japanese and Korean titles; emoji
face "WenQuanYi Micro Hei"
face "Symbola"
# the Type 1 fonts libwmf draws metafile text with
need "libwmf's Type 1 fonts" /usr/share/fonts/type1/urw-base35/NimbusSans-Regular.t1
exit $failed
