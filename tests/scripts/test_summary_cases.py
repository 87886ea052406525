#!/usr/bin/env python3
"""scripts/test's closing lines, from ctest logs of the cases' own: the counts in the line machines read, each
skipped case's reason as its table or gtest gave it, and the skips grouped by where their reason lies.

Environment: TEST_SUMMARY (scripts/lib/test_summary.py).
"""
import contextlib
import importlib.util
import io
import os
import re
import sys
import tempfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
import case_table  # noqa: E402
from case_table import expect  # noqa: E402


def test_summary():
    found = importlib.util.spec_from_file_location("test_summary", os.environ["TEST_SUMMARY"])
    module = importlib.util.module_from_spec(found)
    found.loader.exec_module(module)
    return module


GTEST_CASE = "Includes/ConfigFileSets.StopWhereTheClientLibraryStops/AFile  # GetParam() = AFile"
GTEST_OUTPUT = ("Running main() from gtest_main.cc\n[ RUN      ] Includes/ConfigFileSets.StopWhereTheClientLibraryStops/AFile\n"
                "/src/tests/native/server_lookup_test.cpp:490: Skipped\nroot may open any file\n\n"
                "[  SKIPPED ] Includes/ConfigFileSets.StopWhereTheClientLibraryStops/AFile (0 ms)\n"
                "[==========] 1 test from 1 test suite ran. (0 ms total)\n[  PASSED  ] 0 tests.\n"
                "[  SKIPPED ] 1 test, listed below:\n[  SKIPPED ] Includes/ConfigFileSets.StopWhereTheClientLibraryStops/AFile\n")


def ctest_log(total, failed, skipped):
    """A ctest log as a run writes it: its summary, and the cases that did not run."""
    passed = total - failed
    text = f"Test project /build\n{100 * passed // total}% tests passed, {failed} tests failed out of {total}\n\n"
    if skipped:
        text += "The following tests did not run:\n" + "".join(
            f"\t{number} - {name} (Skipped)\n" for number, name in enumerate(skipped, 1))
    return text


def last_test_log(outputs):
    """LastTest.log: each case's output between ctest's own lines."""
    return "".join(f"{number}/9 Testing: {name}\n{number}/9 Test: {name}\nCommand: \"/bin/true\"\n"
                   f"Directory: /build\n\"{name}\" start time: Dec 26 07:51 UTC\nOutput:\n"
                   f"----------------------------------------------------------\n{output}<end of output>\n"
                   f"Test time =   0.09 sec\n----------------------------------------------------------\n"
                   f"Test Passed.\n\"{name}\" end time: Dec 26 07:51 UTC\n\n"
                   for number, (name, output) in enumerate(outputs.items(), 1))


def summarise(language, presets):
    """The closing lines for {preset: (ctest log, {case: output})}, and the listing of skipped cases if any."""
    with tempfile.TemporaryDirectory() as folder:
        logs = os.path.join(folder, "logs")
        os.mkdir(logs)
        for preset, (log, outputs) in presets.items():
            open(os.path.join(logs, f"ctest-{preset}.log"), "w").write(log)
            temporary = os.path.join(folder, preset, "Testing", "Temporary")
            os.makedirs(temporary)
            open(os.path.join(temporary, "LastTest.log"), "w").write(last_test_log(outputs))
        printed = io.StringIO()
        with contextlib.redirect_stdout(printed):
            test_summary().main(language, logs, folder)
        listing = os.path.join(logs, "skipped.txt")
        return printed.getvalue().splitlines(), open(listing).read() if os.path.exists(listing) else None


def skips_of(reasons):
    """One suite whose skipped cases gave these reasons, through case_table's `skipped: REASON`."""
    names = [f"table.case_{number}" for number in range(len(reasons))]
    return {"dev": (ctest_log(100, 0, names), {name: f"skipped: {reason}\n" for name, reason in zip(names, reasons)})}


def counts_every_suite_in_the_line_machines_read():
    failures = []
    lines, listing = summarise("ja", {
        "sanitize": (ctest_log(10, 1, []), {}),
        "dev": (ctest_log(20, 2, ["table.a", "table.b"]), {"table.a": "skipped: x\n", "table.b": "skipped: y\n"}),
    })
    expect(failures, "the last line", lines[-1:], ["test: 25 passed, 3 failed, 2 skipped"])
    return failures


def counts_from_ctests_own_line_not_a_quoted_one():
    """A failed case's output, which ctest shows above its summary, may hold a summary of its own (a suite's test of
    scripts/test does); the counts are ctest's."""
    failures = []
    log = ("  2/3 Test #2: a_test_of_a_test ...***Failed    0.1 sec\n"
           "a_test_of_a_test: no line: ['  0% tests passed, 1 tests failed out of 1']\n"
           "0% tests passed, 1 tests failed out of 1\n") + ctest_log(30, 1, [])
    lines, _ = summarise("en", {"dev": (log, {})})
    expect(failures, "the last line", lines[-1:], ["test: 29 passed, 1 failed, 0 skipped"])
    return failures


def says_nothing_of_skips_where_none_skipped():
    failures = []
    lines, listing = summarise("en", {"dev": (ctest_log(5, 0, []), {})})
    expect(failures, "lines", lines, ["test: 5 passed, 0 failed, 0 skipped"])
    expect(failures, "the listing", listing, None)
    return failures


def finds_a_parameterised_gtest_case_and_its_message():
    """gtest's case names carry their parameter, and its reason is the line under `FILE:LINE: Skipped`, not the
    [  SKIPPED ] lines after it."""
    failures = []
    lines, listing = summarise("en", {"dev": (ctest_log(3, 0, [GTEST_CASE]), {GTEST_CASE: GTEST_OUTPUT})})
    expect(failures, "the last line", lines[-1:], ["test: 2 passed, 0 failed, 1 skipped"])
    expect(failures, "the listing", listing, f"dev: {GTEST_CASE}: root may open any file\n")
    if not any("(from running as root)" in line for line in lines):
        failures.append(f"no group for running as root: {lines!r}")
    return failures


# Each reason a case gives, and where the group its line names puts it; None: a line of its own, quoting the reason.
GROUP_ROWS = {
    "no_mount_namespace": ("no mount namespace here: unshare: cannot change root filesystem propagation: Invalid "
                           "argument", "from this machine"),
    "a_port_stays_taken": ("port 4713 of ::1 stays taken", "from this machine"),
    "a_port_is_taken": ("port 40123 of 127.0.0.1 is taken", "from this machine"),
    "installing_needs_root": ("installing a package needs root", "from running as a user"),
    "only_root_can": ("only root can make a folder that another user owns", "from running as a user"),
    "namespace_and_port_53_need_root": ("a mount namespace of the case's own, and port 53, need root",
                                        "from running as a user"),
    "root_opens_any_file": ("root may open any file", "from running as root"),
    "the_other_build": ("a sanitizer build links its runtimes", "by design"),
    "the_other_server": ("PipeWire's pulse service checks no cookie", "by design"),
    "no_server_in_the_row": ("no server plays a part, and the table of PulseAudio's cases has it", "by design"),
    "a_reason_of_no_group": ("tonmar is installed on this machine already; the case would replace it", None),
}


def groups_a_reason(name):
    reason, where = GROUP_ROWS[name]
    failures = []
    lines, _ = summarise("en", skips_of([reason]))
    expect(failures, "lines", len(lines), 3)
    wanted = f"test: 1 skipped ({where or 'from this machine'}): "
    if not lines[0].startswith(wanted):
        failures.append(f"{lines[0]!r} does not begin {wanted!r}")
    if where is None and not lines[0].endswith(reason):
        failures.append(f"{lines[0]!r} does not give the reason")
    return failures


def counts_a_group_once_most_cases_first():
    """3 cases that found a port taken, 4 that need root, 24 without a namespace: a line a group, the largest first,
    and each port named once."""
    failures = []
    reasons = ["port 4713 of ::1 stays taken", "port 4713 of 127.0.0.1 stays taken",
               "port 40123 of 127.0.0.1 is taken"] + ["installing a package needs root"] * 4 + [
        "no mount namespace here: unshare: failed"] * 24
    lines, listing = summarise("en", skips_of(reasons))
    counted = [re.match(r"test: (\d+) skipped \(([^)]*)\)", line).groups() for line in lines[:-2]]
    expect(failures, "groups", counted, [("24", "from this machine"), ("4", "from running as a user"),
                                         ("3", "from this machine")])
    if "(port 4713, 40123)" not in lines[2]:
        failures.append(f"the ports are not named once each: {lines[2]!r}")
    expect(failures, "the listing's lines", len(listing.splitlines()), len(reasons))
    return failures


def speaks_japanese_but_for_the_last_line():
    failures = []
    lines, _ = summarise("ja", skips_of(["root may open any file"]))
    expect(failures, "lines", len(lines), 3)
    for line in lines[:-1]:
        if not re.search(r"[\u3040-\u30ff]", line) or not line.endswith("。"):
            failures.append(f"not Japanese: {line!r}")
    expect(failures, "the last line", lines[-1:], ["test: 99 passed, 0 failed, 1 skipped"])
    return failures


CASES = {
    "counts_every_suite_in_the_line_machines_read": lambda name: counts_every_suite_in_the_line_machines_read(),
    "counts_from_ctests_own_line_not_a_quoted_one": lambda name: counts_from_ctests_own_line_not_a_quoted_one(),
    "says_nothing_of_skips_where_none_skipped": lambda name: says_nothing_of_skips_where_none_skipped(),
    "finds_a_parameterised_gtest_case_and_its_message":
        lambda name: finds_a_parameterised_gtest_case_and_its_message(),
    **{f"groups_{name}": lambda name: groups_a_reason(name[len("groups_"):]) for name in GROUP_ROWS},
    "counts_a_group_once_most_cases_first": lambda name: counts_a_group_once_most_cases_first(),
    "speaks_japanese_but_for_the_last_line": lambda name: speaks_japanese_but_for_the_last_line(),
}


if __name__ == "__main__":
    sys.exit(case_table.main(CASES, lambda name: CASES[name](name)))
