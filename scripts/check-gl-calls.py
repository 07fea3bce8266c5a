#!/usr/bin/env python3
"""Checks that the runtime reaches GL through the one table (platform::glApi) only.

  scripts/check-gl-calls.py [build-dir]      (default build/debug, built already)

Every object file of our libraries is read with `nm`: an undefined symbol named like a GL
entry point (glDrawArrays, glUniform1f, ...) means the code calls GL directly, past the table
that tests record and check. Only the platform's GL layer (vesko_platform_gl: the table itself,
the context and the layer stand-ins) may. Prints one line per object and exits with 1 if any.
"""

import os
import re
import subprocess
import sys

ROOT = os.path.realpath(os.path.join(os.path.dirname(__file__), ".."))
GL_SYMBOL = re.compile(r"^gl[A-Z]\w*$")
ALLOWED = {"vesko_platform_gl"}


def main():
    build = os.path.realpath(sys.argv[1] if len(sys.argv) > 1 else os.path.join(ROOT, "build/debug"))
    objects_root = os.path.join(build, "CMakeFiles")
    if not os.path.isdir(objects_root):
        sys.exit(f"check-gl-calls: {build} is not a build folder")
    faults = []
    checked = 0
    for entry in sorted(os.listdir(objects_root)):
        if not entry.endswith(".dir"):
            continue
        target = entry[:-4]
        # Our libraries only: tests, fixtures, benchmarks and fuzz targets may call GL to look.
        if not target.startswith("vesko_") or target in ALLOWED or target.startswith("vesko_test_") \
                or target.endswith(("_tests", "_bench", "_replay")) or target.startswith("vesko_fuzz"):
            continue
        for folder, _, files in os.walk(os.path.join(objects_root, entry)):
            for name in files:
                if not name.endswith(".o"):
                    continue
                # Benchmarks and test code measure GL or look at it; only the runtime's own code counts.
                relative = os.path.relpath(os.path.join(folder, name), os.path.join(objects_root, entry))
                if relative.startswith(("bench" + os.sep, "tests" + os.sep)):
                    continue
                checked += 1
                path = os.path.join(folder, name)
                symbols = subprocess.run(["nm", "-u", path], capture_output=True, text=True).stdout.split()
                direct = sorted({s for s in symbols if GL_SYMBOL.match(s)})
                if direct:
                    faults.append(f"{os.path.relpath(path, objects_root)}: calls GL past the table: {', '.join(direct)}")
    for fault in faults:
        print(fault)
    if faults:
        print(f"check-gl-calls: {len(faults)} object(s) call GL directly", file=sys.stderr)
        return 1
    if checked == 0:
        sys.exit("check-gl-calls: no object files found; build first")
    print(f"check-gl-calls: {checked} objects reach GL through the table only")
    return 0


if __name__ == "__main__":
    sys.exit(main())
