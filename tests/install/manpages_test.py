#!/usr/bin/env python3
"""The manual pages: they render without warnings, quvix.ctl(5) (which the build makes from
examples/reference/) has an entry for every keyword of the reference files, quvix(1)
describes every command word of the usage text with its arguments, and quvix-templates(5)
describes every @-macro that the program fills and no other.

  manpages_test.py <source dir> <build dir> <quvix binary>
"""
import os
import pathlib
import re
import shlex
import shutil
import subprocess
import sys
import tempfile

source = pathlib.Path(sys.argv[1])
build = pathlib.Path(sys.argv[2])
quvix = sys.argv[3]
failures = []
pages = {"quvix.1": source / "man/quvix.1", "kelpa.1": source / "man/kelpa.1",
         "quvix.ctl.5": build / "man/quvix.ctl.5",
         "quvix-templates.5": source / "man/quvix-templates.5"}


def fail(text):
    failures.append(text)
    print("FAIL: " + text)


# Every keyword of the reference files has its entry in quvix.ctl(5). The keywords are found
# here without the page's maker: the uncommented first words of the example blocks and
# archivers, and in QUVIX.CTL (all comments) the upper-case words that begin a comment line;
# the maker's own list (which also holds BinkStyle, TemplateChars and Limitation) must agree.
page5 = pages["quvix.ctl.5"].read_text()


def has_entry(word):
    return re.search(r"^\\fB" + re.escape(word) + r"\\fR", page5, re.M) is not None


reference = source / "examples/reference"
found = {}
for name in ("areas.ctl", "links.ctl", "COMPRESS.CFG"):
    for line in (reference / name).read_text().splitlines():
        word = line.strip().split(" ")[0]
        if word and word[0] not in ";{}":
            found.setdefault(name, set()).add(word)
found["QUVIX.CTL"] = set(re.findall(r"^;\s{0,3}(#?[A-Z][A-Z0-9]{2,})(?:\s|$)",
                                    (reference / "QUVIX.CTL").read_text(), re.M))
made = subprocess.run([sys.executable, str(source / "man/make-quvix-ctl.py"), "--list"],
                      capture_output=True, text=True).stdout
for line in made.splitlines():
    name, words = line.split(": ", 1)
    for word in words.split():
        found.setdefault(name, set()).add(word)
for name, words in sorted(found.items()):
    for word in sorted(words):
        if not has_entry(word):
            fail(f"{name}: keyword {word} has no entry in quvix.ctl.5")
entries = set(re.findall(r"^\\fB(#?[A-Za-z][A-Za-z0-9]*)\\fR", page5, re.M))
for word in sorted(entries - set().union(*found.values())):
    fail(f"quvix.ctl.5 has an entry for {word}, which no reference file names")

# The macros the program knows are the "@NAME" string literals of its sources (comments left
# out); each has an entry (".TP" and ".B @NAME") in quvix-templates(5), and each entry there
# names one of them.
code_macros = set()
for path in sorted((source / "quvix").rglob("*")):
    if path.suffix in (".cc", ".h"):
        text = re.sub(r"//[^\n]*", "", path.read_text(errors="replace"))
        code_macros |= set(re.findall(r'"(@[A-Za-z]+)"', text))
if len(code_macros) < 10:
    fail(f"found only {sorted(code_macros)} as macros in {source / 'quvix'}")
templates_page = pages["quvix-templates.5"].read_text()
page_macros = set(re.findall(r"^\.TP\n\.B (@[A-Za-z]+)$", templates_page, re.M))
for macro in sorted(code_macros - page_macros):
    fail(f"the macro {macro} has no entry in quvix-templates.5")
for macro in sorted(page_macros - code_macros):
    fail(f"quvix-templates.5 describes {macro}, which the program does not fill")

# The usage text of the program names the command words; quvix(1) gives each as an entry of
# its COMMANDS section with the same arguments, and SEND, which the usage text leaves out.
with tempfile.TemporaryDirectory() as station:
    st = pathlib.Path(station)
    (st / "COMPRESS.CFG").write_text("ARCHIVER ZIP\nIDENT 0,504b0304\nEND\n")
    (st / "areas.ctl").write_text("")
    (st / "links.ctl").write_text("")
    (st / "in").mkdir()
    (st / "QUVIX.CTL").write_text(f'HOMEDIR "{st}"\nADDRESS 2:5020/1\nINBOUNDDIR "{st}/in/"\n')
    env = dict(os.environ, QUVIX_HOME=station)
    usage = subprocess.run([quvix], env=env, capture_output=True, text=True, cwd="/").stdout
# Optional words stand in brackets after the needed ones ("[REPLACES <mask>]"); quvix(1) gives
# them too, so they count.
commands = [(word, needed + re.sub(r"[\[\]]", "", optional))
            for word, needed, optional in
            re.findall(r"^ ([A-Z]+)((?: <[^>]+>)*)((?: \[[^\]]+\])*)$", usage, re.M)]
if len(commands) < 10:
    fail("no usage text from quvix:\n" + usage)
page1 = pages["quvix.1"].read_text()
section = page1.split(".SH COMMANDS", 1)[-1].split("\n.SH ", 1)[0]
entries = {}
for m in re.finditer(r"^\.TP\n\.BI? (.*)$", section, re.M):
    tokens = shlex.split(m.group(1))
    entries[tokens[0].strip()] = " ".join(tokens[1:]).split()
for word, args in commands + [("SEND", " " + " ".join(entries.get("SEND", ["x"] * 5)))]:
    want = len(args.split())
    if word not in entries:
        fail(f"quvix.1 does not describe the command {word}")
    elif len(entries[word]) != want:
        fail(f"quvix.1 gives {word} {len(entries[word])} arguments, the usage text {want}")
if len(entries.get("SEND", [])) != 5:
    fail("quvix.1 must give SEND its five arguments")

# Every page renders without a warning of man or groff.
man = shutil.which("man")
if man is None:
    print("SKIP rendering: man is not installed (scripts/install-deps.sh installs man-db)")
else:
    for name, path in pages.items():
        r = subprocess.run([man, "--warnings", "-E", "UTF-8", "-l", str(path)],
                           capture_output=True, text=True, env=dict(os.environ, MANWIDTH="80"))
        if r.returncode != 0 or r.stderr.strip():
            fail(f"man --warnings -l {path}: exit {r.returncode}\n{r.stderr}")
        elif "NAME" not in r.stdout:
            fail(f"man -l {path} printed no page")

if failures:
    sys.exit(1)
print("manual pages: all checks passed")
sys.exit(77 if man is None else 0)
