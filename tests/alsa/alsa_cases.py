#!/usr/bin/env python3
"""The native tool on ALSA's mixer, where no sound server answers, through real alsa-lib.

Each case writes the elements of the tests' scripted control device (scripted_ctl.cpp) into a state file, aims ALSA's
default control device at it from a fresh home folder's .asoundrc, and runs the tool with no sound server to find.
The device's log says what the tool read and wrote; amixer, run on the same device, judges the scale.

Environment: TONMAR (the native executable), TONMAR_SCRIPTED_CTL (the plugin), TONMAR_UNUSABLE_LIBASOUND (a folder
whose libasound.so.2 lacks the mixer), TONMAR_UNBOUND_LIBASOUND (a folder whose libasound.so.2 can be bound only
lazily), TONMAR_RELAY_CTL (a plugin that needs a library that needs the client library; unset where the client
library was not there to link it, as are the next two), TONMAR_SAME_NAME_RELAY_CTL (the same plugin, whose library
has the file name of TONMAR_SAME_NAME_HOOK's, a configuration hook's library), LOCPATH (compiled locales).
"""
import glob
import math
import os
import re
import resource
import shutil
import signal
import socket
import struct
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
import case_table  # noqa: E402
from case_table import expect  # noqa: E402
import expected_texts  # noqa: E402

USAGE = expected_texts.USAGE.encode()


class Device:
    """A home folder whose ALSA default control device is the scripted one, with the given elements: each a line
    "NAME CHANNELS MIN MAX DB VALUES [flags]" (see scripted_ctl.cpp)."""

    def __init__(self, *elements, default_ctl=None, noisy=False, configuration="", maps=False, signals=None):
        """configuration: lines for the .asoundrc ahead of the default control device, each may name {home};
        default_ctl may name {home} and {scripted}, the scripted device's own settings; maps: the device logs the
        client library's files mapped when it opens; signals: how the device takes signals as it opens (see
        scripted_ctl.cpp)."""
        self.home = tempfile.mkdtemp(prefix="tonmar-alsa-")
        self.state = os.path.join(self.home, "state")
        self.log = os.path.join(self.home, "log")
        with open(self.state, "w") as state:
            state.write("".join(line + "\n" for line in elements))
        scripted = (f'state "{self.state}"; log "{self.log}"' + ('; noisy "yes"' if noisy else "")
                    + ('; maps "yes"' if maps else "") + (f'; signals "{signals}"' if signals else ""))
        default_ctl = (default_ctl or "type tonmar_scripted; {scripted}").replace("{scripted}", scripted).replace(
            "{home}", self.home)
        with open(os.path.join(self.home, ".asoundrc"), "w") as config:
            config.write(configuration.format(home=self.home))
            config.write(f'ctl_type.tonmar_scripted {{ lib "{os.environ["TONMAR_SCRIPTED_CTL"]}" }}\n'
                         f"ctl.!default {{ {default_ctl} }}\n")

    def __enter__(self):
        return self

    def __exit__(self, *_):
        shutil.rmtree(self.home)

    def environment(self):
        # No sound server anywhere the tool looks: none named, no client configuration, an empty runtime folder.
        environment = {name: value for name, value in os.environ.items()
                       if name not in ("PULSE_SERVER", "PULSE_RUNTIME_PATH", "PULSE_COOKIE", "PULSE_CONFIG_PATH")}
        return dict(environment, HOME=self.home, XDG_RUNTIME_DIR=self.home, XDG_CONFIG_HOME=self.home,
                    PULSE_CLIENTCONFIG=os.path.join(self.home, "no-client.conf"), LC_ALL="C.UTF-8")

    def tonmar(self, *arguments, env=None, **popen):
        return subprocess.run([os.environ["TONMAR"], *arguments], env=env or self.environment(),
                              stdin=subprocess.DEVNULL,
                              **dict({"stdout": subprocess.PIPE, "stderr": subprocess.PIPE, "timeout": 30}, **popen))

    def amixer(self, *arguments):
        return subprocess.run(["amixer", "-D", "default", *arguments], env=self.environment(), check=True,
                              stdout=subprocess.PIPE, text=True, timeout=30).stdout

    def mapped_percents(self, name):
        """amixer's own reading of the element on alsamixer's scale, a whole percent per channel."""
        report = self.amixer("-M", "sget", name)
        return [int(p) for p in re.findall(r"Playback -?\d+ \[(\d+)%\]", report)]

    def elements(self):
        with open(self.state) as state:
            return {line.split()[0]: line.split() for line in state}

    def values(self, name):
        return [int(v) for v in self.elements()[name][5].split(",")]

    def log_lines(self):
        if not os.path.exists(self.log):
            return []
        with open(self.log) as log:
            return log.read().splitlines()

    def writes(self):
        return [line for line in self.log_lines() if line.startswith("write ")]

    def copy(self):
        """A second device with the same elements and values, for amixer to change."""
        with open(self.state) as state:
            return Device(*state.read().splitlines())


def loaded_libraries(device, result_of):
    """The file names of every library the dynamic linker mapped during result_of(environment), and its result: the
    linker makes a link map for each file it maps, and for no other (the tool's own questions whether a library is
    loaded already, which it answers with a name too, map nothing)."""
    traces = tempfile.mkdtemp(prefix="tonmar-ld-")
    try:
        result = result_of(dict(device.environment(), LD_DEBUG="files", LD_DEBUG_OUTPUT=os.path.join(traces, "ld")))
        traced = "".join(open(os.path.join(traces, name)).read() for name in os.listdir(traces))
    finally:
        shutil.rmtree(traces)
    return re.findall(r"file=(\S+) \[\d+\];  generating link map", traced), result


# alsa-plugins' files that link the client library: loading any of them loads the client library with it.
CLIENT_LIBRARY_PLUGINS = ("libasound_module_conf_pulse.so", "libasound_module_ctl_pulse.so",
                          "libasound_module_pcm_pulse.so")


def expect_no_libpulse(failures, libraries):
    expect(failures, "sound server client libraries loaded",
           [name for name in libraries if "libpulse" in name or os.path.basename(name) in CLIENT_LIBRARY_PLUGINS], [])


def expect_quiet(failures, result):
    expect(failures, "standard error", result.stderr, b"")


def level_text(level):
    """The level as the tool reports it, from either backend: rounded to four decimals, halves away from zero."""
    return f"{math.floor(level * 10000 + 0.5) / 10000:.6f}"


def mapped_level(db_min, db_max, db):
    """alsamixer's scale, as its documentation gives it, for dB values in hundredths: cubic over ranges wider than
    24 dB, linear in dB over narrower ones. A db_min of None is a range whose lowest step mutes."""
    if db_min is not None and db_max - db_min <= 2400:
        return (db - db_min) / (db_max - db_min)
    lowest = 0 if db_min is None else 10 ** ((db_min - db_max) / 6000)
    return (10 ** ((db - db_max) / 6000) - lowest) / (1 - lowest)


def report_case(elements, expected_level):
    """The report prints the usage, then the level of the element's loudest channel."""
    def case():
        failures = []
        with Device(*elements) as device:
            result = device.tonmar()
            expect(failures, "exit status", result.returncode, 0)
            expect(failures, "output", result.stdout, USAGE + expected_texts.report(expected_level).encode())
            expect_quiet(failures, result)
            expect(failures, "writes", device.writes(), [])
        return failures
    return case


def set_like_amixer(element, argument, percent):
    """A set writes what `amixer -M sset NAME PERCENT%` writes on a copy of the device, and amixer -M reads the same
    back from both (the percent of the nearest step, which may be off the one asked for)."""
    def case():
        failures = []
        with Device(element) as device, device.copy() as judge:
            name = element.split()[0]
            judge.amixer("-M", "sset", name, f"{percent}%")
            result = device.tonmar(argument)
            expect(failures, "exit status", result.returncode, 0)
            expect_quiet(failures, result)
            expect(failures, "values", device.values(name), judge.values(name))
            expect(failures, "amixer -M", device.mapped_percents(name), judge.mapped_percents(name))
            # amixer shows whole percents, and the device has whole steps: half a step away at most.
            steps = int(element.split()[3]) - int(element.split()[2])
            if any(abs(shown - percent) > max(2, 50 / steps + 1) for shown in device.mapped_percents(name)):
                failures.append(f"amixer -M shows {device.mapped_percents(name)}, far from {percent} %")
        return failures
    return case


def sets_like_amixer_over_small_ranges():
    """Over small ranges without dB every half step matters: from each start, each level writes what amixer -M writes
    for the same percent, the loudest channel exactly so."""
    failures = []
    for span in (2, 4, 6, 10):
        for start in range(1, span + 1):
            element = f"Master 2 0 {span} none {start},{start}"
            with Device(element) as device, device.copy() as judge:
                for percent in (15, 25, 35, 45, 75):
                    judge.amixer("-M", "sset", "Master", f"{percent}%")
                    result = device.tonmar(f"0.{percent}")
                    if result.returncode != 0 or device.values("Master") != judge.values("Master"):
                        failures.append(f"0..{span} from {start} set to 0.{percent}: {device.values('Master')}, "
                                        f"amixer {judge.values('Master')} (exit {result.returncode})")
                    judge.amixer("sset", "Master", str(start))
                    device.amixer("sset", "Master", str(start))
    return failures


def set_keeps_the_balance(element, level):
    """The loudest channel gets the level, as amixer -M would set it, and every other channel keeps its share of it
    on the mapped scale."""
    def case():
        failures = []
        with Device(element) as device, device.copy() as judge:
            name = element.split()[0]
            judge.amixer("-M", "sset", name, f"{round(100 * level)}%")
            before = device.mapped_percents(name)
            loudest = before.index(max(before))
            result = device.tonmar(str(level))
            expect(failures, "exit status", result.returncode, 0)
            expect_quiet(failures, result)
            after = device.mapped_percents(name)
            expect(failures, "loudest channel", device.values(name)[loudest], judge.values(name)[loudest])
            for channel, (old, new) in enumerate(zip(before, after)):
                share = old / max(before) * 100 * level
                if abs(new - share) > 1.5:  # amixer shows whole percents; the device keeps whole steps
                    failures.append(f"channel {channel}: {new} %, expected about {share:.1f} % (was {old} %)")
        return failures
    return case


def chosen_element(elements, expected):
    """The element a set writes, with no write to any other."""
    def case():
        failures = []
        with Device(*elements) as device:
            result = device.tonmar("0.5")
            expect(failures, "exit status", result.returncode, 0)
            expect_quiet(failures, result)
            expect(failures, "elements written", sorted({line.split()[1] for line in device.writes()}), [expected])
        return failures
    return case


def first_listed_when_none_preferred():
    """Without Master, PCM, Speaker or Headphone, the first element with a playback volume in the mixer's own order,
    which amixer lists too."""
    failures = []
    elements = ["Zeta 2 0 100 none 50,50", "Tone 1 0 10 none 5", "Alpha 2 0 100 none 70,70", "Beep 1 0 1 none 1 switch"]
    with Device(*elements) as device:
        order = re.findall(r"Simple mixer control '([^']+)'", device.amixer("scontrols"))
        with_volume = [name for name in order if name != "Beep"]
        result = device.tonmar("0.25")
        expect(failures, "exit status", result.returncode, 0)
        expect(failures, "elements written", sorted({line.split()[1] for line in device.writes()}), with_volume[:1])
    return failures


def failed_step(elements, arguments, status, output):
    """A failed step ends the run with its status and changes nothing."""
    def case():
        failures = []
        with Device(*elements) as device:
            before = device.elements()
            result = device.tonmar(*arguments)
            expect(failures, "exit status", result.returncode, status)
            expect(failures, "output", result.stdout, output)
            expect_quiet(failures, result)
            expect(failures, "state", device.elements(), before)
        return failures
    return case


def refused_level(argument):
    """A level outside 0 to 1 is refused before anything is written."""
    def case():
        failures = []
        with Device("Master 2 0 80 -6000:0 60,60") as device:
            result = device.tonmar(argument)
            expect(failures, "exit status", result.returncode, 5)
            expect(failures, "output", result.stdout, b"")
            expect_quiet(failures, result)
            expect(failures, "writes", device.writes(), [])
            expect(failures, "values", device.values("Master"), [60, 60])
        return failures
    return case


def unusable_control_device(default_ctl, arguments, output, configuration="", plugin_copy=None):
    """A default control device the tool cannot or will not use ends the run with 2, quietly: no such card, or
    alsa-plugins' pulse plugin, which would only ask the client library for the servers the tool found none at; the
    plugin is never loaded, so neither is the client library it links. configuration may name {plugin}, the
    installed pulse plugin, and {home}, where plugin_copy names a copy of it."""
    def case():
        failures = []
        if "{plugin}" in configuration or plugin_copy:
            plugin = pulse_plugin()
        configured = configuration.replace("{plugin}", plugin) if "{plugin}" in configuration else configuration
        with Device(default_ctl=default_ctl, configuration=configured) as device:
            if plugin_copy:
                shutil.copy(plugin, os.path.join(device.home, plugin_copy))
            libraries, result = loaded_libraries(device, lambda environment: device.tonmar(*arguments, env=environment))
            expect(failures, "exit status", result.returncode, 2)
            expect(failures, "output", result.stdout, output)
            expect_quiet(failures, result)
            expect_no_libpulse(failures, libraries)
        return failures
    return case


def elf_class(path):
    with open(path, "rb") as file:
        return file.read(5)[4:]


def installed_for_the_tool(pattern):
    """The installed files that match, built for the tool's own word size (a 32-bit copy may be installed too)."""
    return [path for path in glob.glob(pattern) if elf_class(path) == elf_class(os.environ["TONMAR"])]


def pulse_plugin():
    """alsa-plugins' pulse control plugin, as installed for the tool's architecture."""
    found = installed_for_the_tool("/usr/lib/*/alsa-lib/libasound_module_ctl_pulse.so")
    if not found:
        raise case_table.Skip("alsa-plugins' pulse plugin (libasound2-plugins) is not installed")
    return found[0]


# The pulse plugin copied to a file of another name and reached through a type of another name: what it is shows
# only in the function alsa-lib opens it by, given as it is or made by a function of the configuration.
PULSE_PLUGIN_COPY = 'ctl_type.pl {{ lib "{home}/libasound_module_ctl_plink.so" open "_snd_ctl_pulse_open" }}\n'
PULSE_PLUGIN_COPY_OPENED_BY_A_FUNCTION = (
    'ctl_type.pl {{ lib "{home}/libasound_module_ctl_plink.so" '
    'open {{ @func concat strings [ "_snd_ctl_" "pul" "se_open" ] }} }}\n')
# The installed plugin under a type of another name, opened by the name that type gives: alsa-lib would load it,
# and the client library with it, before it found no such function.
PULSE_PLUGIN_UNDER_ANOTHER_TYPE = 'ctl_type.pl {{ lib "{plugin}" }}\n'
# The type's own name is the plugin's, its library a copy of another name.
PULSE_TYPE_FROM_A_COPY = 'ctl_type.pulse {{ lib "{home}/libasound_module_ctl_plink.so" }}\n'
# The plugin as the child of another control device, or named by a string that a function of the configuration
# makes: the default device's own type is no pulse plugin's.
PULSE_PLUGIN_AS_A_CHILD = 'type remap; child { type pulse; server "unix:/nonexistent/A" }'
PULSE_PLUGIN_BEHIND_A_MADE_NAME = ('ctl.mine {{ type pulse; server "unix:/nonexistent/A" }}\n',
                                   '@func getenv vars [ NO_SUCH_VAR ] default "mine"')
# alsa-plugins' PCM plugin as the library of a control type: no control plugin, and still the client library.
PULSE_PCM_PLUGIN_AS_A_CONTROL_TYPE = 'ctl_type.pl {{ lib "libasound_module_pcm_pulse.so" }}\n'


def loads_libasound():
    """libasound comes in by dlopen when no server answered, and nothing of it reaches standard error even when
    alsa-lib has something to complain about."""
    failures = []
    with Device("Master 1 0 10 none 5") as device:
        trace = os.path.join(device.home, "ld")
        result = device.tonmar(env=dict(device.environment(), LD_DEBUG="files", LD_DEBUG_OUTPUT=trace))
        expect(failures, "exit status", result.returncode, 0)
        traced = "".join(open(os.path.join(device.home, f)).read() for f in os.listdir(device.home)
                         if f.startswith("ld."))
        expect(failures, "libasound loaded", "libasound.so.2" in traced, True)
    with Device(default_ctl='type tonmar_scripted; state "/nonexistent/state"') as device:
        result = device.tonmar("0.5")
        expect(failures, "exit status of a device that cannot open", result.returncode, 2)
        expect_quiet(failures, result)
    return failures


LOG_LINE = re.compile(r"open|read \S+|write \S+( -?\d+)+")


def plugin_chatter_kept_off_standard_error():
    """A plugin that writes to standard error while it works leaves nothing there: the tool reports by exit status
    alone."""
    failures = []
    with Device("Master 2 0 31 none 31,31", noisy=True) as device:
        result = device.tonmar("0.5")
        expect(failures, "exit status", result.returncode, 0)
        expect_quiet(failures, result)
        expect(failures, "values", device.values("Master"), [16, 16])
    return failures


def closed_standard_descriptors(closed):
    """With standard descriptors closed, the tool's output still lands on standard output alone, the device is still
    set, and a chattering plugin's writes to standard error land in none of the files it opens."""
    def case():
        failures = []
        with Device("Master 2 0 31 none 31,31", noisy=True) as device:
            result = device.tonmar("0.5", pass_fds=(), preexec_fn=lambda: [os.close(fd) for fd in closed])
            expect(failures, "exit status", result.returncode, 0)
            if 1 not in closed:
                expect(failures, "output", result.stdout,
                       expected_texts.confirmation("1.000000", "0.500000").encode())
            expect(failures, "values", device.values("Master"), [16, 16])
            stray = [line for line in device.log_lines() if not LOG_LINE.fullmatch(line)]
            expect(failures, "lines in the device's log that it did not write", stray, [])
        return failures
    return case


def output_past_the_file_size_limit(arguments, values):
    """Output to a file that may grow no further (`ulimit -f`) fails as output to a full disk does: the level the run
    set stands, and the exit status is 0. The file is at the limit already, so that the device's own small files,
    its log and its state, stay within it."""
    def case():
        failures = []
        with Device("Master 2 0 31 none 31,31") as device:
            output = os.path.join(device.home, "output")
            with open(output, "wb") as file:
                file.write(b"-" * FILE_SIZE_LIMIT)
            with open(output, "ab") as file:
                result = device.tonmar(*arguments, stdout=file, preexec_fn=lambda: resource.setrlimit(
                    resource.RLIMIT_FSIZE, (FILE_SIZE_LIMIT, FILE_SIZE_LIMIT)))
            expect(failures, "exit status", result.returncode, 0)
            expect_quiet(failures, result)
            expect(failures, "values", device.values("Master"), values)
            expect(failures, "output's size", os.path.getsize(output), FILE_SIZE_LIMIT)
        return failures
    return case


FILE_SIZE_LIMIT = 4096


# AddressSanitizer's runtime, as it starts, loops for good where it cannot open a descriptor in place of a closed
# standard one.
SANITIZER_NEEDS_DESCRIPTORS = "the sanitizer's runtime hangs before the tool starts when it cannot open descriptors"


def standard_descriptors_that_cannot_be_reopened(arguments):
    """Standard output and error closed, and too few descriptors allowed (`ulimit -n 2`) to open them on /dev/null:
    the run ends with 1 before it touches any device, since what it opened next would land where its output
    belongs."""
    def case():
        if instrumented():
            raise case_table.Skip(SANITIZER_NEEDS_DESCRIPTORS)
        failures = []
        with Device("Master 2 0 31 none 31,31") as device:
            def closed_under_two_descriptors():
                os.close(1)
                os.close(2)
                resource.setrlimit(resource.RLIMIT_NOFILE, (2, 2))

            result = device.tonmar(*arguments, pass_fds=(), preexec_fn=closed_under_two_descriptors)
            expect(failures, "exit status", result.returncode, 1)
            expect(failures, "device's log", device.log_lines(), [])
            expect(failures, "values", device.values("Master"), [31, 31])
        return failures
    return case


def named_server_down(home):
    return {"PULSE_SERVER": "unix:" + os.path.join(home, "no-server")}


def empty_server_list(home):
    return {"PULSE_SERVER": ""}


def configuration_names_a_server(home):
    path = os.path.join(home, "client.conf")
    with open(path, "w") as config:
        config.write("default-server = unix:" + os.path.join(home, "no-server") + "\n")
    return {"PULSE_CLIENTCONFIG": path}


def configuration_is_a_fifo(home):
    path = os.path.join(home, "client.conf")
    os.mkfifo(path)
    return {"PULSE_CLIENTCONFIG": path}


def configuration_is_a_folder(home):
    return {"PULSE_CLIENTCONFIG": home}


def configuration_including_itself_past_the_bound(home):
    """A chain of includes deeper than the tool reads: the last of them might name a server."""
    for depth in range(12):
        with open(os.path.join(home, f"{depth}.conf"), "w") as config:
            config.write(f".include {depth + 1}.conf\n")
    return {"PULSE_CLIENTCONFIG": os.path.join(home, "0.conf")}


def bound_socket_path(path):
    listener = socket.socket(socket.AF_UNIX)
    listener.bind(path)
    listener.close()  # the socket file stays, and nothing listens at it


def stale_user_socket(home):
    os.mkdir(os.path.join(home, "pulse"))
    bound_socket_path(os.path.join(home, "pulse", "native"))
    return {}


def socket_path_too_long_to_reach(home):
    folder = os.path.join(home, "d" * 100)
    os.mkdir(folder)
    with open(os.path.join(folder, "native"), "w"):
        pass
    return {"PULSE_RUNTIME_PATH": folder}


def alsa_serves_only_without_any_server(setup, status):
    """ALSA serves only where no sound server is there at all; a server that is named, down, cannot be reached or
    may be named by a configuration the tool could not read ends the run with 2, and the device is never touched."""
    def case():
        failures = []
        with Device("Master 2 0 31 none 31,31") as device:
            environment = dict(device.environment(), **setup(device.home))
            result = device.tonmar("0.5", env=environment)
            expect(failures, "exit status", result.returncode, status)
            expect_quiet(failures, result)
            expect(failures, "values", device.values("Master"), [16, 16] if status == 0 else [31, 31])
        return failures
    return case


def instrumented():
    dynamic = subprocess.run(["readelf", "--dynamic", os.environ["TONMAR"]], check=True, stdout=subprocess.PIPE,
                             text=True).stdout
    return "libasan" in dynamic


def sanitizer_reports_reach_standard_error():
    """In a sanitizer build, the silencing of ALSA's chatter leaves the sanitizer's reports where they belong: a run
    that leaks (alsa-lib does, when a read fails) shows LeakSanitizer's report on standard error."""
    if not instrumented():
        raise case_table.Skip("only a sanitizer build has reports to show")
    failures = []
    with Device("Master 2 0 80 -6000:0 60,60 fail-read") as device:
        environment = dict(device.environment(), LSAN_OPTIONS="detect_leaks=1", ASAN_OPTIONS="detect_leaks=1")
        result = device.tonmar("0.5", env=environment)
        if b"LeakSanitizer" not in result.stderr:
            failures.append(f"no LeakSanitizer report on standard error (exit {result.returncode}, "
                            f"standard error {result.stderr[:200]!r})")
    return failures


def unusable_libasound(arguments, output, folder="TONMAR_UNUSABLE_LIBASOUND"):
    """A libasound that lacks the mixer's calls, or one that cannot be bound whole as it loads, ends the run with 2,
    quietly, as no control device does: the tool never finds out inside a call, where the dynamic linker would end
    the process."""
    def case():
        failures = []
        with Device("Master 2 0 31 none 31,31") as device:
            environment = dict(device.environment(), LD_LIBRARY_PATH=os.environ[folder])
            result = device.tonmar(*arguments, env=environment)
            expect(failures, "exit status", result.returncode, 2)
            expect(failures, "output", result.stdout, output)
            expect_quiet(failures, result)
            expect(failures, "device's log", device.log_lines(), [])
        return failures
    return case


def pulse_hook_installed():
    """Where alsa-plugins' hook is in ALSA's configuration, each ALSA program asks the client library whether a server
    runs; elsewhere there is nothing the tool must keep from running."""
    hooked = [path for path in ("/etc/alsa/conf.d/99-pulse.conf", "/usr/share/alsa/alsa.conf.d/99-pulse.conf")
              if os.path.exists(path)]
    if not hooked or not installed_for_the_tool("/usr/lib/*/alsa-lib/libasound_module_conf_pulse.so"):
        raise case_table.Skip("alsa-plugins' pulse hook (libasound2-plugins) is not installed")


def everything_under(folder):
    return sorted(os.path.relpath(os.path.join(root, name), folder)
                  for root, folders, files in os.walk(folder) for name in folders + files)


# alsa-plugins' hook copied to a library of another name, under a hook name of its own, in a compound below the
# top: what it is shows only in its function's name. A compound's hooks name the functions of its own hook_func.
CLIENT_LIBRARY_HOOK_COPIED_AND_NESTED = (
    'ctl {{ hook_func.ask_the_server {{ lib "{home}/libasound_module_conf_ask.so" '
    'func "conf_pulse_hook_load_if_running" }}\n'
    '      @hooks [ {{ func ask_the_server files [ ] errors false }} ] }}\n')
# alsa-plugins' hook library with no function named: alsa-lib would load it, and the client library with it,
# before it found no such function.
CLIENT_LIBRARY_HOOK_BY_ITS_LIBRARY = (
    'ctl {{ hook_func.ask_the_server {{ lib "libasound_module_conf_pulse.so" }}\n'
    '      @hooks [ {{ func ask_the_server }} ] }}\n')
# alsa-plugins' hook in a file that the user's own hook loads, so that it comes only once that hook has run: at the
# top, where the search for the default device runs it, and in the control types, where the search for the
# device's type does.
CLIENT_LIBRARY_HOOK_LOADED_BY_A_HOOK = '@hooks [ {{ func load files [ "{home}/ask-the-server.conf" ] }} ]\n'
CLIENT_LIBRARY_HOOK_LOADED_BY_A_HOOK_OF_THE_TYPES = (
    'ctl_type {{ @hooks [ {{ func load files [ "{home}/ask-the-server.conf" ] }} ] }}\n')
# alsa-plugins' hook in forms the configuration's walk does not follow: a hook name with a dot, which alsa-lib looks
# up from the top rather than in hook_func; a definition that is a string naming another; its library and function
# made by functions of the configuration or by its arguments' defaults; and hooks nested deeper than the walk goes,
# which a search through them runs.
PULSE_HOOK = 'lib "libasound_module_conf_pulse.so" func "conf_pulse_hook_load_if_running"'
CLIENT_LIBRARY_HOOK_NAMED_WITH_A_DOT = (
    'myhooks.ask {{ ' + PULSE_HOOK + ' }}\n@hooks [ {{ func "myhooks.ask" files [ ] errors false }} ]\n')
CLIENT_LIBRARY_HOOK_BY_AN_ALIAS = (
    'hook_func.the_server {{ ' + PULSE_HOOK + ' }}\nhook_func.ask "hook_func.the_server"\n'
    '@hooks [ {{ func ask files [ ] errors false }} ]\n')
CLIENT_LIBRARY_HOOK_MADE_BY_FUNCTIONS = (
    'hook_func.ask {{ lib {{ @func concat strings [ "libasound_module_conf_" "pulse.so" ] }}\n'
    '  func {{ @func concat strings [ "conf_pulse_hook_" "load_if_running" ] }} }}\n'
    '@hooks [ {{ func ask files [ ] errors false }} ]\n')
CLIENT_LIBRARY_HOOK_MADE_BY_ARGUMENTS = (
    'hook_func.ask {{ @args [ L F ] @args.L {{ type string default "libasound_module_conf_pulse.so" }}\n'
    '  @args.F {{ type string default "conf_pulse_hook_load_if_running" }} lib $L func $F }}\n'
    '@hooks [ {{ func ask files [ ] errors false }} ]\n')
DEEP = 70
CLIENT_LIBRARY_HOOK_NESTED_DEEP = (
    "".join(f"d{depth} {{{{ " for depth in range(DEEP))
    + 'hook_func.ask {{ ' + PULSE_HOOK + ' }} @hooks [ {{ func ask files [ ] errors false }} ]\n'
    + 'scripted {{ type tonmar_scripted; state "{home}/state"; log "{home}/log" }}' + " }}" * DEEP + "\n",
    '@func refer name "' + ".".join(f"d{depth}" for depth in range(DEEP)) + '.scripted"')
# The client library itself as a hook's library.
CLIENT_LIBRARY_AS_A_HOOK_LIBRARY = 'hook_func.ask {{ lib "libpulse.so.0" }}\n@hooks [ {{ func ask }} ]\n'
ASK_THE_SERVER = ('hook_func.ask_the_server { lib "libasound_module_conf_pulse.so" '
                  'func "conf_pulse_hook_load_if_running" }\n'
                  '@hooks [ { func ask_the_server files [ ] errors false } ]\n')


def leaves_no_trace_of_the_client_library(runtime_folder, configuration="", default_ctl=None):
    """The ALSA path never runs the sound server's client library, which ALSA's configuration would load to ask
    whether a server runs: it is not loaded, and nothing appears in the home folder, the runtime folder (or, without
    one, the legacy folder the library makes in its place) or the temporary folder."""
    def case():
        pulse_hook_installed()
        failures = []
        with Device("Master 2 0 31 none 31,31", configuration=configuration, default_ctl=default_ctl) as device:
            with open(os.path.join(device.home, "ask-the-server.conf"), "w") as config:
                config.write(ASK_THE_SERVER)
            shutil.copy(installed_for_the_tool("/usr/lib/*/alsa-lib/libasound_module_conf_pulse.so")[0],
                        os.path.join(device.home, "libasound_module_conf_ask.so"))
            runtime, temporary = tempfile.mkdtemp(prefix="tonmar-run-"), tempfile.mkdtemp(prefix="tonmar-tmp-")
            try:
                home_before = everything_under(device.home)
                environment = dict(device.environment(), TMPDIR=temporary)
                del environment["XDG_CONFIG_HOME"]
                if runtime_folder:
                    environment["XDG_RUNTIME_DIR"] = runtime
                else:
                    del environment["XDG_RUNTIME_DIR"]
                libraries, result = loaded_libraries(
                    device, lambda traced: device.tonmar("0.5", env=dict(environment, **{
                        name: traced[name] for name in ("LD_DEBUG", "LD_DEBUG_OUTPUT")})))
                expect(failures, "exit status", result.returncode, 0)
                expect(failures, "values", device.values("Master"), [16, 16])
                expect_no_libpulse(failures, libraries)
                expect(failures, "new in the home folder",
                       sorted(set(everything_under(device.home)) - set(home_before) - {"log"}), [])
                expect(failures, "in the runtime folder", everything_under(runtime), [])
                expect(failures, "in the temporary folder", everything_under(temporary), [])
            finally:
                shutil.rmtree(runtime)
                shutil.rmtree(temporary)
        return failures
    return case


def alsa_plugins_module(kind):
    """alsa-plugins' pulse module of a kind (conf, ctl, pcm), as installed for the tool's architecture."""
    found = installed_for_the_tool(f"/usr/lib/*/alsa-lib/libasound_module_{kind}_pulse.so")
    if not found:
        raise case_table.Skip(f"alsa-plugins' pulse {kind} module (libasound2-plugins) is not installed")
    return found[0]


def stock_pulse_hook_file():
    """The stock file that puts alsa-plugins' hook in ALSA's configuration."""
    pulse_hook_installed()
    return [path for path in ("/etc/alsa/conf.d/99-pulse.conf", "/usr/share/alsa/alsa.conf.d/99-pulse.conf")
            if os.path.exists(path)][0]


def client_library_files(libraries, home):
    """Of the files the dynamic linker mapped, the client library's, alsa-plugins' pulse modules and the copies
    and links of them a case made in its home folder."""
    return [name for name in libraries if "libpulse" in os.path.basename(name)
            or os.path.basename(name) in CLIENT_LIBRARY_PLUGINS or name.startswith(home + "/")
            and name.endswith(".so") and "tonmar_scripted" not in name]


def one_run(program, configuration, default_ctl, placed, config_path, leaks_of_alsa_lib=False):
    """A run of program(device, environment) on a fresh device whose home holds the files `placed` names (each a
    copy or a link of an alsa-plugins module), with a private runtime and temporary folder and a client
    configuration that lets the client library start no server. What the dynamic linker mapped, what appeared in
    the three folders, the result, and the device's values and log, are returned. leaks_of_alsa_lib: alsa-lib
    1.2.8 loses the part of a definition it expanded when a function in it fails (amixer's run loses the same), so
    a sanitizer build looks for no leaks."""
    modules = {name: alsa_plugins_module(kind) for name, (kind, _) in placed.items()}
    with Device("Master 2 0 31 none 31,31", configuration=configuration, default_ctl=default_ctl,
                maps=True) as device:
        for name, (_, how) in placed.items():
            (os.symlink if how == "link" else shutil.copy)(modules[name], os.path.join(device.home, name))
        with open(os.path.join(device.home, "broken.conf"), "w") as broken:
            broken.write("ctl.!default { type hw; card 31 }\n")
        with open(os.path.join(device.home, "no-client.conf"), "w") as client:
            client.write("autospawn = no\n")
        runtime, temporary = tempfile.mkdtemp(prefix="tonmar-run-"), tempfile.mkdtemp(prefix="tonmar-tmp-")
        try:
            home_before = everything_under(device.home)
            environment = dict(device.environment(), TMPDIR=temporary, XDG_RUNTIME_DIR=runtime)
            del environment["XDG_CONFIG_HOME"]
            if leaks_of_alsa_lib:
                environment["ASAN_OPTIONS"] = "detect_leaks=0"
            if config_path:
                environment["ALSA_CONFIG_PATH"] = ":".join(config_path).format(
                    home=device.home, alsa_conf="/usr/share/alsa/alsa.conf", pulse_conf=stock_pulse_hook_file())
            libraries, result = loaded_libraries(device, lambda traced: program(device, dict(environment, **{
                name: traced[name] for name in ("LD_DEBUG", "LD_DEBUG_OUTPUT")})))
            created = (sorted(set(everything_under(device.home)) - set(home_before) - {"log"})
                       + everything_under(runtime) + everything_under(temporary))
            return (client_library_files(libraries, device.home), created, result, device.values("Master"),
                    device.log_lines())
        finally:
            shutil.rmtree(runtime)
            shutil.rmtree(temporary)


def relay_plugin():
    """The tests' control plugin that needs a library that needs the client library (relay_ctl.cpp)."""
    if not os.environ.get("TONMAR_RELAY_CTL"):
        raise case_table.Skip("the client library (libpulse0) was not there to link the relay plugin against")
    return os.environ["TONMAR_RELAY_CTL"]


def set_by_amixer(device, environment):
    return subprocess.run(["amixer", "-D", "default", "-M", "sset", "Master", "50%"], env=environment,
                          stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=30)


def set_by_tonmar(device, environment):
    return device.tonmar("0.5", env=environment)


def answers_as_amixer_without_the_client_library(configuration, default_ctl=None, placed=None, config_path=None,
                                                 leaks_of_alsa_lib=False):
    """Where ALSA's configuration reaches alsa-plugins' pulse modules (under other names, through links, or from
    the files ALSA_CONFIG_PATH lists), the tool answers as amixer answers where no sound server runs, and maps
    nothing of the client library, which amixer does: the same level set, or, where amixer fails, exit 2 and
    nothing set. No file appears in the home, runtime or temporary folder, and the device, where it opens, sees
    nothing of the client library in the process's maps. placed: {file name in the home: (module kind, "copy" or
    "link")}; config_path: the files of ALSA_CONFIG_PATH, each may name {home}, {alsa_conf} or {pulse_conf};
    configuration may name {relay}, the tests' plugin that maps the client library through a library it needs."""
    def case():
        failures = []
        placed_files = placed or {}
        configured = configuration.replace("{relay}", relay_plugin()) if "{relay}" in configuration else configuration
        if "{same_name_relay}" in configuration:
            relay_plugin()
            configured = configured.replace("{same_name_relay}", os.environ["TONMAR_SAME_NAME_RELAY_CTL"]).replace(
                "{same_name_hook}", os.environ["TONMAR_SAME_NAME_HOOK"])
        judged, _, judge, judged_values, _ = one_run(set_by_amixer, configured, default_ctl, placed_files,
                                                     config_path)
        if not judged:
            failures.append("amixer mapped nothing of the client library: the case does not reach it")
        mapped, created, result, values, log = one_run(set_by_tonmar, configured, default_ctl, placed_files,
                                                       config_path, leaks_of_alsa_lib)
        expect(failures, "exit status", result.returncode, 0 if judge.returncode == 0 else 2)
        expect(failures, "values", values, judged_values if judge.returncode == 0 else [31, 31])
        expect_quiet(failures, result)
        expect(failures, "client library files mapped", mapped, [])
        expect(failures, "files made", created, [])
        expect(failures, "client library files in the device's view of the maps",
               [line for line in log if line.startswith("mapped ")], [])
        if result.returncode == 0 and "maps read" not in log:
            failures.append("the device that was set never looked at the maps")
        return failures
    return case


# alsa-plugins' hook, through a link or as a copy, under names of the user's own: a hook whose definition is a
# string naming another compound, one named with a dot, and one whose library and function the configuration's
# functions make. Were its files loaded, they would make the default device a card that is not there.
HOOK_BY_AN_ALIAS = ('mydefs.h1 {{ lib "{home}/libmyhook.so" func "conf_pulse_hook_load_if_running" }}\n'
                    'hook_func.myhook "mydefs.h1"\n'
                    '@hooks [ {{ func myhook files [ "{home}/broken.conf" ] errors false }} ]\n')
HOOK_NAMED_WITH_A_DOT = ('mydefs.h1 {{ lib "{home}/libmyhook.so" func "conf_pulse_hook_load_if_running" }}\n'
                         '@hooks [ {{ func "mydefs.h1" files [ "{home}/broken.conf" ] errors false }} ]\n')
HOOK_MADE_BY_FUNCTIONS = (
    'hook_func.myhook {{ lib {{ @func concat strings [ "{home}/libmy" "hook.so" ] }}\n'
    '  func {{ @func concat strings [ "conf_pulse_hook_" "load_if_running" ] }} }}\n'
    '@hooks [ {{ func myhook files [ "{home}/broken.conf" ] errors false }} ]\n')
# A configuration function whose library is a copy of the pulse control plugin, in the default device's definition.
FUNCTION_FROM_A_CONTROL_PLUGIN_COPY = 'func.myfn {{ lib "{home}/libmyfn.so" func "my_function" }}\n'
# A plugin whose own dynamic section names nothing of the client library, and whose library needs it.
PLUGIN_NEEDING_IT_ONE_LEVEL_DOWN = 'ctl_type.tonmar_relay {{ lib "{relay}" }}\n'
# The same, in a folder of its own, after a hook whose library, loaded first by its path, has the file name of the
# one the plugin needs: the dynamic linker takes a loaded library for a name by that library's path or DT_SONAME,
# and the hook's has neither, so the plugin's own is mapped, and the client library with it.
PLUGIN_NEEDING_IT_UNDER_THE_FILE_NAME_OF_A_LOADED_LIBRARY = (
    'hook_func.same {{ lib "{same_name_hook}" func "tonmar_same_name_hook" }}\n@hooks [ {{ func same }} ]\n'
    'ctl_type.tonmar_relay {{ lib "{same_name_relay}" }}\n')
# A copy of the pulse control plugin as the child of a remap device.
CONTROL_PLUGIN_COPY_TYPE = 'ctl_type.pl {{ lib "{home}/libmyctl.so" open "_snd_ctl_pulse_open" }}\n'


def elf64_little(path):
    """The header fields and the dynamic entries of a 64-bit little-endian shared object, for a case to damage."""
    with open(path, "rb") as file:
        data = bytearray(file.read())
    if data[4:6] != b"\x02\x01":
        raise case_table.Skip("only a 64-bit little-endian build is damaged this way")
    phoff, = struct.unpack_from("<Q", data, 0x20)
    phentsize, phnum = struct.unpack_from("<HH", data, 0x36)
    programs = [struct.unpack_from("<IIQQQQQQ", data, phoff + index * phentsize) for index in range(phnum)]
    dynamic = [program for program in programs if program[0] == 2][0]  # PT_DYNAMIC: (type, flags, offset, ...)
    entries = [(dynamic[2] + at, *struct.unpack_from("<qQ", data, dynamic[2] + at))
               for at in range(0, dynamic[5], 16)]
    return data, entries


def damaged(how):
    """The scripted plugin with one field of its ELF file made to point outside what it has."""
    def damage(path):
        data, entries = elf64_little(os.environ["TONMAR_SCRIPTED_CTL"])
        if how == "program headers past the end":
            struct.pack_into("<Q", data, 0x20, len(data) - 8)
        elif how == "more program headers than are read":
            struct.pack_into("<H", data, 0x38, 0xffff)
            data += bytes(0xffff * 56)  # the file holds them all
        elif how == "needed name past the string table":
            offset = [at for at, tag, _ in entries if tag == 1][0]  # DT_NEEDED
            struct.pack_into("<Q", data, offset + 8, 0x7fffffff)
        elif how == "string table outside every segment":
            offset = [at for at, tag, _ in entries if tag == 5][0]  # DT_STRTAB
            struct.pack_into("<Q", data, offset + 8, 0x7ffffff0)
        elif how == "string table larger than the file":
            offset = [at for at, tag, _ in entries if tag == 10][0]  # DT_STRSZ
            struct.pack_into("<Q", data, offset + 8, 0xfffffffffffffff0)
        elif how == "cut short":
            data = data[:40]
        with open(path, "wb") as file:
            file.write(data)
    return damage


def fifo(path):
    os.mkfifo(path)


def library_that_cannot_be_judged_is_refused(make):
    """A control type's library that the tool cannot read as a shared object of its own kind (a damaged ELF file,
    or a FIFO that nobody writes) is refused at once, quietly: exit 2, nothing set, no crash and no wait."""
    def case():
        failures = []
        configuration = 'ctl_type.judged {{ lib "{home}/libjudged.so" }}\n'
        with Device("Master 2 0 31 none 31,31", configuration=configuration,
                    default_ctl="type judged; {scripted}") as device:
            make(os.path.join(device.home, "libjudged.so"))
            started = time.monotonic()
            result = device.tonmar("0.5", timeout=DEADLINE + 10)
            seconds = time.monotonic() - started
            expect(failures, "exit status", result.returncode, 2)
            expect_quiet(failures, result)
            expect(failures, "values", device.values("Master"), [31, 31])
            if seconds > DEADLINE / 2:
                failures.append(f"the run took {seconds:.2f} s")
        return failures
    return case


def user_hooks_still_run():
    """The user's own configuration is read as it is, its hooks too: a default control device that an .asoundrc
    loads from another file through a hook serves."""
    failures = []
    with Device("Master 2 0 31 none 31,31") as device:
        included = os.path.join(device.home, "included.conf")
        with open(os.path.join(device.home, ".asoundrc")) as config:
            whole = config.read()
        with open(included, "w") as config:
            config.write(whole)
        with open(os.path.join(device.home, ".asoundrc"), "w") as config:
            config.write(f'@hooks [ {{ func load files [ "{included}" ] errors false }} ]\n')
        result = device.tonmar("0.5")
        expect(failures, "exit status", result.returncode, 0)
        expect(failures, "values", device.values("Master"), [16, 16])
    return failures


DEADLINE = 5.0


def run_until_the_deadline(device, arguments, **popen):
    """The run, and how long it took; one that outlives the deadline by far is ended, and has no status (None)."""
    started = time.monotonic()
    try:
        result = device.tonmar(*arguments, **popen)
    except subprocess.TimeoutExpired:
        return None, time.monotonic() - started
    return result, time.monotonic() - started


def blocked_alsa_ends_at_the_deadline(arguments, status, output, elements=(), fifo_in_configuration=False,
                                      alarm_blocked=False, plugin_signals=None):
    """ALSA's library, configuration and plugins take no timeout; the run's one deadline still ends it, with 2 for a
    report and for a set that wrote nothing yet, 5 for a set whose write was under way, which the device may have
    taken. A FIFO that the configuration includes and nobody writes blocks its reading; a device that stops
    answering, its read or its write. A parent that hands the run SIGALRM blocked and ignored changes nothing, and
    neither does a plugin that blocks every signal, ignores SIGALRM or takes it with a handler of its own before it
    hangs."""
    def case():
        failures = []
        configuration = "</{home}/fifo>\n" if fifo_in_configuration else ""
        with Device(*(elements or ("Master 2 0 31 none 31,31",)), configuration=configuration,
                    signals=plugin_signals) as device:
            os.mkfifo(os.path.join(device.home, "fifo"))
            before = device.elements()

            def hand_over_alarm_blocked():
                signal.pthread_sigmask(signal.SIG_BLOCK, {signal.SIGALRM})
                signal.signal(signal.SIGALRM, signal.SIG_IGN)

            result, seconds = run_until_the_deadline(
                device, arguments, timeout=DEADLINE + 10, preexec_fn=hand_over_alarm_blocked if alarm_blocked else None)
            if result is None:
                return [f"still running after {seconds:.1f} s"]
            expect(failures, "exit status", result.returncode, status)
            expect(failures, "output", result.stdout, output)
            expect_quiet(failures, result)
            if not DEADLINE - 0.5 <= seconds <= DEADLINE + 1.5:
                failures.append(f"the run took {seconds:.2f} s, expected to end at the deadline of {DEADLINE} s")
            if status == 2:
                expect(failures, "writes", device.writes(), [])
                expect(failures, "state", device.elements(), before)
        return failures
    return case


def alarm_pending_from_the_parent_is_dropped():
    """A SIGALRM that the parent left pending and blocked is not the deadline's: the run sets the device as usual."""
    failures = []
    with Device("Master 2 0 31 none 31,31") as device:
        def hand_over_an_alarm_pending():
            signal.pthread_sigmask(signal.SIG_BLOCK, {signal.SIGALRM})
            os.kill(os.getpid(), signal.SIGALRM)

        result = device.tonmar("0.5", preexec_fn=hand_over_an_alarm_pending)
        expect(failures, "exit status", result.returncode, 0)
        expect(failures, "output", result.stdout, expected_texts.confirmation("1.000000", "0.500000").encode())
        expect(failures, "values", device.values("Master"), [16, 16])
        expect_quiet(failures, result)
    return failures


def no_descriptor_left_on_null():
    """The silencing of standard error leaves no other descriptor on /dev/null behind, where a plugin or the
    library would find one more open file than it opened."""
    failures = []
    with Device("Master 2 0 31 none 31,31",
                default_ctl=None) as device:
        with open(os.path.join(device.home, ".asoundrc")) as config:
            whole = config.read()
        with open(os.path.join(device.home, ".asoundrc"), "w") as config:
            config.write(whole.replace('log "', 'descriptors "yes"; log "'))
        result = device.tonmar("0.5")
        expect(failures, "exit status", result.returncode, 0)
        expect(failures, "count the device logged", [line for line in device.log_lines() if "descriptors" in line],
               ["descriptors on /dev/null 0"])
    return failures


# -60 to 0 dB over 80 steps: 0.75 dB a step.
WIDE = "Master 2 0 80 -6000:0 {}"

CASES = {
    # The scale: cubic over a wide dB range, linear in dB over a narrow one, linear in steps without dB.
    "report_wide_range": report_case([WIDE.format("60,40")], level_text(mapped_level(-6000, 0, -1500))),
    "report_wide_range_at_its_ends": report_case([WIDE.format("0,80")], "1.000000"),
    "report_wide_range_at_its_bottom": report_case([WIDE.format("0,0")], "0.000000"),
    # The device's lowest step mutes, and its others run from -90 dB: 45 is -45 dB.
    "report_muting_range": report_case(["Master 1 0 90 mute:0 45"], level_text(mapped_level(None, 0, -4500))),
    "report_narrow_range": report_case(["Master 1 0 40 -2000:0 30"], "0.750000"),
    "report_without_decibels": report_case(["Master 2 0 31 none 10,4"], level_text(10 / 31)),
    # A dB range whose ends are equal is no range: the raw steps serve, 60 of 80.
    "report_equal_decibel_ends_by_raw_steps": report_case(["Master 2 0 80 -3000:-3000 60,20"], "0.750000"),
    "report_mono": report_case(["Master 1 0 80 -6000:0 40"], level_text(mapped_level(-6000, 0, -3000))),
    "report_eight_channels": report_case(["Master 8 0 80 -6000:0 1,2,3,4,5,6,7,60"],
                                         level_text(mapped_level(-6000, 0, -1500))),
    "set_wide_range_like_amixer": set_like_amixer(WIDE.format("80,80"), "0.5", 50),
    # At a half step the float's 0.75 and 0.35 round as amixer's 75 % and 35 % do.
    "set_half_step_up_like_amixer": set_like_amixer("Master 2 0 10 none 7,7", "0.75", 75),
    "set_half_step_of_a_float_below_like_amixer": set_like_amixer("Master 2 0 10 none 10,10", "0.35", 35),
    "sets_like_amixer_over_small_ranges": sets_like_amixer_over_small_ranges,
    "set_wide_range_low_like_amixer": set_like_amixer(WIDE.format("80,80"), "0.07", 7),
    "set_narrow_range_like_amixer": set_like_amixer("Master 2 0 40 -2000:0 40,40", "0.25", 25),
    "set_without_decibels_like_amixer": set_like_amixer("Master 2 0 31 none 31,31", "0.5", 50),
    "set_mono_like_amixer": set_like_amixer("Master 1 0 80 -6000:0 10", "0.9", 90),
    "set_zero_like_amixer": set_like_amixer(WIDE.format("80,40"), "0", 0),
    "set_keeps_the_balance_stereo": set_keeps_the_balance(WIDE.format("80,40"), 0.5),
    "set_keeps_the_balance_eight_channels": set_keeps_the_balance("Master 8 0 80 -6000:0 80,76,72,68,64,60,56,52",
                                                                  0.3),
    "set_keeps_the_balance_without_decibels": set_keeps_the_balance("Master 2 0 100 none 100,50", 0.6),
    # The element: Master, PCM, Speaker, Headphone, then the mixer's first; only playback volumes count.
    "master_first": chosen_element(["Headphone 2 0 100 none 1,1", "Speaker 2 0 100 none 1,1", "PCM 2 0 100 none 1,1",
                                    "Master 2 0 100 none 1,1"], "Master"),
    # The mixer itself lists Tone before PCM.
    "pcm_without_master": chosen_element(["Tone 2 0 100 none 1,1", "PCM 2 0 100 none 1,1"], "PCM"),
    "speaker_before_headphone": chosen_element(["Headphone 2 0 100 none 1,1", "Speaker 2 0 100 none 1,1"],
                                               "Speaker"),
    "master_switch_is_no_volume": chosen_element(["Master 1 0 1 none 1 switch", "Headphone 2 0 100 none 1,1"],
                                                 "Headphone"),
    "master_capture_is_no_volume": chosen_element(["Master 2 0 100 none 1,1 capture", "PCM 2 0 100 none 1,1"],
                                                  "PCM"),
    "first_listed_when_none_preferred": first_listed_when_none_preferred,
    # amixer's 'Master' is 'Master',0: another index is no Master.
    "master_of_another_index_after_pcm": chosen_element(["Master,1 2 0 100 none 1,1", "PCM 2 0 100 none 1,1"], "PCM"),
    "inactive_master_after_active_pcm": chosen_element(["Master 2 0 100 none 1,1 inactive", "PCM 2 0 100 none 1,1"],
                                                       "PCM"),
    "inactive_master_still_serves_alone": chosen_element(["Master 2 0 100 none 1,1 inactive"], "Master"),
    "master_after_twenty_other_elements": chosen_element(
        [f"Tone{i} 1 0 10 none 5" for i in range(20)] + ["Master 2 0 100 none 1,1"], "Master"),
    # The failures, each with its own status.
    "no_control_device_report": unusable_control_device("type hw; card 31", [], USAGE),
    "no_control_device_set": unusable_control_device("type hw; card 31", ["0.5"], b""),
    "no_playback_volume_report": failed_step(["Capture 2 0 100 none 5,5 capture", "Master 1 0 1 none 1 switch"], [],
                                             3, USAGE),
    "no_playback_volume_set": failed_step(["Capture 2 0 100 none 5,5 capture"], ["0.5"], 3, b""),
    "failed_read_report": failed_step(["Master 2 0 80 -6000:0 60,60 fail-read"], [], 4, USAGE),
    "failed_read_set": failed_step(["Master 2 0 80 -6000:0 60,60 fail-read"], ["0.5"], 4, b""),
    "failed_write": failed_step(["Master 2 0 80 -6000:0 60,60 fail-write"], ["0.5"], 5, b""),
    # The second channel's write fails once: the first channel, already written, is put back.
    "failed_second_write_puts_back_the_first": failed_step(["Master 2 0 80 -6000:0 60,60 fail-one-write-after=1"],
                                                           ["0.5"], 5, b""),
    # The third channel's write fails once: both channels already written are put back, not the first alone.
    "failed_third_write_puts_back_the_first_two": failed_step(
        ["Master 3 0 80 -6000:0 60,60,60 fail-one-write-after=2"], ["0.5"], 5, b""),
    "level_above_one_refused": refused_level("1.5"),
    "level_below_zero_refused": refused_level("-0.25"),
    "loads_libasound": loads_libasound,
    "sanitizer_reports_reach_standard_error": sanitizer_reports_reach_standard_error,
    "unusable_libasound_report": unusable_libasound([], USAGE),
    "pulse_plugin_not_used_report": unusable_control_device("type pulse", [], USAGE),
    "pulse_plugin_not_used_set": unusable_control_device("type pulse", ["0.5"], b""),
    "pulse_plugin_copy_known_by_its_open_function": unusable_control_device(
        'type pl; server "unix:/nonexistent/A"', ["0.5"], b"", PULSE_PLUGIN_COPY, "libasound_module_ctl_plink.so"),
    "pulse_plugin_copy_known_by_an_open_function_the_configuration_makes": unusable_control_device(
        "type pl", ["0.5"], b"", PULSE_PLUGIN_COPY_OPENED_BY_A_FUNCTION, "libasound_module_ctl_plink.so"),
    "pulse_plugin_known_by_its_library_under_another_type": unusable_control_device(
        "type pl", ["0.5"], b"", PULSE_PLUGIN_UNDER_ANOTHER_TYPE),
    "pulse_type_known_by_its_name_from_a_copy": unusable_control_device(
        "type pulse", ["0.5"], b"", PULSE_TYPE_FROM_A_COPY, "libasound_module_ctl_plink.so"),
    "no_client_library_and_no_files_with_a_runtime_folder": leaves_no_trace_of_the_client_library(True),
    "no_client_library_and_no_files_without_a_runtime_folder": leaves_no_trace_of_the_client_library(False),
    "no_client_library_from_its_hook_copied_renamed_and_nested": leaves_no_trace_of_the_client_library(
        True, CLIENT_LIBRARY_HOOK_COPIED_AND_NESTED),
    "no_client_library_from_its_hook_library_without_its_function": leaves_no_trace_of_the_client_library(
        True, CLIENT_LIBRARY_HOOK_BY_ITS_LIBRARY),
    "no_client_library_from_its_hook_loaded_by_a_user_hook": leaves_no_trace_of_the_client_library(
        True, CLIENT_LIBRARY_HOOK_LOADED_BY_A_HOOK),
    "no_client_library_from_its_hook_loaded_by_a_hook_of_the_types": leaves_no_trace_of_the_client_library(
        True, CLIENT_LIBRARY_HOOK_LOADED_BY_A_HOOK_OF_THE_TYPES),
    "no_client_library_from_its_hook_named_with_a_dot": leaves_no_trace_of_the_client_library(
        True, CLIENT_LIBRARY_HOOK_NAMED_WITH_A_DOT),
    "no_client_library_from_its_hook_by_an_alias": leaves_no_trace_of_the_client_library(
        True, CLIENT_LIBRARY_HOOK_BY_AN_ALIAS),
    "no_client_library_from_its_hook_made_by_functions": leaves_no_trace_of_the_client_library(
        True, CLIENT_LIBRARY_HOOK_MADE_BY_FUNCTIONS),
    "no_client_library_from_its_hook_made_by_arguments": leaves_no_trace_of_the_client_library(
        True, CLIENT_LIBRARY_HOOK_MADE_BY_ARGUMENTS),
    "no_client_library_from_its_hook_nested_deeper_than_the_walk": leaves_no_trace_of_the_client_library(
        True, *CLIENT_LIBRARY_HOOK_NESTED_DEEP),
    "no_client_library_as_a_hook_library": leaves_no_trace_of_the_client_library(
        True, CLIENT_LIBRARY_AS_A_HOOK_LIBRARY),
    "pulse_plugin_as_the_child_of_another_device": unusable_control_device(PULSE_PLUGIN_AS_A_CHILD, ["0.5"], b""),
    "pulse_plugin_behind_a_name_the_configuration_makes": unusable_control_device(
        PULSE_PLUGIN_BEHIND_A_MADE_NAME[1], ["0.5"], b"", PULSE_PLUGIN_BEHIND_A_MADE_NAME[0]),
    "pulse_pcm_plugin_as_a_control_type": unusable_control_device(
        "type pl", ["0.5"], b"", PULSE_PCM_PLUGIN_AS_A_CONTROL_TYPE),
    "pulse_hook_linked_under_another_name_answers_as_no_server": answers_as_amixer_without_the_client_library(
        HOOK_BY_AN_ALIAS, placed={"libmyhook.so": ("conf", "link")}),
    "pulse_hook_copied_under_another_name_answers_as_no_server": answers_as_amixer_without_the_client_library(
        HOOK_BY_AN_ALIAS, placed={"libmyhook.so": ("conf", "copy")}),
    "pulse_hook_copy_named_with_a_dot_answers_as_no_server": answers_as_amixer_without_the_client_library(
        HOOK_NAMED_WITH_A_DOT, placed={"libmyhook.so": ("conf", "copy")}),
    "pulse_hook_copy_made_by_functions_answers_as_no_server": answers_as_amixer_without_the_client_library(
        HOOK_MADE_BY_FUNCTIONS, placed={"libmyhook.so": ("conf", "copy")}),
    "configuration_function_from_a_pulse_plugin_copy_not_loaded": answers_as_amixer_without_the_client_library(
        FUNCTION_FROM_A_CONTROL_PLUGIN_COPY, default_ctl="type tonmar_scripted; {scripted}; hint { @func myfn }",
        placed={"libmyfn.so": ("ctl", "copy")}, leaks_of_alsa_lib=True),
    "pulse_plugin_copy_as_the_child_of_another_device_not_loaded": answers_as_amixer_without_the_client_library(
        CONTROL_PLUGIN_COPY_TYPE, default_ctl='type remap; child { type pl; server "unix:/nonexistent/A" }',
        placed={"libmyctl.so": ("ctl", "copy")}),
    "plugin_needing_the_client_library_one_level_down_not_loaded": answers_as_amixer_without_the_client_library(
        PLUGIN_NEEDING_IT_ONE_LEVEL_DOWN, default_ctl="type tonmar_relay"),
    "plugin_needing_it_under_the_file_name_of_a_loaded_library_not_loaded": (
        answers_as_amixer_without_the_client_library(PLUGIN_NEEDING_IT_UNDER_THE_FILE_NAME_OF_A_LOADED_LIBRARY,
                                                     default_ctl="type tonmar_relay")),
    "library_as_a_fifo_refused_at_once": library_that_cannot_be_judged_is_refused(fifo),
    "library_cut_short_refused": library_that_cannot_be_judged_is_refused(damaged("cut short")),
    "library_with_program_headers_past_the_end_refused": library_that_cannot_be_judged_is_refused(
        damaged("program headers past the end")),
    "library_with_more_program_headers_than_are_read_refused": library_that_cannot_be_judged_is_refused(
        damaged("more program headers than are read")),
    "library_with_a_needed_name_past_its_strings_refused": library_that_cannot_be_judged_is_refused(
        damaged("needed name past the string table")),
    "library_with_strings_outside_its_segments_refused": library_that_cannot_be_judged_is_refused(
        damaged("string table outside every segment")),
    "library_with_strings_larger_than_the_file_refused": library_that_cannot_be_judged_is_refused(
        damaged("string table larger than the file")),
    "configuration_path_with_the_pulse_hook_after_alsa_conf": answers_as_amixer_without_the_client_library(
        "", config_path=["{alsa_conf}", "{pulse_conf}"]),
    "configuration_path_with_the_pulse_hook_before_alsa_conf": answers_as_amixer_without_the_client_library(
        "", config_path=["{pulse_conf}", "{alsa_conf}"]),
    "configuration_path_with_the_pulse_hook_after_the_user_file": answers_as_amixer_without_the_client_library(
        "", config_path=["{home}/.asoundrc", "{pulse_conf}"]),
    "hooks_of_the_user_configuration_still_run": user_hooks_still_run,
    "blocking_configuration_report_exits_2_at_the_deadline": blocked_alsa_ends_at_the_deadline(
        [], 2, USAGE, fifo_in_configuration=True),
    "blocking_configuration_set_exits_2_at_the_deadline": blocked_alsa_ends_at_the_deadline(
        ["0.5"], 2, b"", fifo_in_configuration=True),
    "hung_read_report_exits_2_at_the_deadline": blocked_alsa_ends_at_the_deadline(
        [], 2, USAGE, ["Master 2 0 31 none 31,31 hang-read"]),
    "hung_read_set_exits_2_at_the_deadline": blocked_alsa_ends_at_the_deadline(
        ["0.5"], 2, b"", ["Master 2 0 31 none 31,31 hang-read"]),
    "hung_write_set_exits_5_at_the_deadline": blocked_alsa_ends_at_the_deadline(
        ["0.5"], 5, b"", ["Master 2 0 31 none 31,31 hang-write"]),
    "deadline_kept_with_the_alarm_signal_handed_over_blocked": blocked_alsa_ends_at_the_deadline(
        ["0.5"], 2, b"", ["Master 2 0 31 none 31,31 hang-read"], alarm_blocked=True),
    "alarm_pending_from_the_parent_is_dropped": alarm_pending_from_the_parent_is_dropped,
    "plugin_blocking_every_signal_hung_read_exits_2_at_the_deadline": blocked_alsa_ends_at_the_deadline(
        ["0.5"], 2, b"", ["Master 2 0 31 none 31,31 hang-read"], plugin_signals="block-all"),
    "plugin_ignoring_the_alarm_signal_hung_write_exits_5_at_the_deadline": blocked_alsa_ends_at_the_deadline(
        ["0.5"], 5, b"", ["Master 2 0 31 none 31,31 hang-write"], plugin_signals="ignore-alarm"),
    "plugin_with_its_own_alarm_handler_hung_read_report_exits_2_at_the_deadline": blocked_alsa_ends_at_the_deadline(
        [], 2, USAGE, ["Master 2 0 31 none 31,31 hang-read"], plugin_signals="own-alarm-handler"),
    "lazily_bound_libasound_refused_as_it_loads": unusable_libasound(["0.5"], b"", "TONMAR_UNBOUND_LIBASOUND"),
    "silencing_leaves_no_descriptor_on_null": no_descriptor_left_on_null,
    "alsa_serves_with_a_stale_user_socket": alsa_serves_only_without_any_server(stale_user_socket, 0),
    "named_server_down_is_no_alsa": alsa_serves_only_without_any_server(named_server_down, 2),
    "empty_server_list_is_no_alsa": alsa_serves_only_without_any_server(empty_server_list, 2),
    "configured_server_down_is_no_alsa": alsa_serves_only_without_any_server(configuration_names_a_server, 2),
    "configuration_fifo_is_no_alsa": alsa_serves_only_without_any_server(configuration_is_a_fifo, 2),
    "configuration_folder_is_no_alsa": alsa_serves_only_without_any_server(configuration_is_a_folder, 2),
    "configuration_past_its_bound_is_no_alsa": alsa_serves_only_without_any_server(
        configuration_including_itself_past_the_bound, 2),
    "socket_path_too_long_to_reach_is_no_alsa": alsa_serves_only_without_any_server(socket_path_too_long_to_reach, 2),
    "unusable_libasound_set": unusable_libasound(["0.5"], b""),
    "plugin_chatter_kept_off_standard_error": plugin_chatter_kept_off_standard_error,
    "standard_input_and_error_closed": closed_standard_descriptors([0, 2]),
    "standard_error_closed": closed_standard_descriptors([2]),
    "standard_output_closed": closed_standard_descriptors([1]),
    "all_standard_descriptors_closed": closed_standard_descriptors([0, 1, 2]),
    "standard_descriptors_that_cannot_be_reopened_report_exits_1": standard_descriptors_that_cannot_be_reopened([]),
    "standard_descriptors_that_cannot_be_reopened_set_exits_1": standard_descriptors_that_cannot_be_reopened(["0.5"]),
    "set_with_output_past_the_file_size_limit_exits_0": output_past_the_file_size_limit(["0.5"], [16, 16]),
    "report_with_output_past_the_file_size_limit_exits_0": output_past_the_file_size_limit([], [31, 31]),
}

if __name__ == "__main__":
    sys.exit(case_table.main(CASES, lambda name: CASES[name]()))
