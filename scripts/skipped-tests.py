#!/usr/bin/python3
"""Sums up a test run from CTest's JUnit reports in one line: how many tests ran, failed and were
skipped, and every skipped test with the reason it gave, grouped by reason. Skips are GoogleTest's
GTEST_SKIP (CTest counts them as not run) and unittest's skipTest inside a test that passed. Missing
Jet sample files are named first and loudly: those tests only run with the samples beside the checkout.

usage: skipped-tests.py [--note TEXT] REPORT.xml[:LABEL] ...   (--note: a whole run left out, and why)
"""
import re
import sys
import xml.etree.ElementTree as ET

GTEST_REASON = re.compile(r"^[^\n]*: Skipped\n(.*?)\n", re.M)
UNITTEST_SKIP = re.compile(r"^(test\w*) \([^)]*\) \.\.\. skipped '(.*)'$", re.M)
SAMPLES = re.compile(r"sample files not found at (\S+)", re.I)


def main(args):
    total = failed = 0
    skips = {}  # reason -> [test names]
    notes, reports = [], []
    while args:
        if args[0] == "--note" and len(args) > 1:
            notes.append(args[1])
            args = args[2:]
        else:
            reports.append(args.pop(0))
    for report in reports:
        path, _, label = report.partition(":")
        try:
            root = ET.parse(path).getroot()
        except (OSError, ET.ParseError) as e:
            print(f"test: no report {path} ({e})")
            return 1
        for case in root.iter("testcase"):
            name = case.get("name", "?") + (f" ({label})" if label else "")
            name = re.sub(r"\s+# GetParam\(\) = .*", "", name)
            out = "".join(e.text or "" for e in case.iter("system-out"))
            status = case.get("status")
            total += 1
            if case.find("failure") is not None or status == "fail":
                failed += 1
            elif status in ("notrun", "disabled"):
                m = GTEST_REASON.search(out)
                reason = m.group(1).strip() if m else ("disabled" if status == "disabled" else "no reason given")
                skips.setdefault(reason, []).append(name)
            for sub, reason in UNITTEST_SKIP.findall(out):
                skips.setdefault(reason, []).append(f"{name}: {sub}")

    count = sum(len(v) for v in skips.values())
    head = f"test: {total} tests, {failed} failed, {count} skipped"
    parts = [f"!! {n}" for n in notes]
    if not skips and not parts:
        print(head + "; nothing skipped")
        return 0
    sample_dirs = sorted({m.group(1) for r in skips for m in [SAMPLES.search(r)] if m})
    if sample_dirs:
        names = [n for r, v in skips.items() if SAMPLES.search(r) for n in v]
        parts.append(f"!! JET SAMPLE FILES MISSING ({' '.join(sample_dirs)}; put jet4-samples in ../shared "
                     f"beside the checkout): {len(names)} skipped: {', '.join(names)}")
    for reason, names in sorted(skips.items(), key=lambda kv: -len(kv[1])):
        if not SAMPLES.search(reason):
            parts.append(f"{reason}: {len(names)} skipped: {', '.join(names)}")
    print(head + " -- " + " | ".join(parts))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
