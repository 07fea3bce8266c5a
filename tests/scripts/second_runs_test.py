#!/usr/bin/env python3
"""scripts/second-runs.py over ctest's own output of a run with --repeat until-pass:2."""
import importlib.util
import pathlib
import subprocess
import sys
import unittest

SCRIPT = pathlib.Path(__file__).resolve().parents[2] / "scripts" / "second-runs.py"

# Two tests pass on their second try (one failed, one timed out), one fails twice, one crashes
# twice, the rest pass at once; a test's own output between the lines is no result.
OUTPUT = """\
Test project /tmp/build
    Start 1: Net.Flaky
    Start 2: Image.Budget
    Start 3: Fine
    Start 4: Broken
    Start 5: Crash
1/5 Test #1: Net.Flaky ........................***Failed    0.11 sec
[  FAILED  ] Net.Flaky (10 ms)
Test #9: not a line of ctest's, inside a test's output

    Start 1: Net.Flaky
1/5 Test #3: Fine .............................   Passed    0.13 sec
2/5 Test #4: Broken ...........................***Failed    0.10 sec

    Start 4: Broken
2/5 Test #2: Image.Budget .....................***Timeout 600.01 sec
    Start 2: Image.Budget
3/5 Test #5: Crash ............................Subprocess aborted***Exception:   0.20 sec
    Start 5: Crash
    Test #1: Net.Flaky ........................   Passed    0.15 sec
    Test #4: Broken ...........................***Failed    0.11 sec
    Test #2: Image.Budget .....................   Passed    2.00 sec
    Test #5: Crash ............................***Exception: SegFault  0.20 sec

60% tests passed, 2 tests failed out of 5

The following tests FAILED:
\t  4 - Broken (Failed)
\t  5 - Crash (SEGFAULT)
Errors while running CTest
"""


def load():
    spec = importlib.util.spec_from_file_location("second_runs", SCRIPT)
    module = importlib.util.module_from_spec(spec)
    spec.loader.exec_module(module)
    return module


class SecondRunsTest(unittest.TestCase):
    def test_lists_the_tests_that_passed_after_failing(self):
        names, count = load().second_runs(OUTPUT.splitlines())
        self.assertEqual(names, ["Net.Flaky", "Image.Budget"])
        self.assertEqual(count, (2, 5))

    def test_prints_the_list_and_the_count_last(self):
        path = pathlib.Path(self.id() + ".log")
        for text, expected in (
            (OUTPUT, "Tests that passed only on their second run (2):\n  Net.Flaky\n  Image.Budget\n"
                     "ctest: 3 passed, 2 failed\n"),
            ("1/1 Test #1: Fine ....   Passed    0.1 sec\n\n100% tests passed, 0 tests failed out of 1\n",
             "No test needed a second run.\nctest: 1 passed, 0 failed\n"),
            ("", "No test needed a second run.\n"),
        ):
            path.write_text(text)
            result = subprocess.run([sys.executable, str(SCRIPT), str(path)], capture_output=True, text=True)
            self.assertEqual(result.returncode, 0)
            self.assertEqual(result.stdout, expected)
        path.unlink()


if __name__ == "__main__":
    unittest.main()
