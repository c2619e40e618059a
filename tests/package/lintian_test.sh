#!/usr/bin/env bash
# lintian on the kit's Debian package: no error (E:) tag.  Warnings and
# notes are shown, not failed.
#   lintian_test.sh FOLDER-WITH-THE-DEB
set -u
debs=("$1"/volmar-kit_*_amd64.deb)
if [ ${#debs[@]} -ne 1 ] || [ ! -f "${debs[0]}" ]; then
  echo "FAIL: expected one volmar-kit_<version>_amd64.deb in $1"
  exit 1
fi
if ! command -v lintian > /dev/null; then
  echo "FAIL: lintian is not installed (make test installs it)"
  exit 1
fi
report=$(lintian --display-info --tag-display-limit 0 "${debs[0]}" 2>&1)
status=$?
echo "$report"
if grep -q '^E: ' <<< "$report"; then
  echo "FAIL: lintian reports errors"
  exit 1
fi
if [ $status -ne 0 ]; then
  echo "FAIL: lintian could not check the package (exit status $status)"
  exit 1
fi
echo "lintian: no error"
