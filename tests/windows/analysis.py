"""Compares two of volmira-host's `analyse --json` results for one file each, with the standard
library only.

    analysis.py EXPECTED.json ACTUAL.json TOLERANCE

The format, channels, sample rate and length must be equal, and the loudness, loudness range and
peaks within TOLERANCE (in LU or dB); silence (null) only matches silence. Prints the expected
values on one line (to 0.001), each actual one beside it where it shows otherwise, and exits
with code 1 when they differ.
"""

import json
import sys

EQUAL = ("format", "channels", "sampleRate", "frames")
LEVELS = ("integratedLufs", "loudnessRangeLu", "truePeakDbtp", "samplePeakDbfs")


def only_result(path):
    with open(path, encoding="utf-8") as file:
        results = json.load(file)
    if len(results) != 1 or "error" in results[0]:
        sys.exit(f"analysis.py: {path} does not hold one file's analysis: {results}")
    return results[0]


def main():
    if len(sys.argv) != 4:
        sys.exit(__doc__)
    expected, actual, tolerance = only_result(sys.argv[1]), only_result(sys.argv[2]), float(sys.argv[3])

    differences = [key for key in EQUAL if expected[key] != actual[key]]
    for key in LEVELS:
        if (expected[key] is None) != (actual[key] is None):
            differences.append(key)
        elif expected[key] is not None and abs(expected[key] - actual[key]) > tolerance:
            differences.append(key)

    # One line: each value expected, with the actual one beside it where it shows otherwise.
    def shown(result, key):
        return f"{result[key]:.3f}" if key in LEVELS and result[key] is not None else str(result[key])

    print(", ".join(f"{key} {shown(expected, key)}"
                    + ("" if shown(actual, key) == shown(expected, key) else f" ({shown(actual, key)})")
                    for key in EQUAL + LEVELS))
    if differences:
        print(f"differs: {', '.join(differences)}")
    sys.exit(1 if differences else 0)


if __name__ == "__main__":
    main()
