#!/usr/bin/env python3
"""Checks that the source tree keeps the layout of its build targets.

  scripts/check-includes.py [build-dir] [--write-links]   (default build/debug, configured already)

Three rules, read from the configured build itself (CMake's dependency graph and the compile
commands), so that nothing here repeats the target lists:
  1. Every folder of library code holds the sources of exactly one library target, so a
     header's folder names the target it belongs to.
  2. No file includes a header of a target that its own target does not link, directly or
     through the targets it links.
  3. The table of each library's direct links in docs/ARCHITECTURE.md is the build's own;
     --write-links writes it there.
Prints one line per fault and exits with 1 if there is any.
"""

import json
import os
import re
import subprocess
import sys
import tempfile
from collections import defaultdict

ROOT = os.path.realpath(os.path.join(os.path.dirname(__file__), ".."))
INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"', re.MULTILINE)
NODE = re.compile(r'"(node\d+)" \[ label = "([^"]+)", shape = (\w+) \]')
EDGE = re.compile(r'"(node\d+)" -> "(node\d+)"')
TARGET_OF_OBJECT = re.compile(r"CMakeFiles/([^/]+)\.dir/")


ARCHITECTURE = os.path.join(ROOT, "docs", "ARCHITECTURE.md")
TABLE_START = "<!-- links table: written by scripts/check-includes.py --write-links -->"
TABLE_END = "<!-- end of links table -->"


def link_graph(build):
    """Returns ({target: set of targets it links, transitively}, set of static libraries,
    {target: set of targets it links directly})."""
    with tempfile.TemporaryDirectory() as tmp:
        dot = os.path.join(tmp, "deps.dot")
        subprocess.run(["cmake", "--graphviz=" + dot, "."], cwd=build, check=True,
                       stdout=subprocess.DEVNULL)
        text = open(dot, encoding="utf-8").read()
    names, libraries = {}, set()
    for node, label, shape in NODE.findall(text):
        names[node] = label
        if shape == "octagon":
            libraries.add(label)
    direct = defaultdict(set)
    for a, b in EDGE.findall(text):
        if a in names and b in names:
            direct[names[a]].add(names[b])

    closure = {}

    def reach(target):
        if target not in closure:
            closure[target] = set()
            seen = set(direct[target])
            for dep in direct[target]:
                seen |= reach(dep)
            closure[target] = seen
        return closure[target]

    for target in names.values():
        reach(target)
    return closure, libraries, direct


def links_table(closure, libraries, direct):
    """The Markdown table of each of our libraries and what it links directly."""
    members = {t for t in libraries if t.startswith("vesko_") and not t.startswith("vesko_test_")}
    # Top to bottom: the libraries that reach more of ours first, as the layers above show them.
    ours = sorted(members, key=lambda t: (-len(closure[t] & members), t))
    skipped = {"vesko_options", "Threads::Threads", "Python3::Interpreter"}

    def name(dep):
        if dep.startswith("vesko_"):
            return f"`{dep}`"
        return dep.split("::", 1)[1] if dep.startswith("PkgConfig::") else dep

    rows = ["| library | links |", "|---|---|"]
    for target in ours:
        deps = [d for d in direct[target] if d not in skipped]
        deps.sort(key=lambda d: (d not in members, ours.index(d) if d in members else 0, d))
        rows.append(f"| `{target}` | {', '.join(name(d) for d in deps) or 'nothing'} |")
    return "\n".join(rows)


def check_links_table(table, write):
    """Compares (or writes) the table between the markers of docs/ARCHITECTURE.md."""
    text = open(ARCHITECTURE, encoding="utf-8").read()
    start, end = text.find(TABLE_START), text.find(TABLE_END)
    if start < 0 or end < start:
        return [f"docs/ARCHITECTURE.md: no links table between {TABLE_START} and {TABLE_END}"]
    current = text[start + len(TABLE_START):end].strip("\n")
    if current == table:
        return []
    if write:
        text = text[:start + len(TABLE_START)] + "\n" + table + "\n" + text[end:]
        open(ARCHITECTURE, "w", encoding="utf-8").write(text)
        print("check-includes: wrote the links table of docs/ARCHITECTURE.md")
        return []
    return ["docs/ARCHITECTURE.md: the links table differs from the build's links; "
            "run scripts/check-includes.py --write-links"]


def compiled_sources(build):
    """Returns {source path relative to the root: set of targets compiling it}."""
    commands = json.load(open(os.path.join(build, "compile_commands.json"), encoding="utf-8"))
    sources = defaultdict(set)
    for entry in commands:
        path = os.path.realpath(os.path.join(entry["directory"], entry["file"]))
        if not path.startswith(ROOT + os.sep) or path.startswith(os.path.realpath(build) + os.sep):
            continue
        match = TARGET_OF_OBJECT.search(entry.get("output", "") or entry["command"])
        if match:
            sources[os.path.relpath(path, ROOT)].add(match.group(1))
    return sources


def main():
    arguments = [a for a in sys.argv[1:] if a != "--write-links"]
    write = len(arguments) != len(sys.argv) - 1
    build = os.path.realpath(arguments[0] if arguments else os.path.join(ROOT, "build/debug"))
    if not os.path.exists(os.path.join(build, "compile_commands.json")):
        sys.exit(f"check-includes: {build} is not a configured build folder")
    closure, libraries, direct = link_graph(build)
    sources = compiled_sources(build)

    faults = check_links_table(links_table(closure, libraries, direct), write)
    owners = defaultdict(set)
    for path, targets in sources.items():
        for target in targets & libraries:
            owners[os.path.dirname(path)].add(target)
    for folder, targets in sorted(owners.items()):
        if len(targets) > 1:
            faults.append(f"{folder}/: sources of several targets: {', '.join(sorted(targets))}")

    def owner(path):
        targets = owners.get(os.path.dirname(path), set())
        return next(iter(targets)) if len(targets) == 1 else None

    # Each compiled file is checked for each target that compiles it; each header in a library
    # folder for the folder's target.
    checked = {path: set(targets) for path, targets in sources.items()}
    for folder, targets in owners.items():
        if len(targets) != 1:
            continue
        for name in os.listdir(os.path.join(ROOT, folder)):
            if name.endswith(".h"):
                checked.setdefault(os.path.join(folder, name), set()).update(targets)

    # A target that compiles a library's source itself (a fuzz target taking one codec alone) may
    # include that folder's headers: it has their code.
    own_folders = defaultdict(set)
    for path, targets in sources.items():
        for target in targets:
            own_folders[target].add(os.path.dirname(path))

    for path, targets in sorted(checked.items()):
        text = open(os.path.join(ROOT, path), encoding="utf-8", errors="replace").read()
        for included in INCLUDE.findall(text):
            if not os.path.exists(os.path.join(ROOT, included)):
                continue
            header_target = owner(included)
            if header_target is None:
                continue
            for target in sorted(targets):
                if os.path.dirname(included) in own_folders[target]:
                    continue
                if header_target != target and header_target not in closure.get(target, set()):
                    faults.append(f"{path}: includes {included} of {header_target}, "
                                  f"which {target} does not link")

    for fault in faults:
        print(fault)
    if faults:
        print(f"check-includes: {len(faults)} fault(s)", file=sys.stderr)
        return 1
    print("check-includes: every include stays within the linked targets")
    return 0


if __name__ == "__main__":
    sys.exit(main())
