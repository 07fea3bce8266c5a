#!/usr/bin/env python3
"""Lists the tests of a ctest run (its output, as `ctest --repeat until-pass:2` prints it) that
failed and then passed when run again, so that a run that is green only thanks to the second run
still shows which tests are unsteady.

Usage: second-runs.py CTEST_OUTPUT_FILE
Prints the list (or that no test needed a second run), then ctest's count again as the closing
line ("ctest: N passed, N failed"), and exits 0."""
import re
import sys

# "12/340 Test #12: name ......   Passed    1.00 sec", or "***Failed", "***Timeout",
# "***Exception: SegFault", "Subprocess aborted***Exception: ..." after the dots.
RESULT = re.compile(r"^\s*(?:\d+/\d+\s+)?Test\s+#(\d+):\s+(\S+)\s+\.*\s*(.*?)\s*$")
# "100% tests passed, 0 tests failed out of 412"
SUMMARY = re.compile(r"^\d+% tests passed, (\d+) tests? failed out of (\d+)")


def second_runs(lines):
    """The names of the tests that passed after failing, and ctest's (failed, total) count."""
    failed = {}
    passed_after_failure = []
    count = None
    for line in lines:
        summary = SUMMARY.match(line)
        if summary:
            count = (int(summary.group(1)), int(summary.group(2)))
        match = RESULT.match(line)
        if not match:
            continue
        number, name, outcome = match.groups()
        if outcome.startswith("Passed"):
            if number in failed and name not in passed_after_failure:
                passed_after_failure.append(name)
        elif outcome:
            failed[number] = name
    return passed_after_failure, count


def main(argv):
    if len(argv) != 2:
        print(__doc__.strip(), file=sys.stderr)
        return 2
    with open(argv[1], encoding="utf-8", errors="replace") as log:
        names, count = second_runs(log)
    if names:
        print(f"Tests that passed only on their second run ({len(names)}):")
        for name in names:
            print(f"  {name}")
    else:
        print("No test needed a second run.")
    if count:
        failed, total = count
        print(f"ctest: {total - failed} passed, {failed} failed")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
