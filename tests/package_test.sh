#!/bin/sh
# The Debian package as a player gets it: unpacked into a scratch root, the
# installed gulu runs from there and finds the game folder installed with it;
# the man page, desktop entry, icon and software-centre entry are where the
# desktop looks; the licence is stated; the binary is hardened; a second build
# gives the same bytes; lintian --pedantic finds nothing it is not told about.
#   tests/package_test.sh dist/gulu_VERSION-1_ARCH.deb
set -u
checkout=$(cd "$(dirname "$0")/.." && pwd)
deb=$(realpath "$1")
version=$(dpkg-deb -f "$deb" Version)
upstream=${version%-*}
root=$(mktemp -d)
trap 'rm -rf "$root"' EXIT
passed=0
failed=0
check() {  # check WHAT COMMAND...
    what=$1
    shift
    if "$@" >"$root/.out" 2>&1; then
        passed=$((passed + 1))
    else
        failed=$((failed + 1))
        echo "FAILED: $what"
        sed 's/^/    /' "$root/.out"
    fi
}
same() { [ "$1" = "$2" ] || { printf 'expected: %s\n     got: %s\n' "$2" "$1"; return 1; }; }

dpkg-deb -x "$deb" "$root/fs" || { echo "FAILED: dpkg-deb -x $deb"; exit 1; }
gulu="$root/fs/usr/games/gulu"
folder="$root/fs/usr/share/games/gulu"

check "the control fields" sh -c '
    [ "$(dpkg-deb -f "$1" Package Architecture Section)" = "$(printf "Package: gulu\nArchitecture: %s\nSection: games" "$(dpkg --print-architecture)")" ] &&
    dpkg-deb -f "$1" Depends | grep -q "libc6 (>=" && dpkg-deb -f "$1" Depends | grep -q "libstdc++6 (>="' - "$deb"
check "gulu --version in the GNU form, naming the licence" sh -c '
    out=$("$1" --version) || exit 1
    [ "$(printf "%s\n" "$out" | head -n 2)" = "$(printf "gulu %s\n版本号:v%s" "$2" "$2")" ] &&
    printf "%s\n" "$out" | grep -qx "Copyright (C) [0-9]* The 咕噜闯关记 developers" &&
    printf "%s\n" "$out" | grep -q "License: MIT" || { printf "%s\n" "$out"; exit 1; }' - "$gulu" "$upstream"
# DEP-5 names the MIT licence "Expat".
check "the copyright file: DEP-5, every file Expat (MIT), the licence text as in LICENSE" sh -c '
    copyright=$1/usr/share/doc/gulu/copyright
    head -n 1 "$copyright" | grep -qx "Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/" &&
    grep -A2 -x "Files: \*" "$copyright" | grep -qx "License: Expat" &&
    [ "$(awk "text; prev == \"\" && /^License: Expat\$/ { text = 1 } { prev = \$0 }" "$copyright" |
         sed -e "s/^ \.\$//" -e "s/^ //")" = \
      "$(sed -n "/^Permission/,\$p" "$2/LICENSE")" ]' - "$root/fs" "$checkout"
check "the software-centre entry validates and names the licence and the warnings" sh -c '
    set -- "$1"/usr/share/metainfo/*.metainfo.xml
    [ $# -eq 1 ] && appstreamcli validate --pedantic --no-net "$1" &&
    grep -q "<project_license>MIT</project_license>" "$1" && grep -q "<content_rating" "$1" &&
    grep -q "fake virus" "$1" && grep -q "mouse pointer" "$1" && grep -q "flashes" "$1" &&
    grep -q "<launchable type=\"desktop-id\">gulu.desktop</launchable>" "$1"' - "$root/fs"
# Control-flow protection is left out: the toolchain's own start files carry
# no CET marking, so no program it links can have it.
check "the binary is hardened" hardening-check --nocfprotection "$gulu"
check "the installed gulu uses the installed game folder" \
    same "$("$gulu" --help | sed -n 's/^游戏目录 \/ game folder: //p')" "$folder"
check "the game folder: the page and the launched scripts" sh -c '
    test -f "$1/https.html" && for s in remain boss1 boss2; do test -x "$1/window-code/$s.sh" || exit 1; done' - "$folder"
check "the desktop entry" desktop-file-validate "$root/fs/usr/share/applications/gulu.desktop"
check "the desktop entry starts the game in its data folder" \
    grep -qx 'Exec=gulu --desktop' "$root/fs/usr/share/applications/gulu.desktop"
check "the icon the entry names" test -s "$root/fs/usr/share/icons/hicolor/scalable/apps/gulu.svg"
check "the man page renders without warnings" sh -c '
    out=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -l "$1" 2>&1 >/dev/null) && [ -z "$out" ] || { echo "$out"; exit 1; }
    LC_ALL=C.UTF-8 MANWIDTH=80 man -l "$1" 2>/dev/null | grep -q "PHOTOSENSITIVITY WARNING"' - \
    "$root/fs/usr/share/man/man6/gulu.6.gz"
check "the man page's TERMINALS names every key source the binary knows" sh -c '
    LC_ALL=C.UTF-8 MANWIDTH=200 man -l "$1" 2>/dev/null | sed -n "/^TERMINALS/,/^[A-Z]/p" > "$2/terminals.txt"
    for source in "kitty keyboard protocol" "win32-input-mode" "X display" "Estimated"; do
        grep -q "$source" "$2/terminals.txt" || { echo "no \"$source\""; exit 1; }
    done' - "$root/fs/usr/share/man/man6/gulu.6.gz" "$root"
check "lintian --pedantic finds no tag that is not overridden with its reason" sh -c '
    lintian --pedantic --display-info --fail-on error,warning,info,pedantic "$1" > "$2/lintian.txt" 2>&1
    status=$?; cat "$2/lintian.txt"; exit $status' - "$deb" "$root"
# A second build from scratch at another time, of the checkout seen through a
# folder whose name has a space and Chinese, into another such folder: the
# same bytes.
check "a second build from folders named with spaces and Chinese gives the same package, byte for byte" sh -c '
    ln -s "$1" "$2/检出 副本" && "$2/检出 副本/tools/make-deb" "$2/再次 构建" "$2/again.deb" > "$2/again.log" 2>&1 ||
        { tail -n 20 "$2/again.log"; exit 1; }
    cmp "$3" "$2/again.deb"' \
    - "$checkout" "$root" "$deb"
# hardening-check cannot see stack-clash protection, nor control-flow protection
# that the start files' missing marking drops: the compile commands show them.
check "the package is compiled with every hardening flag of the plain build" sh -c '
    cmake -S "$1" -B "$2/plain" -DBUILD_TESTING=OFF > "$2/plain.log" 2>&1 || { tail -n 20 "$2/plain.log"; exit 1; }
    python3 - "$2/plain/compile_commands.json" "$2/再次 构建/compile_commands.json" <<"PY"
import json, re, shlex, sys
def hardening(path):
    for entry in json.load(open(path)):
        if entry["file"].endswith("shell/entry.cpp"):
            words = shlex.split(entry["command"])
            return {w for w in words if re.match(r"-fstack-|-fcf-|-D_FORTIFY_SOURCE|-fPIE|-fpie", w)}
    sys.exit(path + ": no shell/entry.cpp")
plain, package = hardening(sys.argv[1]), hardening(sys.argv[2])
print("plain build:", " ".join(sorted(plain)))
print("package:    ", " ".join(sorted(package)))
sys.exit(1 if plain - package else 0)
PY' - "$checkout" "$root"
echo "package: $passed passed, $failed failed"
[ "$failed" -eq 0 ]
