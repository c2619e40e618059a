#!/usr/bin/env bash
# Does the Makefile's list of Debian packages bring in every package in
# which the configured build found a CMake package?
#
# A machine with a package installed by hand (or pulled in as a Recommends
# by some other work) builds fine while a fresh machine stops at configure:
# make installs the listed packages with --no-install-recommends.  This
# reads every <Name>_DIR of the build's CMakeCache.txt that holds a CMake
# package, finds the Debian package owning its config file (dpkg -S), and
# checks that it is listed in the Makefile (PACKAGES, TEST_PACKAGES,
# PACKAGE_PACKAGES) or reached from a listed package through Depends and
# Pre-Depends only.  The closure is computed from the installed packages'
# own records (dpkg-query): no network, no apt lists.
#   package_list_test.sh BUILD_DIR SOURCE_DIR
set -u
build=${1:?usage: package_list_test.sh BUILD_DIR SOURCE_DIR}
source=${2:?usage: package_list_test.sh BUILD_DIR SOURCE_DIR}
cache="$build/CMakeCache.txt"
makefile="$source/Makefile"
[ -f "$cache" ] || { echo "FAIL: no $cache"; exit 1; }
[ -f "$makefile" ] || { echo "FAIL: no $makefile"; exit 1; }
if ! command -v dpkg-query > /dev/null; then
  echo "SKIP: not a Debian system (no dpkg-query)"
  exit 77
fi

listed=$(sed -n 's/^\(PACKAGES\|TEST_PACKAGES\|PACKAGE_PACKAGES\)[[:space:]]*:\?=//p' "$makefile" | tr ' \t' '\n\n' |
  grep -v '^\$' | grep -v '^$' | sort -u)
[ -n "$listed" ] || { echo "FAIL: no PACKAGES := line in $makefile"; exit 1; }

# Every installed package with what it provides and depends on, one line each:
#   name <TAB> provides <TAB> depends, pre-depends
records=$(dpkg-query -W -f='${db:Status-Abbrev}\t${Package}\t${Provides}\t${Depends}, ${Pre-Depends}\n' |
  awk -F'\t' '$1 ~ /^ii/ { print $2 "\t" $3 "\t" $4 }')

# The closure of the listed packages through Depends and Pre-Depends.  Of
# alternatives ("a | b") the first installed one counts, as apt would have
# chosen it; a virtual package counts as its installed provider.
closure=$(awk -F'\t' -v listed="$listed" '
  function strip(s) { gsub(/\([^)]*\)/, "", s); gsub(/\[[^]]*\]/, "", s); gsub(/[ \t]/, "", s); sub(/:.*/, "", s); return s }
  {
    installed[$1] = 1; deps[$1] = $3
    n = split($2, p, ","); for (i = 1; i <= n; i++) { v = strip(p[i]); if (v != "" && !(v in provider)) provider[v] = $1 }
  }
  function resolve(name) { if (name in installed) return name; if (name in provider) return provider[name]; return "" }
  END {
    n = split(listed, l, "\n"); head = 0; tail = 0
    for (i = 1; i <= n; i++) if (l[i] != "" && !(l[i] in seen)) { seen[l[i]] = 1; queue[tail++] = l[i] }
    while (head < tail) {
      pkg = queue[head++]; print pkg
      if (!(pkg in deps)) continue
      m = split(deps[pkg], groups, ",")
      for (g = 1; g <= m; g++) {
        k = split(groups[g], alts, "|"); chosen = ""
        for (a = 1; a <= k && chosen == ""; a++) { name = strip(alts[a]); if (name != "") chosen = resolve(name) }
        if (chosen != "" && !(chosen in seen)) { seen[chosen] = 1; queue[tail++] = chosen }
      }
    }
  }' <<< "$records" | sort -u)

# The config file of every CMake package the build found.
configs=()
while IFS= read -r dir; do
  [ -d "$dir" ] || continue
  n=$(basename "$dir")
  for c in "$dir/${n}Config.cmake" "$dir/${n}-config.cmake" "$dir/$(tr 'A-Z' 'a-z' <<< "$n")-config.cmake"; do
    [ -f "$c" ] && { configs+=("$c"); break; }
  done
done < <(sed -n 's/^[A-Za-z0-9_]*_DIR:PATH=//p' "$cache" | sort -u)

# Their owners, in one dpkg -S (each call reads every package's file list).
missing=0
checked=0
owners=$(dpkg -S "${configs[@]}" 2> /dev/null)
for config in "${configs[@]}"; do
  owner=$(grep -F ": $config" <<< "$owners" | grep -E ": $config\$" | head -1 | cut -d: -f1 | cut -d, -f1)
  if [ -z "$owner" ]; then
    echo "note: $config belongs to no Debian package (built by hand?)"
    continue
  fi
  checked=$((checked + 1))
  if ! grep -qx "$owner" <<< "$closure"; then
    echo "FAIL: $owner (owns $config, which CMake found) is neither in the Makefile's package lists nor pulled in by their Depends"
    missing=$((missing + 1))
  fi
done

if [ $checked -eq 0 ]; then
  echo "FAIL: no CMake package of $build could be traced to a Debian package"
  exit 1
fi
if [ $missing -ne 0 ]; then
  echo "$missing package(s) that a fresh Debian machine would lack; add them to the Makefile's lists"
  exit 1
fi
echo "ok: the $checked CMake packages of $build all come from listed packages or their Depends"
