#!/usr/bin/env python3
"""Writes the README's compatibility table from the last conformance and engine-page runs.

    python3 scripts/compat-table.py [--check]

Reads build/conformance/KIND-vesko.json and KIND-chromium.json (scripts/conformance.sh KIND, for
webgl, webgl2 and 2d) and build/engines/results.txt (scripts/engine-pages.sh), and replaces the
table between the README's markers with their figures, each with the date of its run. A suite
that has not been run keeps its row as it was. With --check it only says whether the README's
table is what the runs give (exit status 1 when it is not).
"""
import datetime
import os
import re
import subprocess
import sys

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
README = os.path.join(ROOT, "README.md")
BEGIN = "<!-- compatibility table: written by scripts/compat-table.py -->"
END = "<!-- end of the compatibility table -->"
SUITES = [("webgl", "WebGL 1.0 conformance"), ("webgl2", "WebGL 2 conformance"),
          ("2d", "2D canvas (web-platform-tests)")]


def run_date(path):
    return datetime.date.fromtimestamp(os.path.getmtime(path)).isoformat()


def conformance_row(kind, name):
    ours_path = os.path.join(ROOT, "build", "conformance", kind + "-vesko.json")
    theirs_path = os.path.join(ROOT, "build", "conformance", kind + "-chromium.json")
    if not (os.path.exists(ours_path) and os.path.exists(theirs_path)):
        return None
    # The conformance script's own count: a page passes only as strictly as it says.
    summary = subprocess.run([sys.executable, os.path.join(ROOT, "scripts", "conformance.py"), "compare",
                              ours_path, theirs_path], capture_output=True, text=True).stdout
    subtests = re.search(r"^all: (\d+) of the (\d+) subtests", summary, re.M)
    pages = re.search(r"^all: (\d+) of the (\d+) pages", summary, re.M)
    if not subtests or not pages:
        return None
    share = lambda match: 100.0 * int(match.group(1)) / max(1, int(match.group(2)))
    return "| %s | %s of %s pages (%.0f%%) | %s of %s subtests (%.0f%%) | %s |" % (
        name, pages.group(1), pages.group(2), share(pages), subtests.group(1), subtests.group(2), share(subtests),
        run_date(ours_path))


def engine_row():
    path = os.path.join(ROOT, "build", "engines", "results.txt")
    if not os.path.exists(path):
        return None
    # The last verdict of each page: the file gathers every run's.
    verdicts = dict(re.findall(r"^(\S+): (match|differ) ", open(path).read(), re.M))
    matched = [page for page, verdict in verdicts.items() if verdict == "match"]
    return "| engine pages (screens as Chromium's, within 1%% of pixels) | %d of %d pages | | %s |" % (
        len(matched), len(verdicts), run_date(path))


def main():
    text = open(README).read()
    if BEGIN not in text or END not in text:
        sys.exit("compat-table: the README has no table markers")
    head, rest = text.split(BEGIN, 1)
    old, tail = rest.split(END, 1)
    rows = {line.split("|")[1].strip(): line for line in old.strip().splitlines()[2:] if line.startswith("|")}
    for kind, name in SUITES:
        row = conformance_row(kind, name)
        if row:
            rows[name] = row
    row = engine_row()
    if row:
        rows["engine pages (screens as Chromium's, within 1% of pixels)"] = row
    table = "\n| suite | pages Chromium passes whole, passed here | subtests Chromium passes, passed here | run |\n" \
            "|---|---|---|---|\n" + "\n".join(rows.values()) + "\n"
    new = head + BEGIN + table + END + tail
    if "--check" in sys.argv:
        if new != text:
            print("compat-table: the README's table is not what the last runs give")
            sys.exit(1)
        return
    with open(README, "w") as f:
        f.write(new)


if __name__ == "__main__":
    main()
