#!/bin/sh
# The Debian package as a player gets it: unpacked into a scratch root, the
# installed gulu runs from there and finds the game folder installed with it;
# the man page, desktop entry and icon are where the desktop looks; lintian
# finds no errors.
#   tests/package_test.sh dist/gulu_VERSION-1_ARCH.deb
set -u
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
check "gulu --version in the GNU form" same "$("$gulu" --version)" "$(printf 'gulu %s\n版本号:v%s' "$upstream" "$upstream")"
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
if command -v lintian >/dev/null; then
    check "lintian finds no errors" sh -c '
        lintian --fail-on error "$1" > "$2/lintian.txt" 2>&1; status=$?
        cat "$2/lintian.txt"; exit $status' - "$deb" "$root"
else
    echo "lintian is not installed: the package was not linted"
fi
echo "package: $passed passed, $failed failed"
[ "$failed" -eq 0 ]
