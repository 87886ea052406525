#!/usr/bin/env python3
"""Records what a real sound server answers the native tool, as seeds for the reply fuzz target and for the replay
tests: for a report and for a set, every byte the server sent on the tool's connection.

    capture_replies.py TOOL SERVER_SOCKET NAME OUTPUT_FOLDER   writes NAME-report and NAME-set
"""
import os
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "pulse"))
from pulse_proxy import PulseProxy  # noqa: E402


def capture(tool, server_socket, arguments):
    with tempfile.TemporaryDirectory() as scratch:
        with PulseProxy(os.path.join(scratch, "proxy"), server_socket) as proxy:
            subprocess.run([tool, *arguments], env=dict(os.environ, PULSE_SERVER="unix:" + proxy.listen_path,
                                                         LC_ALL="C.UTF-8"),
                           stdout=subprocess.DEVNULL, check=True, timeout=10)
            deadline = time.monotonic() + 5
            while not proxy.answers and time.monotonic() < deadline:
                time.sleep(0.01)
    return proxy.answers[0]


def main():
    if len(sys.argv) != 5:
        print(__doc__, file=sys.stderr)
        return 2
    tool, server_socket, name, output = sys.argv[1:]
    for job, arguments in (("report", []), ("set", ["0.5"])):
        with open(os.path.join(output, f"{name}-{job}"), "wb") as seed:
            seed.write(capture(tool, server_socket, arguments))
    return 0


if __name__ == "__main__":
    sys.exit(main())
