#!/usr/bin/env python3
"""Checks the game's official page: well-formed, self-contained, every heading
reachable from a link, fifteen level sections; given the platform whose game
folder it is in, that it speaks of that platform's way to start and its save
only. Standard library only.

Usage: check_page.py PAGE [terminal|windows|browser]
(first checks that the checker itself rejects bad pages)
"""
import re
import sys
from html.parser import HTMLParser

VOID = {"area", "base", "br", "col", "embed", "hr", "img", "input", "link", "meta", "source", "track", "wbr"}
HEADINGS = {"h1", "h2", "h3", "h4", "h5", "h6"}
# Elements that would load something from outside the page.
LOADERS = {"script", "link", "img", "iframe", "object", "embed", "video", "audio", "source", "picture", "base", "form"}
LEVELS = 15
# What each platform's page must say, and words of the others it must not.
PLATFORM_WORDS = {
    "terminal": (["<code>gulu</code>", "<code>gulu --desktop</code>", "~/.local/share/gulu"],
                 ["gulu.exe", "本地存储"]),
    "windows": (["双击 <code>gulu.exe</code>", "<code>gulu.exe /?</code>", "在 <code>gulu.exe</code> 旁边"],
                ["~/.local/share", "XDG_DATA_HOME", "在终端里输入", "--desktop", "本地存储"]),
    "browser": (["本地存储", "下载存档"],
                ["~/.local/share", "XDG_DATA_HOME", "在终端里输入", "双击 <code>gulu.exe</code>"]),
}


class Page(HTMLParser):
    def __init__(self):
        super().__init__(convert_charrefs=True)
        self.errors = []
        self.stack = []
        self.ids = {}
        self.links = []
        self.headings = []
        self.level_sections = []
        self.in_style = False
        self.style_text = ""
        self.doctype = False
        self.charset = False
        self.viewport = False
        self.lang = None

    def where(self):
        line, col = self.getpos()
        return f"line {line}, column {col + 1}"

    def handle_decl(self, decl):
        if decl.lower() == "doctype html":
            self.doctype = True

    def handle_starttag(self, tag, attrs):
        self.open_tag(tag, dict(attrs), closes_itself=tag in VOID)

    def handle_startendtag(self, tag, attrs):
        if tag not in VOID:
            self.errors.append(f"{self.where()}: <{tag}/> is not an empty element")
        self.open_tag(tag, dict(attrs), closes_itself=True)

    def open_tag(self, tag, attrs, closes_itself):
        for name, value in attrs.items():
            value = value or ""
            if name in ("src", "srcset", "action", "formaction", "poster", "data", "background"):
                self.errors.append(f"{self.where()}: <{tag}> loads {name}={value!r}")
            if "://" in value or value.startswith("//") or re.search(r"url\s*\(", value, re.I):
                self.errors.append(f"{self.where()}: <{tag} {name}> points outside the page: {value!r}")
        if tag in LOADERS:
            self.errors.append(f"{self.where()}: <{tag}> is not allowed in a self-contained page")
        if tag == "html":
            self.lang = attrs.get("lang")
        if tag == "meta" and (attrs.get("charset") or "").lower() == "utf-8":
            self.charset = True
        if tag == "meta" and attrs.get("name") == "viewport" and "width=device-width" in (attrs.get("content") or ""):
            self.viewport = True
        element_id = attrs.get("id")
        if element_id is not None:
            if element_id in self.ids:
                self.errors.append(f"{self.where()}: id {element_id!r} used twice")
            self.ids[element_id] = tag
        if tag == "a":
            href = attrs.get("href")
            if href is None or not href.startswith("#"):
                self.errors.append(f"{self.where()}: link {href!r} does not stay on the page")
            else:
                self.links.append((href[1:], self.where()))
        if tag in HEADINGS:
            self.headings.append((tag, element_id, self.where()))
        if "level" in (attrs.get("class") or "").split():
            self.level_sections.append(self.where())
        if tag == "style":
            self.in_style = True
        if not closes_itself:
            self.stack.append((tag, self.where()))

    def handle_endtag(self, tag):
        if tag in VOID:
            self.errors.append(f"{self.where()}: </{tag}> closes an empty element")
            return
        if not self.stack:
            self.errors.append(f"{self.where()}: </{tag}> closes nothing")
            return
        open_tag, opened_at = self.stack.pop()
        if open_tag != tag:
            self.errors.append(f"{self.where()}: </{tag}> closes <{open_tag}> opened at {opened_at}")
        if tag == "style":
            self.in_style = False

    def handle_data(self, data):
        if self.in_style:
            self.style_text += data


def problems(text):
    page = Page()
    page.feed(text)
    page.close()
    found = list(page.errors)
    for tag, opened_at in page.stack:
        found.append(f"<{tag}> opened at {opened_at} is never closed")
    if not page.doctype:
        found.append("no <!DOCTYPE html>")
    if not page.charset:
        found.append('no <meta charset="utf-8">')
    if not page.viewport:
        found.append("no viewport meta for phones")
    if not page.lang or not page.lang.startswith("zh"):
        found.append(f"the page language is {page.lang!r}, not Chinese")
    if re.search(r"@import|url\s*\(|://", page.style_text, re.I):
        found.append("the style sheet loads something from outside")
    linked = {target for target, _ in page.links}
    for target, at in page.links:
        if target not in page.ids:
            found.append(f"{at}: link to #{target}, which does not exist")
    for tag, element_id, at in page.headings:
        if not element_id:
            found.append(f"{at}: <{tag}> has no id to jump to")
        elif element_id not in linked:
            found.append(f"{at}: <{tag} id={element_id!r}> is not linked from anywhere")
    if len(page.level_sections) != LEVELS:
        found.append(f"{len(page.level_sections)} level sections, not {LEVELS}")
    for n in range(1, LEVELS + 1):
        if page.ids.get(f"level-{n}") not in HEADINGS:
            found.append(f"no heading with id level-{n}")
        elif f"level-{n}" not in linked:
            found.append(f"level {n} is not in the table of contents")
    return found


def levels_body():
    return "".join(
        f'<section class="level"><h3 id="level-{n}">{n}</h3><p>x</p></section>' for n in range(1, LEVELS + 1))


def toc():
    return "<nav>" + "".join(f'<a href="#level-{n}">{n}</a>' for n in range(1, LEVELS + 1)) + "</nav>"


def document(head_extra="", body=""):
    return ('<!DOCTYPE html><html lang="zh-CN"><head><meta charset="utf-8">'
            '<meta name="viewport" content="width=device-width, initial-scale=1"><title>t</title>'
            f"{head_extra}</head><body>{toc()}{levels_body()}{body}</body></html>")


def self_test():
    """The checker must pass a good page and catch each kind of fault."""
    good = document()
    assert problems(good) == [], problems(good)
    bad_pages = {
        "unclosed element": document(body="<div><p>x</p>"),
        "crossed elements": document(body="<p><b>x</p></b>"),
        "external script": document(head_extra='<script src="https://example.org/x.js"></script>'),
        "external font": document(head_extra="<style>@import url(https://fonts.example/x.css);</style>"),
        "external link": document(body='<p><a href="https://example.org/">x</a></p>'),
        "image": document(body='<img src="logo.png" alt="">'),
        "dangling anchor": document(body='<p><a href="#nowhere">x</a></p>'),
        "heading without id": document(body="<h2>x</h2>"),
        "heading nobody links": document(body='<h2 id="lonely">x</h2>'),
        "missing level": document().replace('<section class="level"><h3 id="level-15">15</h3><p>x</p></section>', ""),
        "duplicate id": document(body='<p id="level-3">x</p>'),
    }
    for name, page in bad_pages.items():
        assert problems(page), f"the checker missed: {name}"


def wrong_words(text, platform):
    """What the page of this platform's game folder says that does not fit it."""
    must, must_not = PLATFORM_WORDS[platform]
    found = [f"no \"{w}\" on the {platform} page" for w in must if w not in text]
    found += [f"\"{w}\" on the {platform} page" for w in must_not if w in text]
    if "<!--for " in text:
        found.append("words of other platforms are left in (a <!--for marker)")
    return found


def main():
    if len(sys.argv) not in (2, 3) or (len(sys.argv) == 3 and sys.argv[2] not in PLATFORM_WORDS):
        print(__doc__, file=sys.stderr)
        return 2
    self_test()
    with open(sys.argv[1], encoding="utf-8") as f:
        text = f.read()
    found = problems(text)
    if len(sys.argv) == 3:
        found += wrong_words(text, sys.argv[2])
    for problem in found:
        print(f"{sys.argv[1]}: {problem}")
    if found:
        return 1
    print(f"{sys.argv[1]}: well-formed, self-contained, {LEVELS} level sections, every heading linked")
    return 0


if __name__ == "__main__":
    sys.exit(main())
