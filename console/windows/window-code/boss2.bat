@echo off
rem Level 8: the boss announces itself while the arena gets ready (the level waits 6 s).
rem It shows its text for six seconds and closes; it reads and writes nothing.
chcp 65001 >nul
title 终极PK战
color 4F
echo.
echo   BOSS 来袭
echo   怪兽已进入竞技场!  怪兽血量:10
echo   A:向左  D:向右  W:发射  S:别按,有坑
echo   祝你好运,勇士!
echo.
echo   BOSS INCOMING! Monster health: 10. A left, D right, W fire, S: don't. Good luck!
ping -n 7 127.0.0.1 >nul
exit
