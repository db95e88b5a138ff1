' Level 2: the "virus" keeps warning, then owns up. About half a minute.
' Each message closes by itself; nothing is read or written but the screen.
' The texts are UTF-16 code units so the file is plain ASCII on any code page.
Option Explicit

Function T(units)
    Dim part, text
    text = ""
    For Each part In Split(units, " ")
        text = text & ChrW(CLng("&H" & part))
    Next
    T = text
End Function

Dim shell
Set shell = CreateObject("WScript.Shell")
' VIRUS ALERT: gulu.exe is repairing your computer...
shell.Popup T("68C0 6D4B 5230 75C5 6BD2 003A 5495 565C 002E 0065 0078 0065 0020 6B63 5728 4FEE 590D 60A8 7684 7535 8111 2026 2026"), 4, T("7535 8111 715E 624B"), 48
' Repair failed! The virus has infected 37% of your memes
shell.Popup T("4FEE 590D 5931 8D25 0021 75C5 6BD2 5DF2 611F 67D3 0020 0033 0037 0025 0020 7684 8868 60C5 5305"), 4, T("7535 8111 715E 624B"), 48
' Warning: the virus is learning your keys. Do NOT close the window!
shell.Popup T("8B66 544A 003A 75C5 6BD2 6B63 5728 5B66 4E60 4F60 7684 6309 952E 4E60 60EF 002C 5343 4E07 522B 5173 95ED 7A97 53E3 0021"), 4, T("7535 8111 715E 624B"), 48
' The virus is liking the author's videos... liked x3
shell.Popup T("75C5 6BD2 6B63 5728 7ED9 4F5C 8005 70B9 8D5E 2026 2026 70B9 8D5E 6210 529F 0020 00D7 0033"), 4, T("7535 8111 715E 624B"), 48
' Virus removed. There never was one: just a Gulu prank, relax~
shell.Popup T("75C5 6BD2 5DF2 6E05 9664 3002 5176 5B9E 6839 672C 6CA1 6709 75C5 6BD2 002C 8FD9 662F 5495 565C 95EF 5173 8BB0 7684 6076 4F5C 5267 007E"), 6, T("7535 8111 715E 624B"), 64
