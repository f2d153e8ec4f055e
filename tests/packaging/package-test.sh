#!/usr/bin/env bash
# Builds the Debian package from a build folder, unpacks it and checks it as an installed system would
# see it: contents, dependencies, menu entry and metadata, the launcher, and the unpacked program
# starting on a private desktop from another working directory.
#   package-test.sh BUILD_DIR SOURCE_DIR VERSION
# Needs cpack (with file and dpkg-shlibdeps), dpkg-deb, desktop-file-validate, appstreamcli, and the
# private desktop of tests/harness/with-desktop.sh.
set -uo pipefail

[ $# -eq 3 ] || { echo "usage: ${0##*/} BUILD_DIR SOURCE_DIR VERSION" >&2; exit 2; }
build=$1 source=$2 version=$3
here=$(cd "$(dirname "$0")" && pwd)
harness=$source/tests/harness/with-desktop.sh

scratch=$(mktemp -d "${TMPDIR:-/tmp}/lexora-package.XXXXXX") || exit 1
trap 'rm -rf "$scratch"' EXIT

failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }
# Each group of checks ends with pass, which speaks only when the group added no failure.
group_start=0
pass() {
  [ $failures -eq $group_start ] && echo "ok: $*"
  group_start=$failures
}
fatal() { echo "FAIL: $*" >&2; exit 1; }

# --- The package ----------------------------------------------------------------------------------
# cpack runs the build folder's install rules into its own staging folder under -B; it builds nothing.
cpack -G DEB --config "$build/CPackConfig.cmake" -B "$scratch/out" >"$scratch/cpack.log" 2>&1 \
  || { cat "$scratch/cpack.log" >&2; fatal "cpack failed"; }
arch=$(dpkg --print-architecture)
deb=$scratch/out/lexora_${version}_${arch}.deb
[ -f "$deb" ] || { ls "$scratch/out" >&2; fatal "no package named ${deb##*/}"; }
pass "built ${deb##*/}"

field() { dpkg-deb -f "$deb" "$1"; }
[ "$(field Package)" = lexora ] || fail "Package is '$(field Package)'"
[ "$(field Version)" = "$version" ] || fail "Version is '$(field Version)', want $version"
[ "$(field Architecture)" = "$arch" ] || fail "Architecture is '$(field Architecture)'"
[ "$(field Maintainer)" = "Lexora developers <dev@lexora.invalid>" ] || fail "Maintainer is '$(field Maintainer)'"
depends=$(field Depends)
echo "Depends: $depends"
# The run-time needs that are not libraries, and libraries of each binary the package holds:
# Qt for the program, D-Bus and Tesseract for the capture engine (loaded at run time, so only the
# scan of the library itself finds them), libXi for the mouse hook, libmdb for the store, chmlib for
# the built-in help viewer.
for need in at-spi2-core fonts-wqy-microhei tesseract-ocr-eng libqt6widgets6 libdbus-1-3 libxi6 libmdb3 libc6 libtesseract5 libchm1; do
  grep -Eq "(^|, )$need( |,|$)" <<<"$depends" || fail "Depends lacks $need"
done
# Nothing beyond what the program needs: the libraries its binaries link (found by dpkg-shlibdeps)
# and the three run-time needs that are not libraries. No recommends (the help has its own viewer).
while read -r dep; do
  case $dep in
    lib*|at-spi2-core|fonts-wqy-microhei|tesseract-ocr-eng) ;;
    *) fail "Depends names $dep, which the program does not need" ;;
  esac
done < <(tr ',' '\n' <<<"$depends" | sed 's/^ *//; s/[ (].*//')
[ -z "$(field Recommends)" ] || fail "Recommends: $(field Recommends)"

# No maintainer scripts calling ldconfig: the package's libraries are private to the program.
mkdir -p "$scratch/control"
dpkg-deb --control "$deb" "$scratch/control" || fail "dpkg-deb --control failed"
for script in preinst postinst prerm postrm; do
  if [ -f "$scratch/control/$script" ] && grep -q ldconfig "$scratch/control/$script"; then
    fail "$script runs ldconfig"
  fi
done
dpkg-deb --contents "$deb" | awk '{ print $NF }' | grep -E '\.so(\.[0-9]+)*$' | grep -v '^\./usr/lib/lexora/[^/]*$' \
  && fail "shared objects outside usr/lib/lexora (public libraries would need ldconfig)"
pass "dependencies and maintainer scripts"

root=$scratch/root
dpkg -x "$deb" "$root" || fatal "dpkg -x failed"
program_dir=$root/usr/lib/lexora

# --- Contents -------------------------------------------------------------------------------------
for f in usr/bin/lexora usr/bin/lexora-dict usr/lib/lexora/lexora; do
  [ -f "$root/$f" ] && [ -x "$root/$f" ] || fail "$f missing or not executable"
done
for f in libnhw32.so libnhw32_ocr.so libMHook_GetPos.so; do
  [ -f "$program_dir/$f" ] || fail "usr/lib/lexora/$f missing"
done
# The data files are the ones the build made; those the build does not make (yet) are reported.
for f in slc.qrf msn.sui Help.chm; do
  if [ -e "$build/$f" ]; then
    cmp -s "$build/$f" "$program_dir/$f" || fail "usr/lib/lexora/$f missing or not the build's"
  elif [ "$f" = slc.qrf ]; then
    fail "the build folder has no slc.qrf"
  else
    echo "note: the build makes no $f, so the package has none"
  fi
done
[ "$(head -c 2 "$root/usr/bin/lexora")" = "#!" ] || fail "usr/bin/lexora is not a script"

# The copyright file, in Debian's machine-readable format: a header naming the format, Files
# paragraphs with Copyright and License, and each license either spelled out in a paragraph of its
# own or one of the system's common licenses.
python3 - "$root/usr/share/doc/lexora/copyright" <<'EOF' || fail "usr/share/doc/lexora/copyright (see above)"
import os, re, sys
path = sys.argv[1]
if not os.path.isfile(path):
    sys.exit(print("no file " + path))
paragraphs = []
for block in re.split(r"\n\s*\n", open(path, encoding="utf-8").read().strip()):
    fields, key = {}, None
    for line in block.splitlines():
        if line[:1] in (" ", "\t") and key:
            fields[key] += "\n" + line.strip()
        elif ":" in line:
            key, value = line.split(":", 1)
            fields[key] = value.strip()
        else:
            sys.exit(print("not a field: " + line))
    paragraphs.append(fields)
errors = []
if paragraphs[0].get("Format") != "https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/":
    errors.append("the header does not name the format 1.0")
files = [p for p in paragraphs[1:] if "Files" in p]
texts = {p["License"].split("\n")[0]: p["License"] for p in paragraphs[1:] if "Files" not in p and "License" in p}
if not files or files[0]["Files"] != "*":
    errors.append("the first Files paragraph is not Files: *")
for p in files:
    for key in ("Copyright", "License"):
        if not p.get(key):
            errors.append(f"Files: {p['Files']} has no {key}")
    name = p.get("License", "").split("\n")[0]
    if name and "\n" not in p["License"] and name not in texts \
            and not os.path.exists("/usr/share/common-licenses/" + name):
        errors.append(f"the license {name} is neither spelled out nor a common license")
for name, text in texts.items():
    if "\n" not in text:
        errors.append(f"the license paragraph {name} has no text")
for e in errors:
    print(e)
sys.exit(1 if errors else 0)
EOF

# The program and the hook find their libraries beside themselves, and nothing points into the build.
for f in lexora libnhw32.so libMHook_GetPos.so; do
  runpath=$(readelf -d "$program_dir/$f" | sed -n 's/.*(RUNPATH).*\[\(.*\)\]/\1/p; s/.*(RPATH).*\[\(.*\)\]/\1/p')
  [ "$runpath" = '$ORIGIN' ] || fail "$f has run path '$runpath', want \$ORIGIN"
done
runpath=$(readelf -d "$root/usr/bin/lexora-dict" | grep -E 'R(UN)?PATH')
[ -z "$runpath" ] || fail "lexora-dict keeps a run path: $runpath"
libs=$(ldd "$program_dir/lexora")
if grep 'not found' <<<"$libs"; then
  fail "the unpacked program has unresolved libraries"
fi
grep -qF "libMHook_GetPos.so => $program_dir/libMHook_GetPos.so " <<<"$libs" \
  || fail "the program does not take libMHook_GetPos.so from its own folder: $(grep MHook <<<"$libs")"
pass "contents and run paths"

# Icons: the drawing itself, and each rendering at its size.
icons=$root/usr/share/icons/hicolor
cmp -s "$source/resources/pictures/app-icon.svg" "$icons/scalable/apps/lexora.svg" || fail "scalable icon missing or changed"
png_size() { # prints WIDTHxHEIGHT from the PNG header, or nothing
  [ "$(od -An -tx1 -N8 "$1" 2>/dev/null | tr -d ' \n')" = 89504e470d0a1a0a ] || return
  od -An -tu1 -j16 -N8 "$1" | awk '{ printf "%dx%d", (($1*256+$2)*256+$3)*256+$4, (($5*256+$6)*256+$7)*256+$8 }'
}
for s in 16 24 32 48 64 128 256; do
  got=$(png_size "$icons/${s}x${s}/apps/lexora.png")
  [ "$got" = "${s}x${s}" ] || fail "icon ${s}x${s}: got '${got:-no PNG}'"
done
pass "icons"

# --- Menu entry and metadata ----------------------------------------------------------------------
desktop=$root/usr/share/applications/io.lexora.Lexora.desktop
metainfo=$root/usr/share/metainfo/io.lexora.Lexora.metainfo.xml
if [ -f "$desktop" ]; then
  desktop-file-validate "$desktop" || fail "desktop-file-validate rejects the menu entry"
  key() { sed -n "s/^$1=//p" "$desktop"; }
  [ "$(key Exec)" = /usr/bin/lexora ] || fail "Exec is '$(key Exec)', want the launcher /usr/bin/lexora"
  [ "$(key Path)" = /usr/lib/lexora ] || fail "Path is '$(key Path)', want /usr/lib/lexora"
  [ "$(key Icon)" = lexora ] || fail "Icon is '$(key Icon)'"
  [ "$(key Categories)" = "Office;Dictionary;Qt;" ] || fail "Categories is '$(key Categories)'"
  [ "$(key 'Name\[zh_CN\]')" = "英语缩略语词典 Lexora" ] || fail "Name[zh_CN] is '$(key 'Name\[zh_CN\]')'"
  [ -n "$(key 'Comment\[zh_CN\]')" ] && [ -n "$(key Comment)" ] || fail "Comment in English and Chinese wanted"
else
  fail "no menu entry ${desktop#"$root"/}"
fi
if [ -f "$metainfo" ]; then
  appstreamcli validate --no-net "$metainfo" || fail "appstreamcli rejects the metainfo"
  grep -q "<launchable type=\"desktop-id\">${desktop##*/}</launchable>" "$metainfo" \
    || fail "the metainfo does not launch ${desktop##*/}"
  grep -q "<release version=\"$version\"" "$metainfo" || fail "the metainfo has no release $version"
else
  fail "no metainfo ${metainfo#"$root"/}"
fi
pass "menu entry and metadata"

# The entry names the prefix installed to, not the one configured: install elsewhere, with a blank.
DESTDIR=$scratch/relocated cmake --install "$build" --prefix "/opt/lexora test" >"$scratch/install.log" 2>&1 \
  || { cat "$scratch/install.log" >&2; fail "cmake --install to another prefix failed"; }
moved="$scratch/relocated/opt/lexora test/share/applications/io.lexora.Lexora.desktop"
if [ -f "$moved" ]; then
  desktop-file-validate "$moved" || fail "desktop-file-validate rejects the relocated entry"
  grep -qx 'Exec="/opt/lexora test/bin/lexora"' "$moved" || fail "relocated Exec: $(grep ^Exec= "$moved")"
  grep -qx 'Path=/opt/lexora test/lib/lexora' "$moved" || fail "relocated Path: $(grep ^Path= "$moved")"
  [ -x "$scratch/relocated/opt/lexora test/lib/lexora/lexora" ] || fail "relocated program missing"
else
  fail "no menu entry after cmake --install --prefix"
fi
pass "install to another prefix"

# --- The launcher, on a stand-in program ----------------------------------------------------------
# The stand-in reports its working directory and arguments; the launcher is reached through a
# symbolic link from yet another folder, as a link in a PATH folder would be.
fake=$scratch/fake
mkdir -p "$fake/bin" "$fake/lib/lexora" "$scratch/links" "$scratch/cwd"
cp "$root/usr/bin/lexora" "$fake/bin/lexora"
cat >"$fake/lib/lexora/lexora" <<'EOF'
#!/bin/sh
pwd -P
for a in "$@"; do printf '[%s]\n' "$a"; done
EOF
chmod +x "$fake/lib/lexora/lexora"
ln -s "$fake/bin/lexora" "$scratch/links/lexora"
got=$(cd "$scratch/cwd" && "$scratch/links/lexora" 'two words' '' '*' '--opt=$HOME' 2>&1)
want=$(printf '%s\n' "$(cd "$fake/lib/lexora" && pwd -P)" '[two words]' '[]' '[*]' '[--opt=$HOME]')
[ "$got" = "$want" ] || fail "launcher: got
$got
want
$want"
rm "$fake/lib/lexora/lexora"
msg=$("$fake/bin/lexora" 2>&1)
status=$?
{ [ $status = 127 ] && grep -q 'lexora/lexora is missing' <<<"$msg"; } \
  || fail "launcher without a program: status $status, '$msg'"
pass "launcher"

# --- The unpacked program on a private desktop ----------------------------------------------------
# Its own runtime folder (the single-instance lock), home and settings, so that nothing else running
# on this machine is seen or touched.
mkdir -p "$scratch/home" "$scratch/runtime" "$scratch/elsewhere"
chmod 700 "$scratch/runtime"
HOME=$scratch/home XDG_RUNTIME_DIR=$scratch/runtime XDG_CONFIG_HOME=$scratch/home/.config \
  "$harness" --tray -- "$here/run-unpacked.sh" "$root" "$scratch/elsewhere" || fail "the unpacked program (see above)"

if [ $failures -gt 0 ]; then
  echo "$failures check(s) failed" >&2
  exit 1
fi
echo "all packaging checks passed"
