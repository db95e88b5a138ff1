#!/bin/sh
# Draws the page's icons (committed; run again only to change them): 咕 in the
# title's red on the console's black, the glyph inside the middle 60% so a
# phone's round or squircle mask never cuts it. Needs ImageMagick and
# fonts-noto-cjk.
set -eu
cd "$(dirname "$0")"
FONT=$(fc-match -f '%{file}' 'Noto Sans CJK SC:style=Bold')
draw() {  # size file
    convert -size "$1x$1" xc:'#0c0c0c' -font "$FONT" -fill '#e74856' -gravity center \
        -pointsize "$(($1 * 58 / 100))" -annotate +0+0 '咕' -strip "$2"
}
draw 512 icon-512.png
draw 192 icon-192.png
draw 180 apple-touch-icon.png
draw 48 favicon-48.png
draw 32 favicon-32.png
draw 16 favicon-16.png
convert favicon-16.png favicon-32.png favicon-48.png favicon.ico
rm favicon-16.png favicon-32.png favicon-48.png
