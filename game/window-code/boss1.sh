#!/bin/sh
# Level 4: a second window that taunts the player towards the forbidden key.
[ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ] || exit 0
here=${0%/*}
[ "$here" != "$0" ] || here=.
. "$here/desktop.sh"

window warning "咕噜修复程序" "系统出现严重错误!
按下数字1即可修复成功!
快按呀,我保证这次不坑你~(真的)" 10 \
    "Fatal error! Press the 1 key to repair. Go on, press it, no tricks this time~ (really)"
notice "咕噜修复程序" "按没按1,你自己心里清楚~" 4 \
    "Did you press 1? You know what you did~"
