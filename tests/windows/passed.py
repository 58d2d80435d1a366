"""Checks that tests of a Google Test run ran and passed, from its XML report, with the standard
library only.

    passed.py REPORT.xml PATTERN...

Each PATTERN (shell-style, on "Suite.Test") must match at least one test of the report, and every
test it matches must have run to the end without a failure and without being skipped. Prints how
many tests each pattern matched, and exits with code 1 when a pattern matches none or one of its
tests did not pass.
"""

import fnmatch
import sys
import xml.etree.ElementTree as ElementTree


def outcome(case):
    if case.get("result") == "skipped" or case.find("skipped") is not None:
        return "skipped"
    if case.get("status") != "run" or case.get("result", "completed") != "completed":
        return "not run"
    if case.find("failure") is not None or case.find("error") is not None:
        return "failed"
    return "passed"


def main(report, patterns):
    cases = {}
    for case in ElementTree.parse(report).iter("testcase"):
        cases[case.get("classname") + "." + case.get("name")] = outcome(case)

    good = True
    for pattern in patterns:
        matched = sorted(name for name in cases if fnmatch.fnmatchcase(name, pattern))
        not_passed = ["%s: %s" % (name, cases[name]) for name in matched if cases[name] != "passed"]
        print("%s: %d tests, %d passed" % (pattern, len(matched), len(matched) - len(not_passed)))
        for line in not_passed:
            print("  " + line)
        good = good and bool(matched) and not not_passed
    return 0 if good else 1


if __name__ == "__main__":
    if len(sys.argv) < 3:
        sys.exit(__doc__)
    sys.exit(main(sys.argv[1], sys.argv[2:]))
