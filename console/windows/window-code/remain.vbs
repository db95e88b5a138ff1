' Level 2: the "virus" keeps warning, then owns up. About half a minute.
' Each message closes by itself; nothing is written, and nothing read but
' remain.txt beside this script. It holds the Chinese texts as UTF-16, which
' the file object reads the same on every Windows (and wine) whatever the
' code page: no character codes are spelt out here, no ChrW needed.
' remain.txt: a line about the file, the boxes' title, then one message a
' line; the last one owns up.
Option Explicit

Dim files, shell, texts, title, message
Set files = CreateObject("Scripting.FileSystemObject")
Set shell = CreateObject("WScript.Shell")
Set texts = files.OpenTextFile(files.BuildPath(files.GetParentFolderName(WScript.ScriptFullName), "remain.txt"), 1, False, -1)
texts.ReadLine
title = texts.ReadLine
Do Until texts.AtEndOfStream
    message = texts.ReadLine
    If texts.AtEndOfStream Then
        shell.Popup message, 6, title, 64
    Else
        shell.Popup message, 4, title, 48
    End If
Loop
texts.Close
