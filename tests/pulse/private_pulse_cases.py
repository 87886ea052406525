#!/usr/bin/env python3
"""scripts/private-pulse in a folder that holds what it did not make: it signals no process but its own daemon,
deletes no file of anybody else's, and serves no socket of anybody else's as its own.

Environment: PRIVATE_PULSE (the script).
"""
import os
import socket
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
import case_table  # noqa: E402
from case_table import expect  # noqa: E402


def private_pulse(*arguments):
    return subprocess.run([os.environ["PRIVATE_PULSE"], *arguments], stdin=subprocess.DEVNULL,
                          stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=30)


def write(path, text):
    with open(path, "w") as file:
        file.write(text)


def read(path):
    """The file's text, or None where it is gone."""
    try:
        with open(path) as file:
            return file.read()
    except FileNotFoundError:
        return None


def stop_spares_a_process_that_is_not_its_daemon():
    """The pid file names a live process, but not the daemon of this folder (its number taken since)."""
    failures = []
    with tempfile.TemporaryDirectory() as folder:
        other = subprocess.Popen(["sleep", "30"])
        try:
            write(os.path.join(folder, "pid"), f"{other.pid}\n")
            result = private_pulse("stop", folder)
            expect(failures, "exit status", result.returncode, 0)
            expect(failures, "the other process still runs", other.poll(), None)
        finally:
            other.kill()
            other.wait()
    return failures


def stop_leaves_a_file_that_is_no_pid_file():
    """None of these texts may name a process in any reading, so that a script that signals whatever the file holds
    fails here without signalling anything."""
    failures = []
    with tempfile.TemporaryDirectory() as folder:
        for text in ["notes of mine\n", "12 34\n", "\n"]:
            write(os.path.join(folder, "pid"), text)
            result = private_pulse("stop", folder)
            expect(failures, f"exit status ({text!r})", result.returncode, 0)
            expect(failures, f"the file ({text!r})", read(os.path.join(folder, "pid")), text)
    return failures


def start_refuses_a_socket_of_somebody_elses():
    """A socket that a server of somebody else's serves: neither removed nor passed off as the private server."""
    failures = []
    with tempfile.TemporaryDirectory() as folder:
        path = os.path.join(folder, "native")
        with socket.socket(socket.AF_UNIX, socket.SOCK_STREAM) as listener:
            listener.bind(path)
            listener.listen(4)
            try:
                result = private_pulse("start", folder)
            finally:
                private_pulse("stop", folder)
            expect(failures, "exit status", result.returncode, 1)
            expect(failures, "output", result.stdout, b"")
            expect(failures, "the socket is still there", os.path.exists(path), True)
            if b"not this script's" not in result.stderr:
                failures.append(f"standard error says nothing of the socket: {result.stderr!r}")
    return failures


def refuses_a_folder_of_another_user():
    if os.geteuid() != 0:
        raise case_table.Skip("giving a folder to another user needs root")
    failures = []
    with tempfile.TemporaryDirectory() as scratch:
        folder = os.path.join(scratch, "theirs")
        os.mkdir(folder)
        os.chown(folder, 65534, 65534)
        for command in ("start", "stop"):
            result = private_pulse(command, folder)
            expect(failures, f"{command}: exit status", result.returncode, 1)
            expect(failures, f"{command}: what is in the folder", os.listdir(folder), [])
    return failures


def stop_and_running_make_no_folder():
    failures = []
    with tempfile.TemporaryDirectory() as scratch:
        missing = os.path.join(scratch, "missing")
        for command, status in (("stop", 0), ("running", 1)):
            result = private_pulse(command, missing)
            expect(failures, f"{command}: exit status", result.returncode, status)
            expect(failures, f"{command}: standard error", result.stderr, b"")
            expect(failures, f"{command}: the folder was made", os.path.exists(missing), False)
    return failures


def stop_says_nothing_of_a_daemon_gone():
    """A pid file of a process that has ended: the script finds nothing running, quietly."""
    failures = []
    with tempfile.TemporaryDirectory() as folder:
        gone = subprocess.Popen(["true"])
        gone.wait()
        write(os.path.join(folder, "pid"), f"{gone.pid}\n")
        for command in ("running", "stop"):
            result = private_pulse(command, folder)
            expect(failures, f"{command}: standard error", result.stderr, b"")
    return failures


def needs_pulseaudio():
    if subprocess.run(["sh", "-c", "command -v pulseaudio && command -v pactl"], stdout=subprocess.DEVNULL).returncode:
        raise case_table.Skip("PulseAudio and pactl are not installed")


def pactl(address, *arguments):
    return subprocess.run(["pactl", *arguments], env=dict(os.environ, PULSE_SERVER=address), check=True,
                          stdout=subprocess.PIPE, text=True, timeout=10).stdout


def level_survives_an_idle_exit():
    """A daemon that exits after its idle time, then starts again: the virtual output has the level set before."""
    needs_pulseaudio()
    failures = []
    with tempfile.TemporaryDirectory() as folder:
        try:
            address = private_pulse("start", folder, "1").stdout.decode().strip()
            pactl(address, "set-sink-volume", "@DEFAULT_SINK@", "37%")
            for _ in range(200):
                if private_pulse("running", folder).returncode != 0:
                    break
                time.sleep(0.05)
            else:
                failures.append("the daemon did not exit after its idle time")
            address = private_pulse("start", folder, "1").stdout.decode().strip()
            if "37%" not in pactl(address, "get-sink-volume", "@DEFAULT_SINK@"):
                failures.append(f"the level after a restart: {pactl(address, 'get-sink-volume', '@DEFAULT_SINK@')}")
        finally:
            private_pulse("stop", folder)
    return failures


def two_starts_at_once_start_one_daemon():
    needs_pulseaudio()
    failures = []
    with tempfile.TemporaryDirectory() as folder:
        try:
            starts = [subprocess.Popen([os.environ["PRIVATE_PULSE"], "start", folder], stdin=subprocess.DEVNULL,
                                       stdout=subprocess.PIPE, stderr=subprocess.PIPE) for _ in range(2)]
            results = [start.communicate(timeout=30) for start in starts]
            expect(failures, "exit statuses", [start.returncode for start in starts], [0, 0])
            expect(failures, "both print the same address", len({out for out, _ in results}), 1)
            socket_argument = f"socket={os.path.join(os.path.realpath(folder), 'native')}".encode()
            daemons = [pid for pid in os.listdir("/proc") if pid.isdigit() and
                       socket_argument in read_bytes(f"/proc/{pid}/cmdline")]
            expect(failures, "daemons serving the folder", len(daemons), 1)
        finally:
            private_pulse("stop", folder)
    return failures


def read_bytes(path):
    try:
        with open(path, "rb") as file:
            return file.read()
    except OSError:
        return b""


CASES = {
    "stop_and_running_make_no_folder": stop_and_running_make_no_folder,
    "stop_says_nothing_of_a_daemon_gone": stop_says_nothing_of_a_daemon_gone,
    "level_survives_an_idle_exit": level_survives_an_idle_exit,
    "two_starts_at_once_start_one_daemon": two_starts_at_once_start_one_daemon,
    "stop_spares_a_process_that_is_not_its_daemon": stop_spares_a_process_that_is_not_its_daemon,
    "stop_leaves_a_file_that_is_no_pid_file": stop_leaves_a_file_that_is_no_pid_file,
    "start_refuses_a_socket_of_somebody_elses": start_refuses_a_socket_of_somebody_elses,
    "refuses_a_folder_of_another_user": refuses_a_folder_of_another_user,
}


if __name__ == "__main__":
    sys.exit(case_table.main(CASES, lambda name: CASES[name]()))
