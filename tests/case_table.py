"""The command line shared by the table-driven end-to-end cases: list them, run one, or set up and clean up."""
import os
import sys

# CTest's SKIP_RETURN_CODE for the cases: the case could not run here, which is neither a pass nor a failure.
SKIPPED = 77


def expect(failures, what, actual, expected):
    """Adds a failure to the list when actual is not what was expected."""
    if actual != expected:
        failures.append(f"{what}: {actual!r}, expected {expected!r}")


class Skip(Exception):
    """Raised by a case that cannot run here; its message says why."""


def main(cases, run_case, setup=None, cleanup=None, needs_file=None):
    """needs_file: an environment variable naming a file without which a case or the setup is skipped."""
    command = sys.argv[1:]
    if command == ["--list"]:
        print("\n".join(cases))
        return 0
    if needs_file and command != ["--cleanup"] and not os.path.isfile(os.environ.get(needs_file, "")):
        print(f"skipped: {needs_file} names no file ({os.environ.get(needs_file, '')!r}); "
              "build it first with: cmake --preset windows && cmake --build --preset windows")
        return SKIPPED
    if command == ["--setup"] and setup:
        return setup()
    if command == ["--cleanup"] and cleanup:
        return cleanup()
    if len(command) == 1 and command[0] in cases:
        try:
            failures = run_case(command[0])
        except Skip as reason:
            print(f"skipped: {reason}")
            return SKIPPED
        for failure in failures:
            print(f"{command[0]}: {failure}")
        return 1 if failures else 0
    print(f"usage: {sys.argv[0]} --list | CASE" + (" | --setup | --cleanup" if setup else ""), file=sys.stderr)
    return 2
