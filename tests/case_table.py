"""The command line shared by the table-driven end-to-end cases: list them, run one, or set up and clean up."""
import sys


def main(cases, run_case, setup=None, cleanup=None):
    command = sys.argv[1:]
    if command == ["--list"]:
        print("\n".join(cases))
        return 0
    if command == ["--setup"] and setup:
        return setup()
    if command == ["--cleanup"] and cleanup:
        return cleanup()
    if len(command) == 1 and command[0] in cases:
        failures = run_case(command[0])
        for failure in failures:
            print(f"{command[0]}: {failure}")
        return 1 if failures else 0
    print(f"usage: {sys.argv[0]} --list | CASE" + (" | --setup | --cleanup" if setup else ""), file=sys.stderr)
    return 2
