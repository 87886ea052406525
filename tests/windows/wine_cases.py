#!/usr/bin/env python3
"""The Windows executable run under Wine: standard output as exact bytes, and the exit status.

Two tables. The platform cases run on Wine's own audio stack, the real platform: its own level, its refusal of a
set, no server, the class disabled. The scripted cases put the project's scripted endpoint (an in-process COM
server, see scripted_endpoint/) in the prefix in place of the system's device enumerator, and check every path on
the Windows runtime: what the executable writes, its exit status, and the scripted endpoint's log of every call,
reference count, destruction and apartment event.

--setup creates the private prefix once, puts the scripted endpoint in it and starts its wineserver; --cleanup
stops the wineserver.

Environment: TONMAR_EXE (the executable), TONMAR_SCRIPTED_ENDPOINT (the scripted endpoint DLL), WINEPREFIX (private
prefix), LOCPATH (compiled locales), PULSE_SERVER (the private sound server).
"""
import os
import shutil
import struct
import subprocess
import sys
import tempfile
from collections import namedtuple

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
import case_table  # noqa: E402
from expected_texts import USAGE, confirmation, report  # noqa: E402

JAPANESE = "ja_JP.UTF-8"
GERMAN = "de_DE.UTF-8"  # code page 1252, decimal comma


def console(text, codepage="cp932"):
    """What a console program writes in text mode: CR LF line ends, in the locale's code page."""
    return text.replace("\n", "\r\n").encode(codepage)


# ---- Wine's own audio stack ----

Platform = namedtuple("Platform", "locale arguments environment server status output")
# Wine 8.0 keeps its own master level, starting at full volume, whatever the server's sink says.
WINE_REPORT = console(USAGE + report("1.000000"))

PLATFORM_CASES = {
    # Wine's C runtime takes code page 932 (Shift-JIS) for a Japanese locale.
    "report_in_shift_jis": Platform(JAPANESE, [], {}, True, 0, WINE_REPORT),
    "two_arguments_report": Platform(JAPANESE, ["0.5", "0.7"], {}, True, 0, WINE_REPORT),
    "three_arguments_report": Platform(JAPANESE, ["0.5", "0.7", "1"], {}, True, 0, WINE_REPORT),
    # Every message begins with Japanese, which code page 1252 and the C locale lack.
    "c_locale_shows_nothing": Platform("C", [], {}, True, 0, b""),
    "code_page_1252_shows_nothing": Platform("en_US.UTF-8", [], {}, True, 0, b""),
    # Wine 8.0 does not implement SetMasterVolumeLevelScalar: a real platform refusing a set.
    "wine_refuses_the_set_exits_5": Platform(JAPANESE, ["0.5"], {}, True, 5, b""),
    "wine_refuses_the_set_of_full_width_digits_exits_5": Platform(JAPANESE, ["\uff10\uff0e\uff15"], {}, True, 5, b""),
    "no_server_exits_2": Platform(JAPANESE, ["0.5"], {}, False, 2, b""),
    "no_server_report_leaves_usage": Platform(JAPANESE, [], {}, False, 2, console(USAGE)),
    "enumerator_class_disabled_exits_1": Platform(JAPANESE, ["0.5"], {"WINEDLLOVERRIDES": "mmdevapi=d"}, True, 1,
                                                  b""),
}


# ---- the scripted endpoint ----

Scripted = namedtuple("Scripted", "locale arguments script status output log")

CREATE = ["DllGetClassObject(CLSID_MMDeviceEnumerator, IID_IClassFactory)", "apartment: MTA",
          "factory.CreateInstance(null, IID_IMMDeviceEnumerator)"]
ENDPOINT = "enumerator.GetDefaultAudioEndpoint(eRender, eConsole)"
ACTIVATE = "device.Activate(IID_IAudioEndpointVolume, CLSCTX_ALL, null)"
READ = "volume.GetMasterVolumeLevelScalar"
VOLUME_RELEASED = ["volume.Release -> 0", "volume destroyed"]
DEVICE_RELEASED = ["device.Release -> 0", "device destroyed"]
ENUMERATOR_RELEASED = ["enumerator.Release -> 0", "enumerator destroyed"]
# The spy's view: one CoUninitialize, balancing the one join, after which the thread is out of the apartment.
UNINITIALIZED = ["CoUninitialize (apartment references 1)", "left the apartment"]
OPENED = CREATE + [ENDPOINT, ACTIVATE, READ]
CLOSED = VOLUME_RELEASED + DEVICE_RELEASED + ENUMERATOR_RELEASED + UNINITIALIZED
# A run that ends at the endpoint or at the activation, with what it releases, newest first.
ENDED_AT_ENDPOINT = CREATE + [ENDPOINT] + ENUMERATOR_RELEASED + UNINITIALIZED
ENDED_AT_ACTIVATION = CREATE + [ENDPOINT, ACTIVATE] + DEVICE_RELEASED + ENUMERATOR_RELEASED + UNINITIALIZED


def set_call(level):
    """The set as the endpoint logs it: the single-precision level by its bits, and the event context."""
    bits = struct.unpack("<I", struct.pack("<f", level))[0]
    return f"volume.SetMasterVolumeLevelScalar(0x{bits:08x}, GUID_NULL)"


def report_run(level_printed, script="level=0.2", arguments=()):
    return Scripted(JAPANESE, list(arguments), script, 0, console(USAGE + report(level_printed)), OPENED + CLOSED)


def set_run(argument, level_set, output, locale=JAPANESE, script="level=0.2"):
    return Scripted(locale, [argument], script, 0, output, OPENED + [set_call(level_set)] + CLOSED)


def confirms(requested):
    return console(confirmation("0.200000", requested))


def failed_stage(script, status, log, arguments=("0.5",), output=b""):
    return Scripted(JAPANESE, list(arguments), script, status, output, log)


SCRIPTED_CASES = {
    "report_reads_the_level": report_run("0.200000"),
    "report_of_a_level_below_one_percent": report_run("0.001000", script="level=0.001"),
    "two_arguments_report_without_setting": report_run("0.200000", arguments=["0.5", "0.7"]),
    "three_arguments_report_without_setting": report_run("0.200000", arguments=["0.5", "0.7", "1"]),
    "set_confirms_before_and_after": set_run("0.5", 0.5, confirms("0.500000")),
    "set_of_the_level_in_force_still_sets": set_run("0.2", 0.2, confirms("0.200000")),
    # As a double 0.1234565 prints 0.123456; its single-precision neighbour prints 0.123457.
    "set_narrows_to_single_precision": set_run("0.1234565", 0.1234565, confirms("0.123457")),
    "leading_white_space_is_skipped": set_run(" \t0.25", 0.25, confirms("0.250000")),
    "trailing_letters_are_ignored": set_run("0.25abc", 0.25, confirms("0.250000")),
    # msvcrt's wcstod reads these; the decimal scan stops them before it does.
    "hexadecimal_ends_at_its_leading_zero": set_run("0x1", 0.0, confirms("0.000000")),
    "infinity_is_no_number": set_run("inf", 0.0, confirms("0.000000")),
    "not_a_number_is_no_number": set_run("nan", 0.0, confirms("0.000000")),
    "only_e_is_an_exponent_letter": set_run("1d-1", 1.0, confirms("1.000000")),
    "full_width_digits_are_no_number": set_run("\uff10\uff0e\uff15", 0.0, confirms("0.000000")),
    "letters_only_set_zero": set_run("abc", 0.0, confirms("0.000000")),
    # A German locale reads the comma; its code page 1252 has no Japanese, so nothing is shown.
    "comma_locale_reads_the_comma": set_run("0,5", 0.5, b"", locale=GERMAN),
    "comma_locale_stops_at_the_point": set_run("0.5", 0.0, b"", locale=GERMAN),
    "point_locale_stops_at_the_comma": set_run("0,5", 0.0, confirms("0.000000")),
    # Nothing clamps: the endpoint refuses a level outside 0 to 1, as Windows does, and nothing is confirmed.
    "above_one_is_refused_exits_5": failed_stage("", 5, OPENED + [set_call(1.5)] + CLOSED, arguments=["1.5"]),
    "negative_is_refused_exits_5": failed_stage("", 5, OPENED + [set_call(-1.0)] + CLOSED, arguments=["-1"]),
    "failed_set_exits_5_without_confirmation":
        failed_stage("set=0x80004005", 5, OPENED + [set_call(0.5)] + CLOSED),
    "failed_enumerator_uninitializes_and_exits_1":
        failed_stage("create=0x80040154", 1, CREATE + UNINITIALIZED),
    "failed_endpoint_releases_the_enumerator_and_exits_2":
        failed_stage("endpoint=0x80070490", 2, ENDED_AT_ENDPOINT),
    "failed_activation_releases_device_then_enumerator_and_exits_3":
        failed_stage("activate=0x80004002", 3, ENDED_AT_ACTIVATION),
    "failed_read_releases_all_three_and_exits_4_before_setting":
        failed_stage("read=0x80004005", 4, OPENED + CLOSED),
    "failed_read_in_report_mode_leaves_only_the_usage_text":
        failed_stage("read=0x80004005", 4, OPENED + CLOSED, arguments=[], output=console(USAGE)),
    "enumerator_without_an_object_exits_1": failed_stage("null=create", 1, CREATE + UNINITIALIZED),
    "endpoint_without_a_device_exits_2": failed_stage("null=endpoint", 2, ENDED_AT_ENDPOINT),
    "activation_without_a_control_exits_3": failed_stage("null=activate", 3, ENDED_AT_ACTIVATION),
    # S_FALSE and other positive statuses are successes.
    "positive_statuses_count_as_success":
        set_run("0.5", 0.5, confirms("0.500000"), script="level=0.2 create=1 endpoint=1 activate=1 read=1 set=1"),
}

CASES = {**{f"platform.{name}": case for name, case in PLATFORM_CASES.items()},
         **{f"scripted.{name}": case for name, case in SCRIPTED_CASES.items()}}


def wine_environment(extra=None):
    env = dict(os.environ, WINEDEBUG="-all")
    env.update(extra or {})
    return env


def system_folder():
    """Where 32-bit system DLLs live in the prefix: SysWOW64 in a 64-bit prefix, System32 in a 32-bit one."""
    windows = os.path.join(os.environ["WINEPREFIX"], "drive_c", "windows")
    wow64 = os.path.join(windows, "syswow64")
    return wow64 if os.path.isdir(wow64) else os.path.join(windows, "system32")


def setup():
    prefix = os.environ["WINEPREFIX"]
    if not os.path.exists(os.path.join(prefix, "system.reg")):
        # No Mono or Gecko: the prefix only has to run a console program.
        subprocess.run(["wineboot", "-i"], env=wine_environment({"WINEDLLOVERRIDES": "mscoree,mshtml="}),
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, check=True, timeout=300)
    # The scripted endpoint takes the place of the enumerator's DLL file. Wine loads its own built-in enumerator
    # still, unless a case asks for the file (WINEDLLOVERRIDES=mmdevapi=n).
    endpoint = os.environ.get("TONMAR_SCRIPTED_ENDPOINT", "")
    if os.path.isfile(endpoint):
        shutil.copyfile(endpoint, os.path.join(system_folder(), "mmdevapi.dll"))
    # Cases compare with Wine's level; a server at full volume agrees with it, should Wine ever read the server's.
    subprocess.run(["pactl", "set-sink-volume", "@DEFAULT_SINK@", "100%"], check=True)
    # A persistent wineserver keeps each case fast and lets no case wait for one to linger and exit.
    subprocess.run(["wineserver", "-k"], env=wine_environment(), stderr=subprocess.DEVNULL)
    subprocess.Popen(["wineserver", "-p"], env=wine_environment(), stdin=subprocess.DEVNULL,
                     stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, start_new_session=True).wait()
    return 0


def cleanup():
    subprocess.run(["wineserver", "-k"], env=wine_environment(), stderr=subprocess.DEVNULL)
    return 0


def run_tool(locale, arguments, env):
    env["LC_ALL"] = locale
    return subprocess.run(["wine", os.environ["TONMAR_EXE"], *arguments], env=env, stdin=subprocess.DEVNULL,
                          stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, timeout=60)


def compare(result, status, output):
    failures = []
    if result.returncode != status:
        failures.append(f"exit status {result.returncode}, expected {status}")
    if result.stdout != output:
        failures.append(f"standard output {result.stdout!r},\n expected {output!r}")
    return failures


def run_platform_case(case):
    env = wine_environment(case.environment)
    if not case.server:
        env["PULSE_SERVER"] = "unix:" + os.path.join(os.environ["WINEPREFIX"], "no-such-server")
    return compare(run_tool(case.locale, case.arguments, env), case.status, case.output)


def run_scripted_case(case):
    if not os.path.isfile(os.environ.get("TONMAR_SCRIPTED_ENDPOINT", "")):
        raise case_table.Skip("TONMAR_SCRIPTED_ENDPOINT names no file; build it first with: "
                              "cmake --preset windows-dev && cmake --build --preset windows-dev")
    with tempfile.TemporaryDirectory() as scratch:
        log_path = os.path.join(scratch, "calls.log")
        env = wine_environment({
            "WINEDLLOVERRIDES": "mmdevapi=n",
            "TONMAR_SCRIPT": case.script,
            # Wine's drive Z: is the Unix root.
            "TONMAR_SCRIPT_LOG": "Z:" + log_path.replace("/", "\\"),
        })
        result = run_tool(case.locale, case.arguments, env)
        log = open(log_path).read().splitlines() if os.path.exists(log_path) else []
    failures = compare(result, case.status, case.output)
    if log != case.log:
        failures.append("calls:\n  " + "\n  ".join(log) + "\n expected:\n  " + "\n  ".join(case.log))
    return failures


def run_case(name):
    case = CASES[name]
    return run_scripted_case(case) if isinstance(case, Scripted) else run_platform_case(case)


if __name__ == "__main__":
    sys.exit(case_table.main(CASES, run_case, setup, cleanup, needs_file="TONMAR_EXE"))
