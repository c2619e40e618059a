#!/usr/bin/env bash
# The Debian package unpacked into a scratch folder (dpkg-deb -x) works
# from there, as it will from /usr: every program is there with its man
# page, kestrelx and volide --compile compile the unpacked examples (volide
# finding the library in the unpacked kit folder beside its own folder),
# volrun --sim and volsim --exec run them, volide --help answers,
# kestrel-lsp checks a program in either profile, kestrel-dap answers
# --version and debugs a program to its end, and the manuals, copyright,
# changelog, desktop entry, icon and editor files are where Debian, the
# IDE's Help and the editors look for them.
#   unpacked_kit_test.sh FOLDER-WITH-THE-DEB
set -u
deb_dir=$1
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
check_file() { [ -f "$1" ] || fail "missing ${1#"$root"}"; }

debs=("$deb_dir"/volmar-kit_*_amd64.deb)
if [ ${#debs[@]} -ne 1 ] || [ ! -f "${debs[0]}" ]; then
  echo "FAIL: expected one volmar-kit_<version>_amd64.deb in $deb_dir"
  exit 1
fi
deb=${debs[0]}
echo "package: $deb"
dpkg-deb --field "$deb" Package Version Architecture Depends

root=$(mktemp -d /tmp/volmar-kit-unpacked-XXXXXX)
trap 'rm -rf "$root"' EXIT
dpkg-deb -x "$deb" "$root" || { echo "FAIL: dpkg-deb -x"; exit 1; }
bin=$root/usr/bin
kit=$root/usr/share/volmar
doc=$root/usr/share/doc/volmar-kit

# The dependencies: Qt's libraries found by dpkg-shlibdeps, and the fonts.
depends=$(dpkg-deb --field "$deb" Depends)
for dep in libqt6widgets6 libqt6printsupport6 libqt6gui6 libc6 fonts-dejavu-core; do
  [[ $depends == *"$dep"* ]] || fail "Depends lacks $dep: $depends"
done

# Every program, with its man page; nothing the package does not install.
for program in volide kestrelx volsim volrun wav2kestrel kestrel-lsp kestrel-dap; do
  [ -x "$bin/$program" ] || fail "missing program /usr/bin/$program"
done
for program in "$bin"/*; do
  name=$(basename "$program")
  page=$root/usr/share/man/man1/$name.1.gz
  check_file "$page"
  gzip -t "$page" 2>/dev/null || fail "$name.1.gz is no gzip file"
  title=${name^^}
  title=${title//-/\\\\-}  # a hyphen is "\-" in roff
  zcat "$page" | grep -q "^\.TH $title 1" || fail "$name.1.gz has no .TH line for $name"
  if ldd "$program" | grep -q "not found"; then fail "$name: $(ldd "$program" | grep 'not found')"; fi
done
for f in voldevw.pdf voldevd.pdf readme.pdf; do
  check_file "$doc/$f"
  [ "$(head -c 5 "$doc/$f" 2>/dev/null)" = "%PDF-" ] || fail "$f is no PDF"
done
for f in "$doc/copyright" "$doc/changelog.gz" "$doc/README.md" "$kit/lib/volmar.lib" "$kit/lib/helpabout.md" \
         "$kit/lib/newVM60.txt" "$kit/examples/hello.bas" "$kit/examples/funcs.bas" \
         "$kit/editors/kestrel.tmLanguage.json" "$kit/editors/vscode/package.json" "$kit/editors/vscode/extension.js" \
         "$kit/editors/vscode/language-configuration.json" "$kit/editors/vscode/kestrel.tmLanguage.json" \
         "$root/usr/share/applications/volide.desktop" "$root/usr/share/icons/hicolor/scalable/apps/volide.svg"; do
  check_file "$f"
done

# The programs, run from the unpacked tree.  No VOLMAR_LIBDIR: the kit
# folder is found from the programs' own folder.
unset VOLMAR_LIBDIR
export VOLMAR_SETTINGS=$root/Volmar.INI
work=$root/work
mkdir -p "$work/console" "$work/full"

"$bin/volide" --help > "$work/help.txt"
status=$?
[ $status -eq 0 ] || fail "volide --help exit status $status"
grep -q "volide --compile" "$work/help.txt" || fail "volide --help: $(cat "$work/help.txt")"

# kestrelx opens library files by name: the user copies volmar.lib beside
# the program, as the manual says.
cd "$work/console" || exit 1
cp "$kit/examples/hello.bas" "$kit/lib/volmar.lib" .
"$bin/kestrelx" hello.bas - > compile.txt
status=$?
[ $status -eq 0 ] || fail "kestrelx hello.bas exit status $status: $(cat compile.txt)"
"$bin/volsim" --exec hello.tkn < /dev/null > run.txt
status=$?
[ $status -eq 0 ] || fail "volsim --exec hello.tkn exit status $status"
[ "$(tr -d '\r' < run.txt)" = "Hello from the Volmar virtual module" ] || fail "volsim --exec hello.tkn printed: $(cat run.txt)"

# volide --compile finds volmar.lib in the unpacked kit folder, not in the
# source tree the program was built from: the unpacked copy gets a DEFINE
# of its own, which the program prints.
cd "$work/full" || exit 1
printf '\nDEFINE UNPACKED_KIT_MARK 4711\n' >> "$kit/lib/volmar.lib"
cp "$kit/examples/funcs.bas" .
cat > mark.bas <<'BAS'
LIBRARY VOLMAR.LIB

FUNCTION NONE MAIN
BEGIN
  PRINT ( UNPACKED_KIT_MARK )
  NEWLINE ( )
ENDFUNCTION
BAS
"$bin/volide" --compile mark.bas > mark.txt
status=$?
[ $status -eq 0 ] || fail "volide --compile mark.bas (library from the unpacked kit folder) exit status $status: $(cat mark.txt)"
"$bin/volide" --compile funcs.bas > compile.txt
status=$?
[ $status -eq 0 ] || fail "volide --compile funcs.bas exit status $status: $(cat compile.txt)"
"$bin/volrun" --sim funcs.tkn < /dev/null > run.txt 2> log.txt
status=$?
[ $status -eq 0 ] || fail "volrun --sim funcs.tkn exit status $status: $(cat log.txt)"
expected=$'gcd(1071, 462) = 21\n10! = 3628800\n12! = 479001600'
[ "$(tr -d '\r' < run.txt)" = "$expected" ] || fail "volrun --sim funcs.tkn printed: $(cat run.txt)"
"$bin/volsim" --exec mark.tkn < /dev/null > mark-run.txt
[ "$(tr -d '\r ' < mark-run.txt)" = "4711" ] || fail "mark.tkn printed: $(cat mark-run.txt)"

# kestrel-lsp checks with the unpacked kit's library too (mark.bas uses
# its DEFINE), and with --console checks as the console compiler does,
# which opens the library beside the program.
frame() { printf 'Content-Length: %d\r\n\r\n%s' "${#1}" "$1"; }
lsp_session() {  # FOLDER ARGUMENTS...: a clean program opened and checked, then shutdown and exit
  local folder=$1
  shift
  local text='LIBRARY VOLMAR.LIB\nGLOBAL WORD A\nFUNCTION NONE MAIN\nBEGIN\n  LET ( A 1 )\nENDFUNCTION\n'
  [ "$folder" = "$work/full" ] && text=${text/( A 1 )/( A UNPACKED_KIT_MARK )}
  {
    frame '{"jsonrpc":"2.0","id":1,"method":"initialize","params":{"capabilities":{}}}'
    local open='{"jsonrpc":"2.0","method":"textDocument/didOpen","params":{"textDocument":'
    frame "$open{\"uri\":\"file://$folder/lsp.bas\",\"version\":1,\"text\":\"$text\"}}}"
    sleep 1
    frame '{"jsonrpc":"2.0","id":2,"method":"shutdown"}'
    frame '{"jsonrpc":"2.0","method":"exit"}'
  } | timeout 30 "$bin/kestrel-lsp" "$@" > "$folder/lsp.txt"
  status=$?
  [ $status -eq 0 ] || fail "kestrel-lsp $* exit status $status: $(cat "$folder/lsp.txt")"
  grep -q '"diagnostics":\[\]' "$folder/lsp.txt" || fail "kestrel-lsp $* on the unpacked kit: $(cat "$folder/lsp.txt")"
}
lsp_session "$work/full"
lsp_session "$work/console" --console

# kestrel-dap: its version, and a session that compiles hello.bas with the
# unpacked kit's library, runs it on the virtual module to its end (the
# program's line as output, exit code 0) and disconnects.
version=$("$bin/kestrel-dap" --version)
status=$?
[ $status -eq 0 ] && [[ $version == "kestrel-dap "* ]] || fail "kestrel-dap --version (exit status $status): $version"
dap_session() {  # FOLDER PROGRAM: initialize, launch, configurationDone, then disconnect once the run has exited
  local folder=$1 program=$2
  rm -f "$folder/dap.in" && mkfifo "$folder/dap.in" || { fail "mkfifo"; return; }
  timeout 60 "$bin/kestrel-dap" < "$folder/dap.in" > "$folder/dap.txt" &
  local adapter=$!
  exec 3> "$folder/dap.in"
  dap_request() { frame "{\"seq\":$1,\"type\":\"request\",\"command\":\"$2\",\"arguments\":$3}" >&3; }
  dap_request 1 initialize '{"adapterID":"kestrel"}'
  dap_request 2 launch "{\"program\":\"$folder/$program\"}"
  dap_request 3 configurationDone '{}'
  for _ in $(seq 300); do
    grep -q '"event":"exited"' "$folder/dap.txt" && break
    sleep 0.1
  done
  dap_request 4 disconnect '{}'
  exec 3>&-
  wait $adapter
  status=$?
  [ $status -eq 0 ] || fail "kestrel-dap on $program: exit status $status: $(cat "$folder/dap.txt")"
  grep -q '"exitCode":0' "$folder/dap.txt" || fail "kestrel-dap on $program did not end with exit code 0: $(cat "$folder/dap.txt")"
  # The program's console comes as output events, as few characters each as the module sends.
  local printed
  printed=$(grep -o '"category":"stdout","output":"[^"]*"' "$folder/dap.txt" | sed 's/.*"output":"//; s/"$//' | tr -d '\n')
  [[ $printed == *"Hello from the Volmar virtual module"* ]] ||
    fail "kestrel-dap on $program: the program's output was \"$printed\": $(cat "$folder/dap.txt")"
}
cp "$kit/examples/hello.bas" "$work/full/"
dap_session "$work/full" hello.bas

if [ $failures -ne 0 ]; then
  echo "$failures failure(s)"
  exit 1
fi
echo "the unpacked package works"
