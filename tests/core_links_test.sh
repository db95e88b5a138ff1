#!/bin/sh
# Links point down: no object of the portable core needs a symbol that the
# game or a platform defines. Usage: core_links_test.sh NM CORE_LIB GAME_LIB
set -eu
nm=$1 core=$2 game=$3
[ -s "$core" ] && [ -s "$game" ] || { echo "missing library: $core or $game" >&2; exit 1; }
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
"$nm" -P -u "$core" | awk 'NF >= 2 { print $1 }' | sort -u > "$scratch/needed"
"$nm" -P --defined-only "$game" | awk 'NF >= 2 && $2 ~ /^[A-Z]$/ { print $1 }' | sort -u > "$scratch/game"
[ -s "$scratch/game" ] || { echo "no symbols read from $game" >&2; exit 1; }
comm -12 "$scratch/needed" "$scratch/game" > "$scratch/upward"
if [ -s "$scratch/upward" ]; then
    echo "the core needs symbols the game or a platform defines:"
    c++filt < "$scratch/upward"
    exit 1
fi
echo "core: $(wc -l < "$scratch/needed") undefined symbols, none from the game or a platform"
