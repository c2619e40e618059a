#!/usr/bin/env bash
# Makes the kit's Debian package into a fresh folder, as "make package" does.
#   build_package.sh CPACK CPackConfig.cmake OUTPUT-FOLDER
set -eu
cpack=$1 config=$2 out=$3
rm -rf "$out"
"$cpack" --config "$config" -B "$out"
ls -l "$out"/*.deb
