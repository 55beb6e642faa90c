#!/usr/bin/python3
"""What a test run skipped, and why, from CTest's JUnit files; scripts/test
prints it at the end of every run.

    skip_report.py [--allow REGEX]... NAME=JUNIT.xml...

Skips are found three ways: a test CTest did not run (an end-to-end script's
exit status 77, "SKIP <name>: <reason>"; a GoogleTest case's GTEST_SKIP, whose
message follows "Skipped"), and a QtTest function skipped inside a program
that passed ("SKIP   : Class::function() reason").

Under CI=true every skip whose reason matches none of the --allow patterns
(searched in the reason) is named on stderr and the exit status is 1: a run
must not pass by skipping what the machine can do, such as a server of our
own (FUSE, sound, accessibility bus, X) that failed to start. Outside CI the
list is printed and the status is 0.

`skip_report.py --sample DIR KIND` writes a CTest folder whose tests skip in
every one of those ways, with reasons of KIND ("server": a sound server that
did not start; "allowed": the reason given as its last argument), for
scripts/test to check this report on itself."""

import os
import re
import sys
import xml.etree.ElementTree as ElementTree

GTEST_SKIPPED = re.compile(r"^\[  SKIPPED \] (\S+)")
GTEST_SKIP_AT = re.compile(r"^\S+:\d+: Skipped$")
QTEST_SKIP = re.compile(r"^SKIP   : (\S+\(\)(?:\([^)]*\))?) ?(.*)$")
SCRIPT_SKIP = re.compile(r"^SKIP (\S+?): (.*)$")


def gtest_reasons(lines):
    """(case, reason) for each "[  SKIPPED ]" case; the reason is the text
    between GoogleTest's "file:line: Skipped" and that line."""
    found, reason = [], None
    for line in lines:
        if GTEST_SKIP_AT.match(line):
            reason = []
        elif (match := GTEST_SKIPPED.match(line)) and not line.endswith(" listed below:"):
            if reason is not None or not any(case == match.group(1) for case, _ in found):
                found.append((match.group(1), " ".join(reason or []).strip()))
            reason = None
        elif reason is not None and line.strip():
            reason.append(line.strip())
    return found


def skips_of(testcase):
    """(what, reason) for each skip in one JUnit testcase of CTest."""
    name = testcase.get("name")
    out = testcase.findtext("system-out") or ""
    lines = out.splitlines()
    found = []
    for line in lines:
        if match := QTEST_SKIP.match(line):
            found.append((f"{name} {match.group(1)}", match.group(2).strip()))
    if testcase.get("status") != "notrun" and not any(GTEST_SKIPPED.match(l) for l in lines):
        return found
    for case, reason in gtest_reasons(lines):
        found.append((name if case == name else f"{name} ({case})", reason))
    if testcase.get("status") == "notrun" and not found:
        said = [m.group(2) for m in map(SCRIPT_SKIP.match, lines) if m]
        skipped = testcase.find("skipped")
        fallback = skipped.get("message", "") if skipped is not None else ""
        found.append((name, said[-1] if said else f"no reason given ({fallback})"))
    return found


def read_run(path):
    root = ElementTree.parse(path).getroot()
    return [skip for testcase in root.iter("testcase") for skip in skips_of(testcase)]


def report(runs, allowed, strict, out=sys.stdout, err=sys.stderr):
    """Prints the skips of runs [(name, skips)]; answers the exit status."""
    skips = [(run, what, why) for run, found in runs for what, why in found]
    refused = [s for s in skips if not any(re.search(p, s[2]) for p in allowed)]
    if not skips:
        print("== Nothing was skipped.", file=out)
        return 0
    print(f"== Skipped ({len(skips)}):", file=out)
    for run, what, why in skips:
        mark = "" if (run, what, why) in refused else " [allowed]"
        print(f"  {what} [{run}]: {why or 'no reason given'}{mark}", file=out)
    if strict and refused:
        print(f"== Under CI=true only skips on the list of scripts/test may pass "
              f"({', '.join(allowed) or 'none'}); these fail the run:", file=err)
        for run, what, why in refused:
            print(f"  {what} [{run}]: {why or 'no reason given'}", file=err)
        return 1
    return 0


SAMPLE_REASONS = {"server": "no sound server could be started: pulseaudio ended"}


def write_sample(folder, kind, allowed_reason=None):
    """A CTest folder with one test skipping each way, for the report to read."""
    reason = allowed_reason if kind == "allowed" else SAMPLE_REASONS[kind]
    quoted = reason.replace("\\", "\\\\").replace("'", "")
    gtest = (f"[ RUN      ] Sample.Case\\n/sample.cpp:1: Skipped\\n{quoted}\\n\\n"
             f"[  SKIPPED ] Sample.Case (0 ms)\\n")
    qtest = f"PASS   : Sample::first()\\nSKIP   : Sample::second() {quoted}\\nPASS   : Sample::third()\\n"
    lines = [
        f'add_test(sample.script /bin/sh -c "echo \'SKIP script: {quoted}\'; exit 77")',
        "set_tests_properties(sample.script PROPERTIES SKIP_RETURN_CODE 77)",
        f'add_test(sample.gtest /usr/bin/printf "{gtest}")',
        'set_tests_properties(sample.gtest PROPERTIES SKIP_REGULAR_EXPRESSION "\\\\[  SKIPPED \\\\]")',
        f'add_test(sample.qtest /usr/bin/printf "{qtest}")',
    ]
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, "CTestTestfile.cmake"), "w") as f:
        f.write("\n".join(lines) + "\n")


def main(argv):
    if argv[:1] == ["--sample"]:
        write_sample(argv[1], argv[2], *argv[3:4])
        return 0
    allowed, runs = [], []
    args = iter(argv)
    for arg in args:
        if arg == "--allow":
            allowed.append(next(args))
        else:
            name, _, path = arg.partition("=")
            runs.append((name, read_run(path) if os.path.exists(path) else
                         [("(the whole run)", f"no results in {path}")]))
    return report(runs, allowed, os.environ.get("CI") == "true")


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
