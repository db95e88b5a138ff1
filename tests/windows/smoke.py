#!/usr/bin/env python3
"""The real gulu.exe under wine, in a wine console window on a private X
server, driven with xdotool as a player would. The exe is the one players
get: the zip is made as `make windows` makes it and unpacked into a folder
whose path has Chinese characters, spaces and an accented letter, and the
game is started there, as a double-click would.

First the backend's own tests, which need a real console, run in one. Then
three games:
- the agreement box closed with Enter, the load code, difficulty 3, the menu
  moved with D, the official page opened, level 5 cleared with a 1 s hold of
  D, level 2 and its script, the exit entry and its save in that folder;
- level 4: its script in a console window of its own, the game's window
  untouched (cells, colours, title); Ctrl+C ends the game;
- level 8 with S held: its script.
A last game is ended with Ctrl+C.
The launches are read from wine's own trace of process creation. The
console starts at 80x25 and the game asks for 84x25; a fourth game, in a
console that cannot grow that far (a big font), shows the size notice.
What the window shows is read through console_peek.exe; screenshots are kept
in the work folder.

Usage: smoke.py BUILD_DIR [WORK_DIR]
Exit status 0 when every step passed (or, with a SKIPPED line, when wine
cannot start here at all), 1 otherwise."""

import glob
import os
import re
import shutil
import subprocess
import sys
import tempfile
import threading
import time
import zipfile

BUILD = os.path.abspath(sys.argv[1])
WORK = os.path.abspath(sys.argv[2]) if len(sys.argv) > 2 else tempfile.mkdtemp(prefix="gulu-smoke-")
SOURCE = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
# A Chinese player's download folder: Chinese characters, spaces, an accent.
PLAYER_FOLDER = os.path.join(WORK, "下载 游戏", "Café 张三")
EXE = None  # gulu.exe as unpacked from the zip, set by unpack_zip()
PEEK = os.path.join(BUILD, "tests", "windows", "console_peek.exe")
PREFIX = os.path.join(BUILD, "wineprefix")
WINE = shutil.which("wine64") or shutil.which("wine") or "wine"

# The console: the old default of 80x25 cells in a 300-line buffer (the game
# asks for 84x25), a monospaced CJK font; dialogs in a CJK font too. The
# page opens through wine's browser launcher (the prefix, made without
# mshtml, has no .html type of its own), which starts no browser of this
# machine.
REGISTRY = r"""REGEDIT4

[HKEY_CURRENT_USER\Console]
"FaceName"="WenQuanYi Micro Hei Mono"
"FontSize"=dword:%(font)08x
"ScreenBufferSize"=dword:012c0050
"WindowSize"=dword:00190050

[HKEY_CURRENT_USER\Software\Wine\WineBrowser]
"Browsers"="true"

[HKEY_CLASSES_ROOT\.html]
@="htmlfile"

[HKEY_LOCAL_MACHINE\Software\Microsoft\Windows NT\CurrentVersion\FontSubstitutes]
"MS Shell Dlg"="WenQuanYi Micro Hei"
"MS Shell Dlg 2"="WenQuanYi Micro Hei"
"Tahoma"="WenQuanYi Micro Hei"
"""

failures = []


def log(text):
    print("smoke: " + text, flush=True)


def check(ok, what):
    log(("ok   " if ok else "FAIL ") + what)
    if not ok:
        failures.append(what)
    return ok


def free_display():
    for n in range(91, 140):
        if not os.path.exists("/tmp/.X%d-lock" % n) and not os.path.exists("/tmp/.X11-unix/X%d" % n):
            return n
    raise RuntimeError("no free X display")


def unescape(traced):
    """A string as wine's trace writes it: \\ \" \n and \XXXX for the rest."""
    out, i = [], 0
    while i < len(traced):
        c = traced[i]
        if c == "\\" and i + 1 < len(traced):
            n = traced[i + 1]
            if re.match(r"[0-9a-fA-F]{4}", traced[i + 1:i + 5]):
                out.append(chr(int(traced[i + 1:i + 5], 16)))
                i += 5
                continue
            out.append({"n": "\n", "r": "\r", "t": "\t"}.get(n, n))
            i += 2
            continue
        out.append(c)
        i += 1
    return "".join(out)


def windows_path(path):
    """The path as the game sees it under wine: on drive Z:."""
    return "Z:" + path.replace("/", "\\")


def unpack_zip():
    """The zip as `make windows` makes it, unpacked into the player's folder."""
    global EXE
    version = re.search(r"project\(gulu VERSION ([0-9.]+)", open(os.path.join(SOURCE, "CMakeLists.txt")).read()).group(1)
    name = "gulu-%s-windows-x86_64" % version
    stage = os.path.join(WORK, "zip")
    shutil.rmtree(stage, ignore_errors=True)
    archive = os.path.join(WORK, name + ".zip")
    if os.path.exists(archive):
        os.remove(archive)
    r = subprocess.run(["cmake", "--install", BUILD, "--prefix", os.path.join(stage, name), "--strip"],
                       capture_output=True, text=True)
    if not check(r.returncode == 0, "the zip's files installed: " + r.stderr.strip()):
        return False
    subprocess.run(["zip", "-qr", archive, name], cwd=stage, check=True)
    shutil.rmtree(PLAYER_FOLDER, ignore_errors=True)
    os.makedirs(PLAYER_FOLDER)
    with zipfile.ZipFile(archive) as z:
        z.extractall(PLAYER_FOLDER)
    EXE = os.path.join(PLAYER_FOLDER, name, "gulu.exe")
    for f in ("gulu.exe", "https.html", "window-code/remain.vbs", "window-code/remain.txt", "window-code/boss1.bat",
              "window-code/boss2.bat"):
        check(os.path.exists(os.path.join(PLAYER_FOLDER, name, f)), "the zip holds " + f)
    page = subprocess.run([sys.executable, os.path.join(SOURCE, "tests", "check_page.py"),
                           os.path.join(PLAYER_FOLDER, name, "https.html"), "windows"], capture_output=True, text=True)
    check(page.returncode == 0, "the zip's official page speaks of gulu.exe and its save: " + page.stdout.strip())
    notices_refer_to_shipped_files(os.path.join(PLAYER_FOLDER, name))
    # Level 2's script spells out no character codes (wine's VBScript has no
    # ChrW): its texts are UTF-16 with a byte-order mark, read on any code page.
    folder = os.path.join(PLAYER_FOLDER, name, "window-code")
    script = "\n".join(line for line in open(os.path.join(folder, "remain.vbs"), "rb").read()
                       .decode("ascii", "replace").lower().splitlines() if not line.lstrip().startswith("'"))
    texts = open(os.path.join(folder, "remain.txt"), "rb").read()
    check(not re.search(r"\b(chrw?|ascw?|unescape)\b", script), "remain.vbs spells out no character codes")
    check(texts[:2] == b"\xff\xfe" and "电脑煞手" in texts[2:].decode("utf-16-le", "replace"),
          "remain.txt holds the texts as UTF-16 with a byte-order mark")
    # No folder of the machine that built it: the game folder is the exe's own.
    strings = subprocess.run(["strings", "-a", EXE], capture_output=True, text=True).stdout.splitlines()
    check(not [l for l in strings if "build" in l], "strings gulu.exe | grep build finds nothing")
    data = open(EXE, "rb").read()
    for folder in (BUILD, SOURCE):
        check(folder.encode() not in data and folder.encode("utf-16-le") not in data,
              "gulu.exe does not name " + folder)
    return True


def notices_refer_to_shipped_files(folder):
    """Every file the notices name is in the zip, and no notice points at a
    path of the machine that built it (a Windows player has none of those)."""
    for notice in ["THIRD-PARTY.txt"] + glob.glob(os.path.join(folder, "third-party", "*.txt")):
        path = os.path.join(folder, notice)
        text = open(path, encoding="utf-8", errors="replace").read()
        name = os.path.relpath(path, folder)
        named = set(re.findall(r"(?<![\w./-])[\w-]+(?:/[\w-]+)*(?:\.[0-9]+)?\.txt\b", text))
        missing = sorted(n for n in named if not os.path.exists(os.path.join(folder, *n.split("/"))))
        check(not missing, "%s names only files of the zip (missing: %s)" % (name, ", ".join(missing)))
        elsewhere = sorted(set(re.findall(r"/usr/share/[\w/.-]+", text)))
        check(not elsewhere, "%s points at no file of the build machine: %s" % (name, ", ".join(elsewhere)))


def chinese_locale():
    """zh_CN.UTF-8 built into the work folder: wine takes the Windows locale
    (code page 936) from it, and needs its UTF-8 to reach file names that are
    not ASCII. None when it cannot be built."""
    folder = os.path.join(WORK, "locale")
    if not os.path.exists(os.path.join(folder, "zh_CN.UTF-8", "LC_CTYPE")):
        os.makedirs(folder, exist_ok=True)
        r = subprocess.run(["localedef", "-i", "zh_CN", "-f", "UTF-8", os.path.join(folder, "zh_CN.UTF-8")],
                           capture_output=True, text=True)
        if not check(r.returncode == 0, "the zh_CN.UTF-8 locale is built " + r.stderr.strip()[-200:]):
            return None
    return folder


class Session:
    def __init__(self, locale_folder):
        # A Chinese system, as most players have: code page 936, where wine's
        # console gives every cell a full-width glyph's room.
        self.env = dict(os.environ, WINEPREFIX=PREFIX, WINEDEBUG="-all", WINEDLLOVERRIDES="mscoree,mshtml=",
                        LANG="zh_CN.UTF-8", LC_ALL="zh_CN.UTF-8", LOCPATH=locale_folder)
        self.xvfb = None
        self.game = None
        self.peek = None
        self.frames = []  # every screen the window showed, in order
        self.about = []  # with its cursor, size, colours and title
        self.seen_at = []  # when each was read
        self.trace = None
        self.trace_path = None
        self.console_window = None
        self.lock = threading.Lock()

    # ---- X ----
    def start_x(self):
        n = free_display()
        self.xvfb = subprocess.Popen(["Xvfb", ":%d" % n, "-screen", "0", "2048x1024x24", "-nolisten", "tcp"],
                                     stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        self.env["DISPLAY"] = ":%d" % n
        for _ in range(100):
            if os.path.exists("/tmp/.X11-unix/X%d" % n):
                r = subprocess.run(["xdpyinfo"], env=self.x_env(), capture_output=True)
                if r.returncode == 0:
                    return
            time.sleep(0.1)
        raise RuntimeError("Xvfb did not start")

    def x_env(self):
        """The X tools keep this machine's own locale (the Chinese one may not be installed here)."""
        env = dict(self.env)
        for name in ("LANG", "LC_ALL", "LOCPATH"):
            if name in os.environ:
                env[name] = os.environ[name]
            else:
                env.pop(name, None)
        return env

    def xdo(self, *args):
        r = subprocess.run(["xdotool", *args], env=self.x_env(), capture_output=True, text=True)
        return r.stdout.split()

    def windows(self):
        """Every named window as (id, title) (the UTF-8 title: wine cannot
        put Chinese into the legacy one under every locale)."""
        r = subprocess.run(["xwininfo", "-root", "-tree"], env=self.x_env(), capture_output=True)
        found = []
        for line in r.stdout.decode("utf-8", "replace").splitlines():
            parts = line.strip().split(" ", 1)
            if len(parts) == 2 and parts[0].startswith("0x") and parts[1].startswith('"'):
                found.append((parts[0], parts[1][1:parts[1].find('":')] if '":' in parts[1] else ""))
        return found

    def window(self, name):
        """The first window whose title contains `name`."""
        for window, title in self.windows():
            if name in title:
                return window
        return None

    def wait_windows_gone(self, before, timeout):
        """True once no named window is left but those in `before`."""
        deadline = time.time() + timeout
        while time.time() < deadline:
            if not set(self.windows()) - before:
                return True
            time.sleep(0.5)
        return False

    def shot(self, name):
        path = os.path.join(WORK, name)
        subprocess.run(["import", "-window", "root", path], env=self.x_env(), capture_output=True)
        log("screenshot " + path)

    # ---- wine ----
    def prepare_prefix(self, font_height=16):
        if not os.path.exists(os.path.join(PREFIX, "system.reg")):
            log("creating the wine prefix (once)")
            subprocess.run([WINE, "wineboot", "-i"], env=self.env, capture_output=True, timeout=600)
        reg = os.path.join(WORK, "console.reg")
        with open(reg, "w") as f:
            f.write(REGISTRY % {"font": font_height << 16})
        subprocess.run([WINE, "regedit", "/S", reg], env=self.env, capture_output=True, timeout=300)

    def start_game(self, name, debug_log=None):
        """gulu.exe from the player's folder, started there; wine's trace of
        the processes it starts goes to NAME-trace.txt, the game's debug log
        to NAME-debug.log unless another is named."""
        with self.lock:
            self.frames, self.about, self.seen_at = [], [], []
        self.console_window = None
        self.trace_path = os.path.join(WORK, name + "-trace.txt")
        self.trace = open(self.trace_path, "wb")
        self.debug_log = debug_log or os.path.join(WORK, name + "-debug.log")
        if os.path.exists(self.debug_log):
            os.remove(self.debug_log)
        env = dict(self.env, WINEDEBUG="-all,+process", GULU_DEBUG=windows_path(self.debug_log))
        self.game = subprocess.Popen(["wineconsole", EXE], env=env, cwd=os.path.dirname(EXE),
                                     stdout=subprocess.DEVNULL, stderr=self.trace)
        self.peek = subprocess.Popen([WINE, PEEK], env=self.env, cwd=WORK, stdout=subprocess.PIPE,
                                     stderr=subprocess.DEVNULL)
        threading.Thread(target=self.read_frames, daemon=True).start()

    def read_frames(self):
        """Each frame: the rows' text, then the lines about the window (cursor,
        size, colours, title), kept apart so a title never matches a text."""
        lines = []
        for raw in self.peek.stdout:
            line = raw.decode("utf-8", "replace").rstrip("\r\n")
            if line == "\f":
                rows = lines[:-4]
                about = dict(l.split(" ", 1) if " " in l else (l, "") for l in lines[-4:])
                with self.lock:
                    self.frames.append("\n".join(rows))
                    self.about.append(about)
                    self.seen_at.append(time.time())
                lines = []
            else:
                lines.append(line)

    def launched(self):
        """Each process the game's processes tried to start, as wine's trace
        writes it: the command line (decoded), and whether the process was
        started (a trace line of the same thread says so before its next try)."""
        self.trace.flush()
        with open(self.trace_path, "rb") as f:
            text = f.read().decode("utf-8", "replace")
        tries = []
        pending = {}  # thread -> index of its last try
        for line in text.splitlines():
            asked = re.match(r'([0-9a-f]+):trace:process:CreateProcessInternalW app .*? cmdline L"((?:[^"\\]|\\.)*)"',
                             line)
            started = re.match(r"([0-9a-f]+):trace:process:CreateProcessInternalW started process pid", line)
            if asked:
                pending[asked.group(1)] = len(tries)
                tries.append([unescape(asked.group(2)), False])
            elif started and started.group(1) in pending:
                tries[pending.pop(started.group(1))][1] = True
        return tries

    def wait_for_launch(self, name, timeout):
        """The command line that opens NAME and whether its process started,
        once one started (or the last try when none did)."""
        deadline = time.time() + timeout
        seen = None
        while time.time() < deadline:
            for line, started in self.launched():
                if name in line:
                    seen = (line, started)
                    if started:
                        return seen
            time.sleep(0.2)
        return seen

    def logged(self, text, timeout):
        """Whether the game's debug log holds this line within the time."""
        deadline = time.time() + timeout
        while time.time() < deadline:
            if os.path.exists(self.debug_log):
                with open(self.debug_log, "rb") as f:
                    if text in f.read().decode("ascii", "replace"):
                        return True
            time.sleep(0.2)
        return False

    def mark(self):
        with self.lock:
            return len(self.frames)

    def screen(self):
        with self.lock:
            return self.frames[-1] if self.frames else ""

    def wait_for(self, text, timeout, since=0, joined=False):
        """True once `text` was on the window in a frame since the mark
        (`joined`: in its rows run together, for text that wraps)."""
        deadline = time.time() + timeout
        while time.time() < deadline:
            with self.lock:
                if any(text in (f.replace("\n", "") if joined else f) for f in self.frames[since:]):
                    return True
            time.sleep(0.05)
        return False

    def first_seen(self, text, since):
        """When `text` first showed in a frame since the mark, or None."""
        with self.lock:
            for f, at in zip(self.frames[since:], self.seen_at[since:]):
                if text in f:
                    return at
        return None

    def shows_now(self, text):
        return text in self.screen()

    def focus_console(self):
        """The game's console window, as first found: a script's console
        opened later may carry the same name."""
        if not self.console_window:
            self.console_window = self.window("gulu.exe")
        if self.console_window:
            self.xdo("windowfocus", self.console_window)
            time.sleep(0.3)

    def type_line(self, text):
        self.focus_console()
        self.xdo("type", "--delay", "120", text)
        time.sleep(0.3)
        self.xdo("key", "Return")

    def tap(self, key, ms):
        self.xdo("keydown", key)
        time.sleep(ms / 1000)
        self.xdo("keyup", key)

    def menu_to(self, box_text, attempts=80):
        """Taps D, each time shorter than one menu frame, until the box shows."""
        self.focus_console()
        moves = 0
        for _ in range(attempts):
            if self.shows_now(box_text):
                return moves
            before = self.screen()
            self.tap("d", 30)
            time.sleep(0.5)
            if self.screen() != before:
                moves += 1
        return -1

    def game_ended(self, timeout):
        """True once gulu.exe ended: console_peek ends with it."""
        try:
            self.peek.wait(timeout=timeout)
            return True
        except subprocess.TimeoutExpired:
            return False

    def end_game(self):
        """Whatever is left of this game goes, so the next one is the only gulu.exe."""
        if self.peek and self.peek.poll() is None:
            subprocess.run(["wineserver", "-k"], env=self.env, capture_output=True)
        for p in (self.peek, self.game):
            if p and p.poll() is None:
                p.terminate()
            if p:
                try:
                    p.wait(timeout=30)
                except subprocess.TimeoutExpired:
                    p.kill()
        if self.trace:
            self.trace.close()
            self.trace = None

    def stop(self):
        self.end_game()
        subprocess.run(["wineserver", "-k"], env=self.env, capture_output=True)
        if self.xvfb:
            self.xvfb.terminate()
            self.xvfb.wait()


def backend_tests(s):
    """The backend's own tests need a real console: run them in a wine console window."""
    tests = os.path.join(BUILD, "tests", "windows", "gulu_tests.exe")
    report = os.path.join(WORK, "backend-tests.xml")
    if os.path.exists(report):
        os.remove(report)
    windows_report = subprocess.run(["winepath", "-w", report], env=s.env, capture_output=True,
                                    text=True).stdout.strip()
    subprocess.run(["wineconsole", tests, "--gtest_filter=WindowsBackend*", "--gtest_output=xml:" + windows_report],
                   env=s.env, cwd=WORK, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=300)
    if not check(os.path.exists(report), "the backend tests ran in a wine console"):
        return
    import xml.etree.ElementTree as ET
    root = ET.parse(report).getroot()
    for case in root.iter("testcase"):
        bad = [c.get("message", "") for c in case if c.tag in ("failure", "skipped")]
        check(not bad, "backend test %s %s" % (case.get("name"), "; ".join(bad)))
    check(int(root.get("tests", "0")) > 0, "backend tests found")
    for prop in root.iter("property"):
        log("figure: %s = %s" % (prop.get("name"), prop.get("value")))


def wait_for_window(s, title, timeout):
    deadline = time.time() + timeout
    while time.time() < deadline:
        w = s.window(title)
        if w:
            return w
        time.sleep(0.1)
    return None


def count_boxes(s, title, count, timeout):
    """How many windows of this title showed, one after another, up to the
    time the count-th one has gone (or the time runs out). Told apart by
    their ids: the next box may open before a look sees the last one gone."""
    seen = []
    deadline = time.time() + timeout
    while time.time() < deadline:
        now = s.window(title)
        if now is not None and now not in seen:
            seen.append(now)
        if now is None and len(seen) >= count:
            break
        time.sleep(0.1)
    return len(seen)


def close_box(s, title, shot=None):
    """Waits for the message box with this title and closes it with Enter."""
    box = wait_for_window(s, title, 30)
    if not check(box is not None, "the box %s is a real message box" % title):
        return False
    time.sleep(1.5)
    if shot:
        s.shot(shot)
    s.xdo("windowfocus", box)
    time.sleep(0.5)
    s.xdo("key", "Return")
    gone = False
    for _ in range(100):
        if s.window(title) != box:
            gone = True
            break
        time.sleep(0.1)
    return check(gone, "Enter closes the box " + title)


def start_to_menu(s, name, started=False):
    """A game from the agreement to the main menu: the box, aaafaaa, difficulty 3."""
    if not started:
        s.start_game(name)
    if not check(s.wait_for("用户协议", 120), name + ": the agreement screen"):
        return False
    check(s.wait_for("游戏将在1秒后开始", 30), "the agreement counts down")
    if not close_box(s, "用户协议确认", "1-agreement-box.png" if name == "game" else None):
        return False
    if not check(s.wait_for("请输入您的读档码", 30), "the load page"):
        return False
    s.type_line("aaafaaa")
    check(s.wait_for("读档成功!", 30), "the load code aaafaaa is taken")
    if not check(s.wait_for("3.困难模式", 30), "the difficulty question"):
        return False
    s.type_line("3")
    return check(s.wait_for("第一章节", 30), "the menu")


def open_level(s, number):
    """From the menu's chapter 1 box: the list, the level, yes to the order question."""
    mark = s.mark()
    s.tap("a", 200)
    if not check(s.wait_for("请选择关卡进行游玩", 30, mark), "A opens chapter 1"):
        return False
    s.type_line(str(number))
    if not check(s.wait_for("是否继续闯关", 30, mark), "level %d asks to go on out of order" % number):
        return False
    s.type_line("1")
    return True


def as_logged(text):
    """A path as the debug log writes it: non-ASCII bytes escaped."""
    return "".join(chr(b) if 0x20 <= b < 0x7F and b != 0x5C else "\\\\" if b == 0x5C else "\\x%02x" % b
                   for b in text.encode("utf-8"))


def check_launch(s, file, timeout=30):
    """The file of the player's folder was opened, by its full path, and its
    program really started: wine started the process, and the game's own log
    says the launch succeeded (a trace line of the try alone is no proof)."""
    expected = windows_path(os.path.join(os.path.dirname(EXE), *file.split("/")))
    seen = s.wait_for_launch(os.path.basename(file), timeout)
    check(seen is not None and expected in seen[0] and seen[1],
          "%s opened from the player's folder and its process started: %s" %
          (file, ("%s (%s)" % (seen[0], "started" if seen[1] else "not started")) if seen else "no launch seen"))
    check(s.logged("launch " + as_logged(expected) + ": started", timeout),
          "the game's log says the launch of %s succeeded" % file)


def end_with_ctrl_c(s, what):
    s.focus_console()
    s.xdo("key", "ctrl+c")
    check(s.game_ended(60), "Ctrl+C ends the game " + what)
    s.end_game()


def play(s):
    # --version through wine, on a pipe.
    v = subprocess.run([WINE, EXE, "--version"], env=s.env, capture_output=True, timeout=300)
    check("版本号:v2.7.5" in v.stdout.decode("utf-8", "replace"), "gulu.exe --version prints 版本号:v2.7.5")
    # /? is how Windows programs are asked for help.
    h = subprocess.run([WINE, EXE, "/?"], env=s.env, capture_output=True, timeout=300)
    check(h.returncode == 0 and "Usage: gulu" in h.stdout.decode("utf-8", "replace") and b"gulu:" not in h.stderr,
          "gulu.exe /? prints the help and exits 0 (status %d, %r)" % (h.returncode, h.stderr[-200:]))

    if not start_to_menu(s, "game"):
        return
    with s.lock:
        size = s.about[-1].get("size")
    check(size == "84 25", "the game asked the 80x25 console for 84x25, got %s" % size)
    s.shot("2-menu.png")
    check(s.menu_to("第二章节") > 0, "D moves the menu to chapter 2")
    s.shot("3-menu-moved.png")
    check(s.menu_to("进入官网") > 0, "D moves the menu to the official page")
    s.tap("a", 200)
    check_launch(s, "https.html")
    check(s.menu_to("第一章节") > 0, "D goes round to chapter 1")

    # Chapter 1, level 5 (locked for a new player: go on anyway).
    if not open_level(s, 5):
        return
    if not check(s.wait_for("门", 60), "the track of level 5"):
        return
    time.sleep(0.5)
    s.shot("4-level5.png")
    s.focus_console()
    # Keys 1 and 9 take the traps away; then D held for one second.
    s.tap("1", 300)
    s.tap("9", 300)
    time.sleep(0.3)
    mark = s.mark()
    pressed = time.time()
    s.tap("d", 1000)
    released = time.time()
    check(s.wait_for("999感冒灵", 10, mark), "a 1 s hold of D takes the player to the door")
    door = s.first_seen("999感冒灵", mark)
    if door is not None:
        # The door is 10 cells away; the time includes reading the window (20 ms
        # a look) and starting xdotool, so the pace is a lower bound.
        taken = max(door - pressed, 0.001)
        log("the door was reached %.0f ms after D went down: at least %.0f cells per second"
            % (taken * 1000, 10 / taken))
        check(door <= released + 0.5, "the door is reached while D is held")
    s.shot("5-level5-done.png")
    if not check(s.wait_for("第一章节", 60, mark), "back at the menu"):
        return
    time.sleep(0.5)

    # Level 2: the alarm box, then its script.
    if not open_level(s, 2):
        return
    if not close_box(s, "电脑煞手", "6-level2-box.png"):
        return
    check_launch(s, "window-code/remain.vbs")
    # The game's own box is closed: boxes of that title now are the script's,
    # which take the keyboard; the level waits for its number meanwhile.
    # The script runs about half a minute. Whether wine closes every box by its
    # time-out is wine's; that the script's own texts come up at all is ours
    # (before, wine's missing ChrW showed nothing). The count is a figure.
    shown = count_boxes(s, "电脑煞手", 5, 60)
    log("figure: remain_vbs_boxes_seen = %d of 5" % shown)
    check(shown >= 1, "remain.vbs shows its pop-ups (%d of 5 seen)" % shown)
    s.type_line("1")
    mark = s.mark()
    if not check(s.wait_for("第一章节", 60, mark), "level 2 ends at the menu"):
        return

    # The exit entry saves in the player's folder and ends the game.
    check(s.menu_to("退出游戏") > 0, "D moves the menu to the exit entry")
    mark = s.mark()
    s.tap("a", 200)
    check(s.wait_for("这就是游戏的全部了", 20, mark), "the exit entry's farewell")
    check(s.wait_for("工作室人员", 20, mark), "the credits")
    time.sleep(3)
    s.shot("7-credits.png")
    check(s.game_ended(120), "the game ends after the credits")
    s.end_game()
    folder = os.path.dirname(EXE)
    save = os.path.join(folder, "userdata.tmp")
    data = open(save, "rb").read() if os.path.exists(save) else b"<none>"
    check(data == b"cbafaaa", "userdata.tmp in the player's folder holds cbafaaa (200 coins, level 5's "
          "achievement), got %r" % data)
    leftovers = [n for n in os.listdir(folder) if n.startswith("userdata.tmp.")]
    check(not leftovers, "no temporary file is left beside the save")


def untouched_by_script(s, mark, title, script_text):
    """The game's window since the mark never showed the script's text and
    kept its title; its frames."""
    with s.lock:
        frames = list(zip(s.frames[mark:], s.about[mark:]))
    check(frames and not any(script_text in text for text, _ in frames),
          "the script's text never shows in the game's window")
    check(all(about.get("title") == title for _, about in frames),
          "the game's window keeps its title %r: %s" % (title, sorted({a.get("title") for _, a in frames})))
    return frames


def level4_prank(s):
    """Level 4's script runs in a console window of its own: the game's
    window keeps its cells, colours and title."""
    if not start_to_menu(s, "level4"):
        return
    mark = s.mark()
    if not open_level(s, 4):
        return
    if not check(s.wait_for("3.困难模式", 60, mark), "level 4's fake restart"):
        return
    with s.lock:
        title = s.about[-1].get("title")
    s.type_line("3")
    if not check(s.wait_for("按下数字1即可修复成功", 60), "level 4 invites the 1 key"):
        return
    # From the frame on show now: the window only changes when the game draws.
    mark = s.mark() - 1
    before = set(s.windows())
    check_launch(s, "window-code/boss1.bat")
    # The script recolours, clears and retitles its window at once; the
    # level's watch of the 1 key goes on for 10 s meanwhile.
    time.sleep(3)
    s.shot("8-level4-prank.png")
    frames = untouched_by_script(s, mark, title, "Fatal error")
    watch = [about for text, about in frames if "按下数字1即可修复成功" in text]
    check(watch and all(about.get("colours") == "07" for about in watch),
          "the game's window keeps its colours: %s" % sorted({a.get("colours") for a in watch}))
    check(s.wait_windows_gone(before, 120), "the script's window closes by itself")
    s.end_game()


def level8_prank(s):
    """S held as level 8's corridor begins skips it: the script starts. The
    game keeps a debug log, in the player's folder too."""
    debug_log = os.path.join(PLAYER_FOLDER, "调试 日志.log")
    if os.path.exists(debug_log):
        os.remove(debug_log)
    s.start_game("level8", debug_log)
    if not start_to_menu(s, "level8", started=True) or not open_level(s, 8):
        return
    if not check(s.wait_for("你居然闯入了第二个boss关", 60), "level 8 begins"):
        return
    with s.lock:
        title = s.about[-1].get("title")
    mark = s.mark() - 1
    s.focus_console()
    s.xdo("keydown", "s")
    check_launch(s, "window-code/boss2.bat", 60)
    s.xdo("keyup", "s")
    # The level waits 6 s on an empty window while the script shows itself.
    time.sleep(3)
    untouched_by_script(s, mark, title, "BOSS INCOMING")
    s.end_game()
    text = open(debug_log, "rb").read().decode("ascii", "replace") if os.path.exists(debug_log) else ""
    escaped = as_logged(windows_path(os.path.join(os.path.dirname(EXE), "window-code", "boss2.bat")))
    for what, needle in (("the system", "system: Windows"), ("the console found", "console: console window"),
                         ("the size asked and got", "window asked for at least 84x25"),
                         ("the S key", "key 0x53 down"), ("the launch", "launch " + escaped + ": started")):
        check(needle in text, "the debug log names %s (%s)" % (what, needle))


def interrupt(s):
    """Ctrl+C in the middle of the game ends it at once."""
    s.start_game("interrupt")
    if check(s.wait_for("用户协议", 120), "a game starts"):
        end_with_ctrl_c(s, "at the agreement")


def size_notice(s):
    """A console that cannot grow to 84 columns (a big font): the notice, then Enter plays on."""
    s.prepare_prefix(font_height=96)
    s.start_game("notice")
    # The window is so small that the notice wraps and its first lines scroll away.
    shown = s.wait_for("needs 84x24", 120, joined=True)
    s.shot("9-size-notice.png")
    if check(shown, "the size notice in a console that cannot grow names 84x24"):
        s.focus_console()
        s.xdo("key", "Return")
        # The agreement's title scrolls away in so small a window; its countdown stays.
        check(s.wait_for("秒后开始", 60, joined=True), "Enter goes on to the agreement")
    s.end_game()
    s.prepare_prefix()


def main():
    for tool in ("Xvfb", "xdotool", "xwininfo", "xdpyinfo", "import", "wineconsole"):
        if not shutil.which(tool):
            print("smoke: SKIPPED: %s is not installed" % tool)
            return 0
    os.makedirs(WORK, exist_ok=True)
    locale_folder = chinese_locale()
    if not locale_folder:
        return 1
    s = Session(locale_folder)
    try:
        s.start_x()
        s.prepare_prefix()
        probe = subprocess.run([WINE, "cmd", "/c", "exit"], env=s.env, capture_output=True, timeout=300)
        if probe.returncode != 0:
            print("smoke: SKIPPED: wine cannot start here (status %d)" % probe.returncode)
            return 0
        backend_tests(s)
        if unpack_zip():
            play(s)
            level4_prank(s)
            level8_prank(s)
            size_notice(s)
            interrupt(s)
    finally:
        s.stop()
    log("work folder " + WORK)
    if failures:
        log("%d step(s) failed" % len(failures))
        return 1
    log("all steps passed")
    return 0


if __name__ == "__main__":
    sys.exit(main())
