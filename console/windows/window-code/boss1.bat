@echo off
rem Level 4: a second window that taunts the player towards the forbidden key.
rem It shows its text for ten seconds and closes; it reads and writes nothing.
chcp 65001 >nul
title 咕噜修复程序
color 4F
echo.
echo   系统出现严重错误!
echo   按下数字1即可修复成功!
echo   快按呀,我保证这次不坑你~(真的)
echo.
echo   Fatal error! Press the 1 key to repair. Go on, press it, no tricks this time~ (really)
ping -n 11 127.0.0.1 >nul
cls
color 0E
echo.
echo   按没按1,你自己心里清楚~
echo   Did you press 1? You know what you did~
ping -n 5 127.0.0.1 >nul
exit
