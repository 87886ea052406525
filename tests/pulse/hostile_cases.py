#!/usr/bin/env python3
"""The native tool against a server that sends what no server should: each case ends the run with a status from 2
to 5 within the run's deadline, never a crash or a hang, with nothing on standard error.

Environment: TONMAR (the native executable).
"""
import os
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
import case_table  # noqa: E402
from case_table import expect  # noqa: E402
import expected_texts  # noqa: E402
from scripted_server import (AUTHORISED, CLOSE, HANG, NAMED, RESET, ScriptedServer, error, full_queue,  # noqa: E402
                             packet, raw, reply, sink_fields, then_close, u32)

DEADLINE = 5.0
GOOD_SINK = reply(sink_fields([0x8000, 0x8000]))


def case(script, status, seconds=1.0, output=b""):
    """The set of 0.5 against the script ends with `status` and `output` within `seconds`."""
    def run():
        failures = []
        with tempfile.TemporaryDirectory() as scratch:
            with ScriptedServer(os.path.join(scratch, "native"), script):
                started = time.monotonic()
                result = subprocess.run([os.environ["TONMAR"], "0.5"],
                                        env=dict(os.environ, PULSE_SERVER="unix:" + os.path.join(scratch, "native"),
                                                 LC_ALL="C.UTF-8"),
                                        stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                                        timeout=30)
                elapsed = time.monotonic() - started
        expect(failures, "exit status", result.returncode, status)
        expect(failures, "output", result.stdout, output)
        expect(failures, "standard error", result.stderr, b"")
        if elapsed > seconds:
            failures.append(f"the run took {elapsed:.2f} s, more than {seconds} s")
        return failures
    return run


def first_answering_server_decides(first_script, status, at_the_deadline=False):
    """A list of two servers, the second well-formed: the first that takes the connection decides, as for the client
    library, so a first one that refuses, misbehaves or hangs up before it answers ends the run, and the second is
    never asked. One that keeps hanging up is tried again until the deadline; pactl, the judge, never reaches the
    second either."""
    def run():
        failures = []
        with tempfile.TemporaryDirectory() as scratch:
            first, second = os.path.join(scratch, "first"), os.path.join(scratch, "second")
            environment = dict(os.environ, PULSE_SERVER=f"unix:{first} unix:{second}", LC_ALL="C.UTF-8")
            with ScriptedServer(first, first_script), \
                    ScriptedServer(second, [AUTHORISED, NAMED, GOOD_SINK, reply()]) as good:
                if at_the_deadline:
                    judged = subprocess.run(["pactl", "info"], env=environment, stdin=subprocess.DEVNULL,
                                            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=10)
                    expect(failures, "pactl's status", judged.returncode, 1)
                    expect(failures, "pactl's requests to the second server", list(good.requests), [])
                started = time.monotonic()
                result = subprocess.run([os.environ["TONMAR"], "0.5"], env=environment, stdin=subprocess.DEVNULL,
                                        stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=30)
                seconds = time.monotonic() - started
                asked = list(good.requests)
        expect(failures, "exit status", result.returncode, status)
        expect(failures, "standard error", result.stderr, b"")
        expect(failures, "requests to the second server", asked, [])
        if at_the_deadline and not DEADLINE - 0.25 <= seconds <= DEADLINE + 0.5:
            failures.append(f"the run took {seconds:.2f} s, expected to end at the deadline of {DEADLINE} s")
        return failures
    return run


def retries_end_at_the_deadline():
    failures = []
    with tempfile.TemporaryDirectory() as scratch:
        busy = full_queue(os.path.join(scratch, "native"))
        try:
            started = time.monotonic()
            result = subprocess.run([os.environ["TONMAR"], "0.5"],
                                    env=dict(os.environ, PULSE_SERVER="unix:" + os.path.join(scratch, "native")),
                                    stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                                    timeout=30)
            seconds = time.monotonic() - started
        finally:
            for end in busy:
                end.close()
    expect(failures, "exit status", result.returncode, 2)
    expect(failures, "standard error", result.stderr, b"")
    # The last pause is not begun when it would end past the deadline.
    if not DEADLINE - 0.25 <= seconds <= DEADLINE + 0.5:
        failures.append(f"the retries took {seconds:.2f} s, expected to end at the deadline of {DEADLINE} s")
    return failures


CASES = {
    "refusing_server_ends_the_search": first_answering_server_decides([error(1)], 2),
    "misbehaving_server_ends_the_search": first_answering_server_decides([reply(b"Z\0\0\0\x23")], 2),
    # A server at its limit of clients hangs up so; it is tried again, but only it.
    "hang_up_before_the_answer_ends_the_search": first_answering_server_decides([CLOSE], 2, True),
    "reset_before_the_answer_ends_the_search": first_answering_server_decides([RESET], 2, True),
    # A well-formed server, as a check on the script itself.
    "well_formed_server_sets": case([AUTHORISED, NAMED, GOOD_SINK, reply()], 0,
                                    output=expected_texts.confirmation("0.500000", "0.500000").encode()),
    "absurd_length_exits_2": case([raw(packet(b"", length=0xFFFFFFF0))], 2),
    "packet_cut_short_then_hang_up_exits_2": case([then_close(raw(packet(u32(2) + u32(0) + u32(35))[:-3]))], 2),
    "wrong_type_for_the_version_exits_2": case([reply(b"t35\0")], 2),
    "unknown_tag_exits_2": case([reply(b"Z\0\0\0\x23")], 2),
    "impossible_version_exits_2": case([reply(u32(0))], 2),
    "refused_authentication_exits_2": case([error(1)], 2),
    "audio_instead_of_a_reply_exits_2": case([raw(packet(u32(2) + u32(0) + u32(35), channel=0))], 2),
    "more_channels_than_the_protocol_allows_exits_2": case([AUTHORISED, NAMED, reply(sink_fields([1] * 33))], 2),
    "string_without_its_end_exits_2": case([AUTHORISED, NAMED, reply(u32(4) + b"tsink")], 2),
    "no_default_sink_exits_2": case([AUTHORISED, NAMED, error(5)], 2),
    "refused_set_exits_5": case([AUTHORISED, NAMED, GOOD_SINK, error(1)], 5),
    "malformed_confirmation_exits_5": case([AUTHORISED, NAMED, GOOD_SINK, reply(u32(1))], 5),
    "confirmation_that_never_comes_exits_5_at_the_deadline": case([AUTHORISED, NAMED, GOOD_SINK, HANG], 5,
                                                                  DEADLINE + 0.5),
    "lookup_that_never_comes_exits_2_at_the_deadline": case([AUTHORISED, NAMED, HANG], 2, DEADLINE + 0.5),
    "server_forever_busy_is_retried_until_the_deadline_exits_2": retries_end_at_the_deadline,
}


if __name__ == "__main__":
    sys.exit(case_table.main(CASES, lambda name: CASES[name]()))
