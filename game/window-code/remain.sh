#!/bin/sh
# Level 2: the "virus" keeps warning, then owns up. About half a minute.
[ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ] || exit 0
here=${0%/*}
[ "$here" != "$0" ] || here=.
. "$here/desktop.sh"

notice "电脑煞手" "检测到病毒:咕噜.exe 正在修复您的电脑……" 4 \
    "VIRUS ALERT: gulu.exe is repairing your computer..."
sleep 4
notice "电脑煞手" "修复失败!病毒已感染 37% 的表情包" 4 \
    "Repair failed! The virus has infected 37% of your memes"
sleep 4
notice "电脑煞手" "警告:病毒正在学习你的按键习惯,千万别关闭窗口!" 4 \
    "Warning: the virus is learning your keys. Do NOT close the window!"
sleep 4
notice "电脑煞手" "病毒正在给作者点赞……点赞成功 ×3" 4 \
    "The virus is liking the author's videos... liked x3"
sleep 4
notice "电脑煞手" "病毒已清除。其实根本没有病毒,这是咕噜闯关记的恶作剧~" 6 \
    "Virus removed. There never was one: just a Gulu prank, relax~"
