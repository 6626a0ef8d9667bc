#!/usr/bin/env python3
"""Writes the manual page quvix.ctl(5) from the reference configuration in examples/reference/.

The reference files are the one place where every keyword, its default and its meaning are
written down; the build makes the page from them, so the two cannot drift apart.

  man/make-quvix-ctl.py <page>     writes the page (the build writes build/man/quvix.ctl.5);
                                   exits 1 when one of the four files yields no keyword
  man/make-quvix-ctl.py --list     prints the keywords found, per file

How the reference files are read:
- QUVIX.CTL: every line is a comment. The lines before the first "; ---- title ----" line are
  the introduction. A title line starts a subsection. "; KEYWORD value   meaning" (the value
  up to a gap of two blanks) names a keyword when the value starts with a quote, a digit, an
  upper-case letter or "{"; lines indented further continue the meaning; lines indented by
  three blanks are the keywords of a block, "; {" and "; }" open and close it.
- areas.ctl and links.ctl: the comment lines above a keyword line of the example blocks are
  its meaning; "; ---- title ----" lines start subsections. A keyword is described at its first
  use only.
- COMPRESS.CFG: the keyword list of its head comment ("   KEYWORD <args>   meaning").
"""
import pathlib
import re
import sys

ROOT = pathlib.Path(__file__).resolve().parent.parent
REFERENCE = ROOT / "examples" / "reference"

TITLE = re.compile(r"^;\s*-{4}\s*(.*?)\s*-{4,}\s*$")
KEYWORD = re.compile(r"^(#?[A-Za-z][A-Za-z0-9]*)(?: +(\S.*?))?(?: {2,}(\S.*))?$")


def roff(text):
    """Text made safe for a man page line: backslashes, and a leading dot or quote."""
    text = text.replace("\\", "\\e").replace("-", "\\-")
    if text[:1] in (".", "'"):
        text = "\\&" + text
    return text


def is_keyword(token, value):
    return value is None or value[:1] in '"{' or value[:1].isdigit() or value[:1].isupper()


class Page:
    def __init__(self):
        self.out = []
        self.keywords = {}  # file name -> keywords described, in order

    def line(self, text):
        self.out.append(text)

    def paragraphs(self, lines):
        """Comment text as paragraphs; indented lines are shown as they stand."""
        block = []
        for text in lines + [""]:
            if text.startswith("  "):
                if block and not block[0].startswith("  "):
                    self.flush(block)
                    block = []
                block.append(text)
            elif text == "":
                self.flush(block)
                block = []
            else:
                if block and block[0].startswith("  "):
                    self.flush(block)
                    block = []
                block.append(text)

    def flush(self, block):
        if not block:
            return
        if block[0].startswith("  "):
            self.line(".PP")
            self.line(".RS")
            self.line(".nf")
            for text in block:
                self.line(roff(text.strip()))
            self.line(".fi")
            self.line(".RE")
        else:
            self.line(".PP")
            for text in block:
                self.line(roff(text))

    def item(self, file_name, keyword, value, meaning):
        self.keywords.setdefault(file_name, []).append(keyword)
        self.line(".TP")
        head = "\\fB" + roff(keyword) + "\\fR"
        if value:
            head += " " + roff(value)
        self.line(head)
        self.line(roff(" ".join(meaning)) if meaning else "See the text above.")


def comment_text(raw):
    """The text of a comment line: what follows ';' and one blank."""
    body = raw[1:]
    return body[1:] if body.startswith(" ") else body


def main_config(page, path):
    lines = path.read_text().splitlines()
    intro = []
    i = 0
    while i < len(lines) and not TITLE.match(lines[i]):
        intro.append(comment_text(lines[i]))
        i += 1
    # The first line names the file; the rest introduces it.
    page.paragraphs(intro[1:])
    current = None  # [keyword, value, meaning lines]
    prose = []  # lines of a paragraph between the keywords
    in_block = False

    def done():
        nonlocal current, prose
        if current:
            page.item(path.name, *current)
        current = None
        page.paragraphs(prose)
        prose = []

    for raw in lines[i:]:
        title = TITLE.match(raw)
        if title:
            done()
            name = title.group(1)
            page.line(".SS " + roff(name[:1].upper() + name[1:]))
            continue
        if not raw.startswith(";"):
            continue
        text = comment_text(raw)
        if text.strip() == "":
            done()
            continue
        indent = len(text) - len(text.lstrip(" "))
        stripped = text.strip()
        if stripped.startswith("{") and indent <= 2:
            in_block = True
            rest = stripped[1:].strip()
            if current and rest:
                current[2].append(rest)
            if current:
                page.item(path.name, *current)
                current = None
            page.line(".RS")
            continue
        if stripped.startswith("}") and indent <= 2:
            done()
            page.line(".RE")
            in_block = False
            continue
        m = KEYWORD.match(stripped)
        if m and (indent == 0 or (in_block and indent == 2)) and is_keyword(*m.group(1, 2)):
            done()
            keyword, value, meaning = m.group(1, 2, 3)
            current = [keyword, value or "", [meaning] if meaning else []]
            continue
        if current and indent >= 3:
            current[2].append(stripped)
            continue
        if current:
            page.item(path.name, *current)
            current = None
        prose.append(stripped)


def block_file(page, path, block_keyword):
    lines = path.read_text().splitlines()
    intro = []
    i = 0
    while i < len(lines) and lines[i].startswith(";"):
        intro.append(comment_text(lines[i]))
        i += 1
    page.paragraphs(intro[1:])
    seen = set()
    comments = []
    example = []
    section = ""
    for raw in lines[i:]:
        stripped = raw.strip()
        if stripped and not stripped.startswith(";"):
            example.append(raw)
        if stripped.startswith(";"):
            title = TITLE.match(stripped)
            if title:
                section = title.group(1)
                comments = []
                continue
            comments.append(comment_text(stripped))
            continue
        if stripped in ("", "{", "}"):
            if stripped == "":
                comments = []
            continue
        m = KEYWORD.match(stripped)
        if not m:
            continue
        keyword, value = m.group(1), stripped[len(m.group(1)):].strip()
        if keyword.upper() not in seen:
            seen.add(keyword.upper())
            meaning = [c.strip() for c in comments if c.strip()]
            if section == "required":
                meaning.insert(0, "Required.")
            if keyword.upper() == block_keyword.upper():
                meaning = ["starts the block of one " + ("area" if block_keyword == "FileArea"
                                                         else "link") + "; its settings follow"
                           " between \"{\" and \"}\"."] + meaning
            page.item(path.name, keyword, value, meaning)
        comments = []
    page.line(".PP")
    page.line("The example blocks of the reference:")
    page.line(".PP")
    page.line(".RS")
    page.line(".EX")
    for raw in example:
        page.line(roff(raw))
    page.line(".EE")
    page.line(".RE")


def archiver_file(page, path):
    lines = [comment_text(l) if l.startswith(";") else None for l in path.read_text().splitlines()]
    intro, table, current = [], False, None
    entry = re.compile(r"^ {2}([A-Z0-9]+)((?: (?:<\S*|\.\.\.))*) +(\S.*)$")
    for text in lines[1:]:
        if text is None:
            break
        m = entry.match(text)
        if m:
            if not table:
                page.paragraphs(intro)
                intro = []
                table = True
            if current:
                page.item(path.name, *current)
            current = [m.group(1), m.group(2).strip(), [m.group(3)]]
            continue
        if table and current and text.startswith("      "):
            current[2].append(text.strip())
            continue
        if current:
            page.item(path.name, *current)
            current = None
        intro.append(text)
    if current:
        page.item(path.name, *current)
    page.paragraphs(intro)
    example = [l for l in path.read_text().splitlines() if l and not l.startswith(";")]
    page.line(".PP")
    page.line("The archivers of the reference:")
    page.line(".PP")
    page.line(".RS")
    page.line(".EX")
    for raw in example:
        page.line(roff(raw))
    page.line(".EE")
    page.line(".RE")


def build():
    page = Page()
    version = re.search(r'kVersionShort\[\] = "([^"]+)"',
                        (ROOT / "quvix/foundation/version.h").read_text()).group(1)
    page.line('.\\" Made by man/make-quvix-ctl.py from examples/reference/.')
    page.line(f'.TH QUVIX.CTL 5 "" "quvix {version}" "FidoNet file echoes"')
    page.line(".SH NAME")
    page.line("quvix.ctl \\- the configuration files of quvix: QUVIX.CTL, areas.ctl, links.ctl,"
              " COMPRESS.CFG")
    page.line(".SH DESCRIPTION")
    page.line(".B quvix")
    page.line("reads four plain-text files from its station directory at every start, in this"
              " order:")
    page.line('.IR COMPRESS.CFG " (the archivers),"')
    page.line('.IR areas.ctl " (the file areas),"')
    page.line('.IR links.ctl " (the links) and"')
    page.line('.IR QUVIX.CTL " (the station\'s own settings and its blocks)."')
    page.line("Their names are found in any letter case.")
    page.line("The station directory is the one that")
    page.line(".B QUVIX_HOME")
    page.line("names, or else the directory of the command that started the program (see")
    page.line(".BR quvix (1)).")
    page.line("Every error in them is fatal: quvix prints the file, the line and the message,"
              " appends the message to")
    page.line(".I error.log")
    page.line("and stops before it does anything.")
    page.line(".PP")
    page.line("This page lists every keyword of the four files with its default and its"
              " meaning, as the reference files in")
    page.line(".I /usr/share/doc/quvix/examples/reference/")
    page.line("give them; the files there are commented examples to start from.")
    page.line(".SH QUVIX.CTL")
    main_config(page, REFERENCE / "QUVIX.CTL")
    page.line(".SH areas.ctl")
    block_file(page, REFERENCE / "areas.ctl", "FileArea")
    page.line(".SH links.ctl")
    block_file(page, REFERENCE / "links.ctl", "Link")
    page.line(".SH COMPRESS.CFG")
    archiver_file(page, REFERENCE / "COMPRESS.CFG")
    page.line(".SH SEE ALSO")
    page.line(".BR quvix (1),")
    page.line(".BR kelpa (1)")
    return "\n".join(page.out) + "\n", page.keywords


def main():
    text, keywords = build()
    if sys.argv[1:] == ["--list"]:
        for name, words in keywords.items():
            print(name + ": " + " ".join(words))
        return 0
    if len(sys.argv) != 2:
        print("usage: make-quvix-ctl.py <page> | --list", file=sys.stderr)
        return 2
    empty = [name for name in ("QUVIX.CTL", "areas.ctl", "links.ctl", "COMPRESS.CFG")
             if not keywords.get(name)]
    if empty:
        print("make-quvix-ctl.py: no keywords found in " + ", ".join(empty), file=sys.stderr)
        return 1
    pathlib.Path(sys.argv[1]).write_text(text)
    return 0


if __name__ == "__main__":
    sys.exit(main())
