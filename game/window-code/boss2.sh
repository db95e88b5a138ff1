#!/bin/sh
# Level 8: the boss announces itself while the arena gets ready (the level waits 6 s).
[ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ] || exit 0
here=${0%/*}
[ "$here" != "$0" ] || here=.
. "$here/desktop.sh"

window error "终极PK战" "⚠ BOSS 来袭 ⚠
怪兽已进入竞技场!  怪兽血量:10
A:向左  D:向右  W:发射  S:别按,有坑
祝你好运,勇士!" 6 \
    "BOSS INCOMING! Monster health: 10. A left, D right, W fire, S: don't. Good luck!"
