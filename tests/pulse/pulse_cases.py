#!/usr/bin/env python3
"""The native tool against a real sound server, with pactl as the independent judge of the volume.

Each case runs against a private PulseAudio daemon and against a private PipeWire with its pulse service.

Environment: TONMAR (the native executable), PULSE_SERVER (the private server, unix:DIR/native, whose process id is
in DIR/pid), LOCPATH (compiled locales).
"""
import math
import os
import re
import resource
import signal
import socket
import subprocess
import sys
import tempfile
import threading
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
import case_table  # noqa: E402
from case_table import expect  # noqa: E402
import expected_texts  # noqa: E402
from pulse_proxy import PulseProxy  # noqa: E402
from scripted_server import full_queue  # noqa: E402

USAGE = expected_texts.USAGE.encode()
NORM = 65536  # the server's normal volume, 100 %
DEADLINE = 5.0  # seconds: all the waits of one run together


def pactl(*arguments, server=None):
    env = dict(os.environ, PULSE_SERVER=server or os.environ["PULSE_SERVER"])
    return subprocess.run(["pactl", *arguments], check=True, stdout=subprocess.PIPE, text=True, env=env,
                          timeout=10).stdout


def reported(level):
    """The level as the tool reports it, from either backend: rounded to four decimals, halves away from zero."""
    return f"{math.floor(level * 10000 + 0.5) / 10000:.6f}"


def set_channels(*percents):
    pactl("set-sink-volume", "@DEFAULT_SINK@", *(f"{p}%" for p in percents))


def channels():
    """The default sink's raw channel volumes, as pactl reports them; pactl sets a percent p as p * NORM // 100."""
    report = pactl("get-sink-volume", "@DEFAULT_SINK@")
    return [int(v) for v in re.findall(r":\s*(\d+)\s*/\s*\d+%", report)]


def tonmar(*arguments, env=None, timeout=30):
    """env: variables to set, or to remove where the value is None."""
    environment = dict(os.environ, LC_ALL="C.UTF-8")
    for name, value in (env or {}).items():
        if value is None:
            environment.pop(name, None)
        else:
            environment[name] = value
    return subprocess.run([os.environ["TONMAR"], *arguments], env=environment, stdin=subprocess.DEVNULL,
                          stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=timeout)


def timed_tonmar(*arguments, env=None):
    started = time.monotonic()
    result = tonmar(*arguments, env=env)
    return result, time.monotonic() - started


def server_folder():
    return os.path.dirname(os.environ["PULSE_SERVER"][len("unix:"):])


def server_socket():
    return os.environ["PULSE_SERVER"][len("unix:"):]


def expect_within(failures, what, seconds, low, high):
    if not low <= seconds <= high:
        failures.append(f"{what} took {seconds:.2f} s, expected {low} to {high} s")


def set_from_20_percent(argument, requested, channel):
    """A set from 20 %: the confirmation names both levels, and pactl reads the channels the level stands for."""
    def case():
        failures = []
        set_channels(20, 20)
        result = tonmar(argument)
        expect(failures, "exit status", result.returncode, 0)
        expect(failures, "output", result.stdout.decode(), expected_texts.confirmation("0.200000", requested))
        expect(failures, "pactl channels", channels(), [channel, channel])
        return failures
    return case


def report_prints_what_pactl_set():
    failures = []
    set_channels(37, 37)
    result = tonmar()
    expect(failures, "exit status", result.returncode, 0)
    expect(failures, "output", result.stdout, USAGE + expected_texts.report("0.370000").encode())
    return failures


def set_keeps_the_balance():
    failures = []
    set_channels(80, 40)
    result = tonmar("0.6")
    expect(failures, "exit status", result.returncode, 0)
    left, right = channels()
    expect(failures, "loudest channel", left, round(0.6 * NORM))
    # The server rounds each channel to a whole step; the ratio between them stays within that step.
    if abs(right - left / 2) > 1:
        failures.append(f"balance lost: channels {left} and {right} were 2 to 1 before")
    return failures


def refused_level(argument):
    def case():
        failures = []
        set_channels(45, 30)
        before = channels()
        result = tonmar(argument)
        expect(failures, "exit status", result.returncode, 5)
        expect(failures, "output", result.stdout, b"")
        expect(failures, "pactl channels", channels(), before)
        return failures
    return case


def no_server(arguments, output):
    def case():
        failures = []
        missing = "unix:" + os.path.join(server_folder(), "no-such-server")
        result, seconds = timed_tonmar(*arguments, env={"PULSE_SERVER": missing})
        expect(failures, "exit status", result.returncode, 2)
        expect(failures, "output", result.stdout, output)
        expect(failures, "standard error", result.stderr, b"")
        # No server is no busy server: nothing to wait for.
        expect_within(failures, "the run", seconds, 0.0, 1.0)
        return failures
    return case


def requests_per_run(arguments, expected):
    """As many requests as pactl sends for the same job: connecting takes two, the default sink's lookup one and a
    set one more."""
    def case():
        failures = []
        with tempfile.TemporaryDirectory() as scratch:
            with PulseProxy(os.path.join(scratch, "proxy"), server_socket()) as proxy:
                result = tonmar(*arguments, env={"PULSE_SERVER": "unix:" + proxy.listen_path})
                deadline = time.monotonic() + 5
                while not proxy.requests and time.monotonic() < deadline:
                    time.sleep(0.01)
        expect(failures, "exit status", result.returncode, 0)
        expect(failures, "requests", proxy.requests, [expected])
        return failures
    return case


def through_late_server(delay, arguments):
    """The tool through a proxy that holds back every answer of the server for delay seconds."""
    with tempfile.TemporaryDirectory() as scratch:
        with PulseProxy(os.path.join(scratch, "proxy"), server_socket(), delay=delay) as proxy:
            return timed_tonmar(*arguments, env={"PULSE_SERVER": "unix:" + proxy.listen_path})


def late_answers_within_the_deadline():
    """Four answers, each a second late: the set is done in about four seconds, within the run's one deadline."""
    failures = []
    set_channels(20, 20)
    result, seconds = through_late_server(1.0, ["0.5"])
    expect(failures, "exit status", result.returncode, 0)
    expect(failures, "pactl channels", channels(), [NORM // 2, NORM // 2])
    expect_within(failures, "the set", seconds, 4.0, 5.5)
    return failures


def late_answers_past_the_deadline_exit_2():
    """Two seconds an answer: the lookup's answer would come at six seconds, past the deadline, which ends the run."""
    failures = []
    result, seconds = through_late_server(2.0, ["0.5"])
    expect(failures, "exit status", result.returncode, 2)
    expect(failures, "output", result.stdout, b"")
    expect_within(failures, "the run", seconds, DEADLINE - 0.1, DEADLINE + 0.5)
    return failures


def set_answered_past_the_deadline_exits_5():
    """The server takes the set at once but confirms it too late: exit 5, though the level did change. Each answer
    is 1.3 s late: the lookup's comes at 3.9 s, with room to spare on a busy machine, and the set's at 5.2 s at the
    earliest, past the deadline."""
    failures = []
    set_channels(20, 20)
    result, seconds = through_late_server(1.3, ["0.5"])
    expect(failures, "exit status", result.returncode, 5)
    expect(failures, "output", result.stdout, b"")
    expect_within(failures, "the run", seconds, DEADLINE - 0.1, DEADLINE + 0.5)
    expect(failures, "pactl channels", channels(), [NORM // 2, NORM // 2])
    return failures


def stopped_past_the_deadline_sends_no_set():
    """A run stopped (SIGSTOP) before its set and continued past the deadline: it exits 5 and sends no set, so that
    a set it reports as failed is never made. Each answer is a second late: the lookup's comes at about 3 s, while
    the run is stopped from 2.5 s to 5.6 s."""
    failures = []
    set_channels(20, 20)
    with tempfile.TemporaryDirectory() as scratch:
        with PulseProxy(os.path.join(scratch, "proxy"), server_socket(), delay=1.0) as proxy:
            environment = dict(os.environ, LC_ALL="C.UTF-8", PULSE_SERVER="unix:" + proxy.listen_path)
            run = subprocess.Popen([os.environ["TONMAR"], "0.5"], env=environment, stdin=subprocess.DEVNULL,
                                   stdout=subprocess.PIPE, stderr=subprocess.PIPE)
            time.sleep(2.5)
            run.send_signal(signal.SIGSTOP)
            time.sleep(3.1)
            run.send_signal(signal.SIGCONT)
            output, errors = run.communicate(timeout=30)
            waited = time.monotonic() + 5
            while not proxy.requests and time.monotonic() < waited:
                time.sleep(0.01)
    expect(failures, "exit status", run.returncode, 5)
    expect(failures, "output", output, b"")
    expect(failures, "standard error", errors, b"")
    expect(failures, "requests sent", proxy.requests, [3])
    expect(failures, "pactl channels", channels(), [NORM * 20 // 100] * 2)
    return failures


def silent_name_server():
    """UDP and TCP sockets on port 53 of a loopback address no other case holds, listening and never answering."""
    for last in range(2, 255):
        address = f"127.0.57.{last}"
        udp, tcp = socket.socket(socket.AF_INET, socket.SOCK_DGRAM), socket.socket()
        try:
            udp.bind((address, 53))
            tcp.bind((address, 53))
            tcp.listen(16)
            return address, udp, tcp
        except OSError:
            udp.close()
            tcp.close()
    raise case_table.Skip("no loopback address with port 53 free")


def set_with_a_system_file_of_the_cases_own(system_file, path, servers):
    """The set of 0.5 with the file at `path` bound over `system_file`, in a mount namespace of the run's own, so
    that nothing of the machine's own files is touched."""
    environment = dict(os.environ, LC_ALL="C.UTF-8", PULSE_SERVER=servers)
    script = 'mount --bind "$1" "$3" && exec "$2" 0.5'
    started = time.monotonic()
    result = subprocess.run(["unshare", "--mount", "--propagation", "private", "sh", "-c", script, "sh", path,
                             os.environ["TONMAR"], system_file], env=environment, stdin=subprocess.DEVNULL,
                            stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=60)
    seconds = time.monotonic() - started
    if result.returncode not in (0, 2, 5) and (b"unshare" in result.stderr or b"mount:" in result.stderr):
        raise case_table.Skip(f"no mount namespace here: {result.stderr.decode().strip()}")
    return result, seconds


def under_a_silent_name_server(servers):
    """The tool where the name server never answers: a resolv.conf that names a local one that only listens, put in
    place in a mount namespace of the run's own. glibc would wait 3 s an attempt, three times."""
    if os.geteuid() != 0:
        raise case_table.Skip("a mount namespace of the case's own, and port 53, need root")
    address, udp, tcp = silent_name_server()
    with tempfile.TemporaryDirectory() as scratch, udp, tcp:
        resolv = os.path.join(scratch, "resolv.conf")
        with open(resolv, "w") as config:
            config.write(f"nameserver {address}\noptions timeout:3 attempts:3\n")
        return set_with_a_system_file_of_the_cases_own("/etc/resolv.conf", resolv, servers)


def with_private_hosts(hosts, servers):
    """The set of 0.5 with an /etc/hosts of the case's own, put in place in a mount namespace of the run's own."""
    if os.geteuid() != 0:
        raise case_table.Skip("a mount namespace of the case's own needs root")
    with tempfile.TemporaryDirectory() as scratch:
        path = os.path.join(scratch, "hosts")
        with open(path, "w") as text:
            text.write(hosts)
        return set_with_a_system_file_of_the_cases_own("/etc/hosts", path, servers)


def expect_set_within_the_deadline(failures, result, seconds):
    expect(failures, "exit status", result.returncode, 0)
    expect(failures, "standard error", result.stderr, b"")
    expect_within(failures, "the run", seconds, 0.0, DEADLINE)
    expect(failures, "pactl channels", channels(), [NORM // 2, NORM // 2])


def silent_name_server_before_a_good_server():
    """A host name that never resolves, then the good server: the name has its part of the deadline, and the
    server after it serves, well within the deadline, as the client library's connection would."""
    failures = []
    set_channels(20, 20)
    result, seconds = under_a_silent_name_server(f"tcp:silent.example unix:{server_socket()}")
    expect_set_within_the_deadline(failures, result, seconds)
    return failures


def silent_name_server_alone_ends_by_the_deadline():
    failures = []
    result, seconds = under_a_silent_name_server("tcp:silent.example")
    expect(failures, "exit status", result.returncode, 2)
    expect(failures, "standard error", result.stderr, b"")
    expect_within(failures, "the run", seconds, DEADLINE - 0.2, DEADLINE + 0.5)
    return failures


def stalled_tcp_connect_before_a_good_server():
    """A TCP port whose listener's queue is full, so that the connection never completes (its SYNs are dropped),
    then the good server: the stalled connection has its part of the deadline, and the server after it serves."""
    failures = []
    set_channels(20, 20)
    with socket.socket() as listener:
        listener.bind(("127.0.0.1", 0))
        listener.listen(0)
        waiting = []
        try:
            for _ in range(8):  # more than a queue of 0 holds
                client = socket.socket()
                client.setblocking(False)
                client.connect_ex(listener.getsockname())
                waiting.append(client)
            port = listener.getsockname()[1]
            result, seconds = timed_tonmar("0.5", env={"PULSE_SERVER": f"tcp:127.0.0.1:{port} unix:{server_socket()}"})
        finally:
            for client in waiting:
                client.close()
    expect_set_within_the_deadline(failures, result, seconds)
    return failures


def stalled_tcp_listener(host, port=0):
    """A TCP port of host whose listener's queue is full, so that a connection to it never completes (its SYNs are
    dropped): the listener and the clients that fill its queue, to be closed after."""
    family = socket.AF_INET6 if ":" in host else socket.AF_INET
    listener = socket.socket(family)
    try:
        listener.bind((host, port))
    except OSError:
        listener.close()
        raise
    listener.listen(0)
    waiting = [listener]
    for _ in range(8):  # more than a queue of 0 holds
        client = socket.socket(family)
        client.setblocking(False)
        client.connect_ex(listener.getsockname()[:2])
        waiting.append(client)
    return waiting


def black_holed_entries_before_a_good_server():
    """2,000 entries that each stall, then the good server: each entry's wait ends with its share, to the
    microsecond, and the server after them still has the time to take the set."""
    failures = []
    set_channels(20, 20)
    stalled = stalled_tcp_listener("127.0.0.1")
    try:
        port = stalled[0].getsockname()[1]
        servers = " ".join([f"tcp:127.0.0.1:{port}"] * 2000 + [f"unix:{server_socket()}"])
        result, seconds = timed_tonmar("0.5", env={"PULSE_SERVER": servers})
    finally:
        for end in stalled:
            end.close()
    # The stalled entries spend all but the last of the deadline's parts: the set comes at its very end.
    expect(failures, "exit status", result.returncode, 0)
    expect(failures, "standard error", result.stderr, b"")
    expect_within(failures, "the run", seconds, 0.0, DEADLINE + 0.5)
    expect(failures, "pactl channels", channels(), [NORM // 2, NORM // 2])
    return failures


def busy_server_before_a_good_server():
    """A local socket whose queue is full, then a good server that answers each request 50 ms late: the busy one is
    retried within its share of the deadline only, and the good one sets within what is left."""
    failures = []
    set_channels(20, 20)
    with tempfile.TemporaryDirectory() as scratch:
        busy = full_queue(os.path.join(scratch, "busy"))
        try:
            with PulseProxy(os.path.join(scratch, "proxy"), server_socket(), delay=0.05) as proxy:
                result, seconds = timed_tonmar("0.5", env={
                    "PULSE_SERVER": f"unix:{os.path.join(scratch, 'busy')} unix:{proxy.listen_path}"})
        finally:
            for end in busy:
                end.close()
    expect_set_within_the_deadline(failures, result, seconds)
    return failures


def host_whose_first_address_stalls():
    """A host name that stands for two addresses, through an /etc/hosts of the case's own: ::1, where the connection
    stalls, then 127.0.0.1, where the server listens at the same port. The two share the entry's time, so the second
    still sets."""
    failures = []
    set_channels(20, 20)
    stalled = stalled_tcp_listener("::1")
    try:
        port = stalled[0].getsockname()[1]
        try:
            module = pactl("load-module", "module-native-protocol-tcp", f"port={port}", "listen=127.0.0.1",
                           "auth-anonymous=1").strip()
        except subprocess.CalledProcessError:
            raise case_table.Skip(f"port {port} of 127.0.0.1 is taken")
        try:
            hosts = "::1 stalling.example\n127.0.0.1 stalling.example\n"
            result, seconds = with_private_hosts(hosts, f"stalling.example:{port}")
        finally:
            pactl("unload-module", module)
    finally:
        for end in stalled:
            end.close()
    expect_set_within_the_deadline(failures, result, seconds)
    return failures


def refused_entries_under_few_descriptors():
    """64 refused TCP ports before the good server, in a run that may open 16 descriptors: each refused socket is
    closed before the next is made, so the good server still has one."""
    failures = []
    set_channels(20, 20)
    servers = " ".join([f"tcp:127.0.0.1:{free_port()}" for _ in range(64)] + [f"unix:{server_socket()}"])
    _, hard = resource.getrlimit(resource.RLIMIT_NOFILE)
    started = time.monotonic()
    result = subprocess.run([os.environ["TONMAR"], "0.5"], env=dict(os.environ, LC_ALL="C.UTF-8", PULSE_SERVER=servers),
                            stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=30,
                            preexec_fn=lambda: resource.setrlimit(resource.RLIMIT_NOFILE, (16, hard)))
    expect_set_within_the_deadline(failures, result, time.monotonic() - started)
    return failures


def out_of_memory_ends_by_sigabrt():
    """Memory running out at any allocation of a run ends it by SIGABRT or lets it complete, never with one of the
    tool's statuses, which a script would take for an answer (a failing string is no "no server")."""
    if "libasan" in subprocess.run(["readelf", "--dynamic", os.environ["TONMAR"]], stdout=subprocess.PIPE,
                                   text=True).stdout:
        raise case_table.Skip("a sanitizer's runtime allocates through its own allocator")
    failures = []
    set_channels(20, 20)
    statuses = {}
    for allocations in range(0, 800):
        for mode in ("every one after", "that one alone") if allocations % 10 == 0 else ("that one alone",):
            environment = {"LD_PRELOAD": os.environ["TONMAR_FAILING_ALLOCATOR"],
                           "TONMAR_ALLOCATIONS_BEFORE_FAILING": str(allocations),
                           "TONMAR_FAIL_ONE_ALLOCATION": "1" if mode == "that one alone" else None}
            statuses[f"{allocations}, {mode}"] = tonmar("0.5", env=environment).returncode
    others = {n: status for n, status in statuses.items() if status not in (0, -signal.SIGABRT)}
    expect(failures, "runs that ended with neither 0 nor SIGABRT", others, {})
    if -signal.SIGABRT not in statuses.values() or 0 not in statuses.values():
        failures.append(f"the runs do not span memory running out and enough of it: {sorted(set(statuses.values()))}")
    return failures


def hung_server_ends_with_2():
    """A server that accepts the connection but never answers: the tool gives up at the deadline."""
    failures = []
    pid = int(open(os.path.join(server_folder(), "pid")).read())
    os.kill(pid, signal.SIGSTOP)
    try:
        result, seconds = timed_tonmar("0.5")
    finally:
        os.kill(pid, signal.SIGCONT)
    expect(failures, "exit status", result.returncode, 2)
    expect(failures, "output", result.stdout, b"")
    expect_within(failures, "the run", seconds, DEADLINE - 0.1, DEADLINE + 0.5)
    return failures


def concurrent_runs(count):
    """Many runs at once, as many as PipeWire's limit of clients (64 by default) and more: every run gets through,
    and the last set wins. Whether a busy server makes some of them try again depends on the machine; the cases of a
    full queue and of hang-ups show the retries themselves."""
    def case():
        failures = []
        # A balanced sink: an earlier case may have left one channel louder, and every run then keeps that balance.
        set_channels(50, 50)
        levels = [f"0.{i:03d}" for i in range(100, 100 + count)]
        environment = dict(os.environ, LC_ALL="C.UTF-8")
        runs = [subprocess.Popen([os.environ["TONMAR"], level], env=environment, stdin=subprocess.DEVNULL,
                                 stdout=subprocess.DEVNULL, stderr=subprocess.PIPE) for level in levels]
        statuses = [run.wait(timeout=30) for run in runs]
        errors = b"".join(run.stderr.read() for run in runs)
        expect(failures, "runs that did not exit 0", [s for s in statuses if s != 0], [])
        expect(failures, "standard error", errors, b"")
        possible = {round(float(level) * NORM) for level in levels}
        if any(channel not in possible for channel in channels()):
            failures.append(f"final channels {channels()} are none of the requested levels")
        if '"tonmar"' in pactl("list", "clients"):
            failures.append("a tonmar client is still connected")
        return failures
    return case


def connection_carries_the_application_name():
    """While a run waits for a late answer, the server lists it among its clients under the name tonmar."""
    failures = []
    listed = {}

    def look():
        time.sleep(2.0)  # the name went with the second request, answered at one second
        listed["clients"] = pactl("list", "clients")

    looker = threading.Thread(target=look)
    looker.start()
    result, _ = through_late_server(1.0, [])
    looker.join()
    expect(failures, "exit status", result.returncode, 0)
    if not re.search(r'application\.name = "tonmar"', listed.get("clients", "")):
        failures.append("the server listed no client named tonmar during the run")
    return failures


def sink_name_of_any_length():
    failures = []
    name = "s" * 300
    try:
        module = pactl("load-module", "module-null-sink", f"sink_name={name}").strip()
    except subprocess.CalledProcessError:
        raise case_table.Skip("this server refuses a sink name of 300 characters")
    default = pactl("get-default-sink").strip()
    try:
        pactl("set-default-sink", name)
        pactl("set-sink-volume", name, "40%")
        result = tonmar("0.5")
        expect(failures, "exit status", result.returncode, 0)
        expect(failures, "output", result.stdout.decode(), expected_texts.confirmation("0.400000", "0.500000"))
        expect(failures, "pactl channels", channels(), [NORM // 2, NORM // 2])
    finally:
        pactl("set-default-sink", default)
        pactl("unload-module", module)
    return failures


def foreign_runtime_folder_writes_nothing_to_standard_error():
    """The client library objects to a runtime folder that another user owns; the tool keeps that to itself."""
    if os.geteuid() != 0:
        raise case_table.Skip("only root can make a folder that another user owns")
    failures = []
    with tempfile.TemporaryDirectory() as foreign:
        os.chown(foreign, 65534, 65534)
        environment = {"XDG_RUNTIME_DIR": foreign, "PULSE_SERVER": None, "PULSE_RUNTIME_PATH": None}
        result = tonmar("0.5", env=environment)
    expect(failures, "exit status", result.returncode, 2)
    expect(failures, "standard error", result.stderr, b"")
    return failures


def foreign_runtime_path_is_never_connected_to():
    """PULSE_RUNTIME_PATH that another user owns: its server is sent neither credentials nor cookie, as pactl
    refuses it too, and the run ends with 2 rather than turning to another device."""
    if os.geteuid() != 0:
        raise case_table.Skip("only root can make a folder that another user owns")
    failures = []
    with tempfile.TemporaryDirectory() as foreign:
        with PulseProxy(os.path.join(foreign, "native"), server_socket()) as proxy:
            os.chown(foreign, 65534, 65534)
            result = tonmar("0.5", env={"PULSE_SERVER": None, "PULSE_RUNTIME_PATH": foreign,
                                        "PULSE_CLIENTCONFIG": os.path.join(foreign, "none")})
            connections = list(proxy.requests)
    expect(failures, "exit status", result.returncode, 2)
    expect(failures, "standard error", result.stderr, b"")
    expect(failures, "connections to the foreign server", connections, [])
    return failures


def foreign_legacy_runtime_link_is_passed_over():
    """The legacy runtime link, ~/.config/pulse/MACHINE-runtime, into a private folder of another user's with a live
    server: as for that folder named by XDG_RUNTIME_DIR or PULSE_RUNTIME_PATH, the run ends with 2, never connects to
    it, and turns to no other device (it never loads ALSA's library)."""
    if os.geteuid() != 0:
        raise case_table.Skip("only root can make a folder that another user owns")
    failures = []
    with tempfile.TemporaryDirectory() as home, tempfile.TemporaryDirectory() as foreign:
        with PulseProxy(os.path.join(foreign, "native"), server_socket()) as proxy:
            os.chown(foreign, 65534, 65534)
            os.makedirs(os.path.join(home, ".config", "pulse"))
            os.symlink(foreign, os.path.join(home, ".config", "pulse", f"{this_machine()}-runtime"))
            trace = os.path.join(home, "ld")
            result = tonmar("0.5", env={"HOME": home, "PULSE_SERVER": None, "PULSE_RUNTIME_PATH": None,
                                        "XDG_RUNTIME_DIR": None, "XDG_CONFIG_HOME": None,
                                        "PULSE_CLIENTCONFIG": os.path.join(home, "none"),
                                        "LD_DEBUG": "files", "LD_DEBUG_OUTPUT": trace})
            connections = list(proxy.requests)
            traced = "".join(open(os.path.join(home, name)).read() for name in os.listdir(home)
                             if name.startswith("ld."))
    expect(failures, "exit status", result.returncode, 2)
    expect(failures, "standard error", result.stderr, b"")
    expect(failures, "connections to the foreign server", connections, [])
    expect(failures, "libasound loaded", "libasound" in traced, False)
    if "libc.so.6" not in traced:
        failures.append("the loader's trace names no library at all")
    return failures


def malformed_client_configuration_writes_nothing_to_standard_error():
    failures = []
    with tempfile.NamedTemporaryFile("w", suffix=".conf") as configuration:
        configuration.write("this is = = not valid [[\nno value\n")
        configuration.flush()
        set_channels(20, 20)
        result = tonmar("0.5", env={"PULSE_CLIENTCONFIG": configuration.name})
    expect(failures, "exit status", result.returncode, 0)
    expect(failures, "standard error", result.stderr, b"")
    return failures


# ---- finding the server, and authenticating ----

def free_port():
    with socket.socket() as probe:
        probe.bind(("127.0.0.1", 0))
        return probe.getsockname()[1]


def is_pipewire():
    return "PipeWire" in pactl("info")


def this_machine():
    """The identifier the tool compares a {MACHINE-ID} prefix with."""
    for path in ("/etc/machine-id", "/var/lib/dbus/machine-id"):
        try:
            line = open(path).readline().strip()
        except OSError:
            continue
        if line:
            return line[:32]
    return socket.gethostname()


def tcp_listener(*arguments):
    """The server under test listening on TCP too, on this machine: the port and the module to unload after."""
    port = free_port()
    module = pactl("load-module", "module-native-protocol-tcp", f"port={port}", "listen=127.0.0.1", *arguments)
    return port, module.strip()


def write_cookie(path, seed):
    with open(path, "wb") as cookie:
        cookie.write(bytes((seed + i * 7) % 256 for i in range(256)))


def over_tcp(cookie_matches):
    """PulseAudio checks the cookie of a client over TCP; PipeWire's pulse service takes any client there that it
    lets in, so it is given anonymous access and the wrong cookie is not tried on it."""
    def case():
        if not cookie_matches and is_pipewire():
            raise case_table.Skip("PipeWire's pulse service checks no cookie")
        failures = []
        with tempfile.TemporaryDirectory() as scratch:
            servers_cookie, clients_cookie = os.path.join(scratch, "server"), os.path.join(scratch, "client")
            write_cookie(servers_cookie, 1)
            write_cookie(clients_cookie, 1 if cookie_matches else 2)
            arguments = ["auth-anonymous=1"] if is_pipewire() else ["auth-anonymous=0", f"auth-cookie={servers_cookie}"]
            port, module = tcp_listener(*arguments)
            try:
                set_channels(20, 20)
                result = tonmar("0.5", env={"PULSE_SERVER": f"tcp:127.0.0.1:{port}", "PULSE_COOKIE": clients_cookie})
            finally:
                pactl("unload-module", module)
        expect(failures, "standard error", result.stderr, b"")
        if cookie_matches:
            expect(failures, "exit status", result.returncode, 0)
            expect(failures, "output", result.stdout.decode(), expected_texts.confirmation("0.200000", "0.500000"))
            expect(failures, "pactl channels", channels(), [NORM // 2, NORM // 2])
        else:
            expect(failures, "exit status", result.returncode, 2)
            expect(failures, "pactl channels", channels(), [round(0.2 * NORM)] * 2)
        return failures
    return case


def judged_by_pactl(form):
    """Whether pactl reaches a server through the form."""
    judged = subprocess.run(["pactl", "info"], env=dict(os.environ, PULSE_SERVER=form), stdout=subprocess.DEVNULL,
                            stderr=subprocess.DEVNULL, timeout=10)
    return judged.returncode == 0


def expect_forms_as_pactl_takes_them(failures, forms):
    """Each form reaches the server, or does not, for pactl and for the tool alike, as the row says."""
    for form, reaches in forms:
        result = tonmar(env={"PULSE_SERVER": form})
        expect(failures, f"pactl reaches a server through {form}", judged_by_pactl(form), reaches)
        expect(failures, f"the tool reaches a server through {form}", result.returncode == 0, reaches)


def tcp_address_forms():
    """Port forms, with pactl as the judge: a leading zero is still decimal, only a lowercase 0x is hexadecimal, and
    a colon needs a port after it. The port is written so that reading it the C way reaches another port, or none."""
    failures = []
    port, module = tcp_listener("auth-anonymous=1")
    try:
        expect_forms_as_pactl_takes_them(failures, [
            (f"tcp:127.0.0.1:{port:#x}", True),
            (f"tcp:127.0.0.1:0{port}", True),
            (f"tcp:127.0.0.1:00{port}", True),
            (f"tcp4:127.0.0.1:{port}", True),
            (f"127.0.0.1:{port}", True),
            (f"tcp:127.0.0.1:0X{port:x}", False),
            (f"tcp:127.0.0.1:0x0x{port:x}", False),
        ])
    finally:
        pactl("unload-module", module)
    return failures


def while_taken(take, what):
    """take() again while another case holds the default port (the other server's table may run the same case at the
    same time); a skip where something else holds it for long."""
    given_up = time.monotonic() + 20
    while True:
        try:
            return take()
        except (subprocess.CalledProcessError, OSError):
            if time.monotonic() > given_up:
                raise case_table.Skip(f"{what} stays taken")
            time.sleep(0.5)


def default_port_address_forms():
    """With the server at the default port of ::1, and a listener that only counts connections at the default port of
    127.0.0.1: a whole IPv6 address alone is that address at the default port, an IPv6 address that ends in what
    looks like a port is still one whole address, and a colon without a port after it is no address at all. pactl is
    the judge."""
    failures = []
    def load():
        # PulseAudio takes the address as it is, PipeWire's pulse service in brackets.
        try:
            return pactl("load-module", "module-native-protocol-tcp", "port=4713", "listen=::1", "auth-anonymous=1")
        except subprocess.CalledProcessError:
            return pactl("load-module", "module-native-protocol-tcp", "port=4713", "listen=[::1]", "auth-anonymous=1")

    module = while_taken(load, "port 4713 of ::1").strip()
    try:
        def listen():
            listener = socket.socket()
            try:
                listener.bind(("127.0.0.1", 4713))
            except OSError:
                listener.close()
                raise
            listener.listen(16)
            return listener

        with while_taken(listen, "port 4713 of 127.0.0.1") as counter:
            expect_forms_as_pactl_takes_them(failures, [
                ("::1", True),
                ("[::1]", True),
                ("tcp6:[::1]", True),
                ("::1:4713", False),
                ("[::1]:", False),
                ("127.0.0.1:", False),
                ("tcp:127.0.0.1:", False),
            ])
            counter.setblocking(False)
            connections = 0
            try:
                while True:
                    counter.accept()[0].close()
                    connections += 1
            except BlockingIOError:
                pass
        expect(failures, "connections to port 4713 of 127.0.0.1", connections, 0)
    finally:
        pactl("unload-module", module)
    return failures


def list_whose_first_entries_are_dead():
    failures = []
    missing = os.path.join(server_folder(), "no-such-server")
    servers = f"unix:{missing} tcp:127.0.0.1:{free_port()} {{not-this-machine}}unix:{server_socket()} " \
              f"unix:{server_socket()}"
    set_channels(20, 20)
    result, seconds = timed_tonmar("0.5", env={"PULSE_SERVER": servers})
    expect(failures, "exit status", result.returncode, 0)
    expect(failures, "pactl channels", channels(), [NORM // 2, NORM // 2])
    expect_within(failures, "the run", seconds, 0.0, 1.0)
    return failures


def this_machines_prefix_is_local():
    failures = []
    result = tonmar(env={"PULSE_SERVER": f"{{{this_machine()}}}unix:{server_socket()}"})
    expect(failures, "exit status", result.returncode, 0)
    return failures


def client_configuration_names_the_server():
    failures = []
    with tempfile.TemporaryDirectory() as scratch:
        configuration = os.path.join(scratch, "client.conf")
        with open(configuration, "w") as text:
            text.write(f"# the server under test\ndefault-server = unix:{os.path.join(scratch, 'none')} "
                       f"unix:{server_socket()}\n")
        set_channels(20, 20)
        result = tonmar("0.5", env={"PULSE_SERVER": None, "PULSE_CLIENTCONFIG": configuration,
                                    "XDG_RUNTIME_DIR": scratch})
    expect(failures, "exit status", result.returncode, 0)
    expect(failures, "pactl channels", channels(), [NORM // 2, NORM // 2])
    return failures


def system_socket_serves_when_nothing_else_does():
    """The system's socket, /run/pulse/native, tried after the user's: the server's folder is put there in a mount
    namespace of the case's own, so that nothing of the machine's /run is touched."""
    if os.geteuid() != 0:
        raise case_table.Skip("a mount namespace of the case's own needs root")
    failures = []
    with tempfile.TemporaryDirectory() as scratch:
        environment = dict(os.environ, LC_ALL="C.UTF-8", XDG_RUNTIME_DIR=scratch, HOME=scratch,
                           PULSE_CLIENTCONFIG=os.path.join(scratch, "none"))
        environment.pop("PULSE_SERVER")
        set_channels(20, 20)
        script = 'mount -t tmpfs tonmar /run && mkdir /run/pulse && mount --bind "$1" /run/pulse && exec "$2" 0.5'
        result = subprocess.run(["unshare", "--mount", "--propagation", "private", "sh", "-c", script, "sh",
                                 server_folder(), os.environ["TONMAR"]], env=environment, stdin=subprocess.DEVNULL,
                                stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=30)
    if result.returncode != 0 and b"unshare" in result.stderr:
        raise case_table.Skip(f"no mount namespace here: {result.stderr.decode().strip()}")
    expect(failures, "exit status", result.returncode, 0)
    expect(failures, "standard error", result.stderr, b"")
    expect(failures, "pactl channels", channels(), [NORM // 2, NORM // 2])
    return failures


def no_server_at_once(entry):
    """An address that is no server ends the run at once, though the user's own socket lies busy: only the address
    named is tried."""
    def case():
        failures = []
        with tempfile.TemporaryDirectory() as runtime:
            os.mkdir(os.path.join(runtime, "pulse"))
            busy = full_queue(os.path.join(runtime, "pulse", "native"))
            try:
                servers = entry.format(missing=os.path.join(runtime, "missing"), port=free_port(),
                                       server=server_socket())
                result, seconds = timed_tonmar("0.5", env={"PULSE_SERVER": servers, "XDG_RUNTIME_DIR": runtime})
            finally:
                for end in busy:
                    end.close()
        expect(failures, "exit status", result.returncode, 2)
        expect(failures, "standard error", result.stderr, b"")
        expect_within(failures, "the run", seconds, 0.0, 1.0)
        return failures
    return case


def closed_descriptors(closed):
    """A run with standard descriptors closed, through a server that answers each request a second late: it costs
    no more processor time than an open one, and nothing of the tool's goes where those descriptors were."""
    def case():
        failures = []
        with tempfile.TemporaryDirectory() as scratch:
            with PulseProxy(os.path.join(scratch, "proxy"), server_socket(), delay=1.0) as proxy:
                environment = dict(os.environ, LC_ALL="C.UTF-8", PULSE_SERVER="unix:" + proxy.listen_path)
                run = subprocess.Popen([os.environ["TONMAR"]], env=environment, stdin=subprocess.DEVNULL,
                                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                                       preexec_fn=lambda: [os.close(fd) for fd in closed])
                _, status, usage = os.wait4(run.pid, 0)
                deadline = time.monotonic() + 5
                while not proxy.requests and time.monotonic() < deadline:
                    time.sleep(0.01)
        expect(failures, "exit status", os.waitstatus_to_exitcode(status), 0)
        expect(failures, "requests", proxy.requests, [3])
        processor = usage.ru_utime + usage.ru_stime
        if processor > 0.25:
            failures.append(f"the run took {processor:.2f} s of processor time while it waited on the server")
        return failures
    return case


def stdout_without_a_reader_still_exits_0():
    """Output that cannot be written does not change the outcome: the level is set and the status is 0."""
    failures = []
    read_end, write_end = os.pipe()
    os.close(read_end)
    set_channels(20, 20)
    try:
        result = subprocess.run([os.environ["TONMAR"], "0.5"], env=dict(os.environ, LC_ALL="C.UTF-8"),
                                stdin=subprocess.DEVNULL, stdout=write_end, stderr=subprocess.PIPE, timeout=30)
    finally:
        os.close(write_end)
    expect(failures, "exit status", result.returncode, 0)
    expect(failures, "standard error", result.stderr, b"")
    expect(failures, "pactl channels", channels(), [NORM // 2, NORM // 2])
    return failures


def output_past_the_file_size_limit(arguments, percent):
    """`ulimit -f 0` and output to a file: the output fails as it does on a full disk, the level set stands, and the
    exit status is 0."""
    def case():
        failures = []
        set_channels(20, 20)
        with tempfile.TemporaryFile() as output:
            result = subprocess.run([os.environ["TONMAR"], *arguments], env=dict(os.environ, LC_ALL="C.UTF-8"),
                                    stdin=subprocess.DEVNULL, stdout=output, stderr=subprocess.PIPE, timeout=30,
                                    preexec_fn=lambda: resource.setrlimit(resource.RLIMIT_FSIZE, (0, 0)))
            expect(failures, "output's size", os.fstat(output.fileno()).st_size, 0)
        expect(failures, "exit status", result.returncode, 0)
        expect(failures, "standard error", result.stderr, b"")
        expect(failures, "pactl channels", channels(), [NORM * percent // 100] * 2)
        return failures
    return case


def standard_descriptors_that_cannot_be_reopened():
    """`ulimit -n 2` with standard output and error closed: they cannot both be opened on /dev/null, so the run ends
    with 1 before it connects, since the socket would land where its output belongs; the level stays."""
    dynamic = subprocess.run(["readelf", "--dynamic", os.environ["TONMAR"]], check=True, stdout=subprocess.PIPE,
                             text=True).stdout
    if "libasan" in dynamic:
        # AddressSanitizer's runtime, as it starts, loops for good where it cannot open a descriptor in place of a
        # closed standard one.
        raise case_table.Skip("the sanitizer's runtime hangs before the tool starts when it cannot open descriptors")
    failures = []
    set_channels(20, 20)

    def closed_under_two_descriptors():
        os.close(1)
        os.close(2)
        resource.setrlimit(resource.RLIMIT_NOFILE, (2, 2))

    result = subprocess.run([os.environ["TONMAR"], "0.5"], env=dict(os.environ, LC_ALL="C.UTF-8"),
                            stdin=subprocess.DEVNULL, timeout=30, preexec_fn=closed_under_two_descriptors)
    expect(failures, "exit status", result.returncode, 1)
    expect(failures, "pactl channels", channels(), [NORM // 5] * 2)
    return failures


def server_hung_up_on_after_a_busy_hang_up():
    """A server that hangs up before it answers (as PipeWire does past its limit of clients) is tried again, and
    the run succeeds once it takes the client."""
    failures = []
    with tempfile.TemporaryDirectory() as scratch:
        path = os.path.join(scratch, "native")
        hang_ups = {"left": 3}
        with PulseProxy(path, server_socket()) as proxy:
            proxy.refuse = hang_ups
            result = tonmar(env={"PULSE_SERVER": "unix:" + path})
    expect(failures, "exit status", result.returncode, 0)
    expect(failures, "hang-ups before the run got through", hang_ups["left"], 0)
    return failures


def maps_no_libasound_with_a_server():
    """A run that finds its server never loads ALSA's library, which only the run without a server needs."""
    failures = []
    with tempfile.TemporaryDirectory() as scratch:
        for arguments in ([], ["0.5"]):
            trace = os.path.join(scratch, "ld-" + "-".join(arguments))
            result = tonmar(*arguments, env={"LD_DEBUG": "files", "LD_DEBUG_OUTPUT": trace})
            expect(failures, f"exit status of {arguments}", result.returncode, 0)
            traced = "".join(open(os.path.join(scratch, name)).read() for name in os.listdir(scratch)
                             if name.startswith(os.path.basename(trace) + "."))
            expect(failures, f"libasound loaded by {arguments}", "libasound" in traced, False)
            if "libc.so.6" not in traced:
                failures.append(f"the loader's trace of {arguments} names no library at all")
    return failures


PULSE_PLUGIN = "/usr/lib/x86_64-linux-gnu/alsa-lib/libasound_module_ctl_pulse.so"


def not_through_alsas_pulse_plugin(arguments, output, plugin_type="pulse"):
    """Where the tool finds no server of its own, ALSA's default control device may be alsa-plugins' pulse plugin,
    here aimed at a working server. The tool does not use it: the plugin would only ask the client library for
    servers, with the environment the tool found none in. The run ends with 2, quietly, and the sink is as it was."""
    def case():
        failures = []
        with tempfile.TemporaryDirectory() as home:
            with open(os.path.join(home, ".asoundrc"), "w") as config:
                if plugin_type != "pulse":
                    config.write(f'ctl_type.{plugin_type} {{ lib "{PULSE_PLUGIN}"; open "_snd_ctl_pulse_open" }}\n')
                config.write(f'ctl.!default {{ type {plugin_type}; server "{os.environ["PULSE_SERVER"]}" }}\n')
            set_channels(80, 40)
            before = channels()
            result = tonmar(*arguments, env={"HOME": home, "XDG_RUNTIME_DIR": home, "XDG_CONFIG_HOME": home,
                                             "PULSE_SERVER": None, "PULSE_RUNTIME_PATH": None,
                                             "PULSE_CLIENTCONFIG": os.path.join(home, "no-client.conf")})
            expect(failures, "exit status", result.returncode, 2)
            expect(failures, "output", result.stdout, output)
            expect(failures, "standard error", result.stderr, b"")
            expect(failures, "pactl channels", channels(), before)
        return failures
    return case


# ---- the client configuration, read as the client library reads it, with pactl as the judge ----

FOLDER, FIFO, LOCKED = "folder", "fifo", "locked"  # something in a file's place: a folder, a FIFO, mode 000
LOOP, NULL_LINK = "loop", "null link"  # a link that leads to itself, a link to /dev/null
SERVER = "server"  # the server under test at that path, as "r" (a runtime folder's socket)
NAMED, HOME = "named", "home"  # the file PULSE_CLIENTCONFIG names, or the user's under HOME; else the path named
A, B, C = "default-server = {a}\n", "default-server = {b}\n", "default-server = {c}\n"
A_THEN_BAD_INCLUDE_THEN_B = A + ".include bad.conf\n" + B
HANGS, CRASHES = "hangs", "crashes"  # what pactl does where it names no server


def comment_lines(size):
    """Lines of comment adding up to size bytes, each short enough to be read as one line by the library."""
    text = ("#" + "x" * 998 + "\n") * (size // 1000)
    rest = size - len(text)
    return text + ("#" + "x" * (rest - 2) + "\n" if rest > 1 else "\n" * rest)


def include_chain(depth):
    """A file including the next, depth files in all, the deepest naming server c."""
    files = {f"{n}.conf": f".include {n + 1}.conf\n" for n in range(1, depth)}
    files[f"{depth}.conf"] = C
    files["client.conf"] = files.pop("1.conf")
    return files


def many_files(count):
    """client.conf and the files it includes, count in all, then server c."""
    files = {f"small{n}.conf": "autospawn = no\n" for n in range(2, count + 1)}
    files["client.conf"] = "".join(f".include small{n}.conf\n" for n in range(2, count + 1)) + C
    return files


def bytes_in_all(size):
    """client.conf and the file it includes, size bytes in all, naming server c."""
    return {"client.conf": (".include rest.conf\n" + C, size - size // 2), "rest.conf": comment_lines(size // 2)}


# name: (files, where they are looked for, what pactl does, and what the tool must do where the two differ). The
# paths are the case's folder's; the texts' {a}, {b} and {c} are three addresses of the server under test (a text
# may come with the size it is padded to), and pactl's answer is the address it connects to, or None for none.
CONFIGURATIONS = {
    # A line the library rejects ends the file, and so does an include that fails or holds a rejected line; what
    # came before stays, and the file's .d folder is read all the same.
    "bad_line": ({"client.conf": A + "bogus\n" + B}, NAMED, "a", None),
    "include_of_a_bad_line": ({"client.conf": A_THEN_BAD_INCLUDE_THEN_B, "bad.conf": "bogus\n"}, NAMED, "a", None),
    "include_of_an_unknown_key": ({"client.conf": A_THEN_BAD_INCLUDE_THEN_B, "bad.conf": "no-such-key = 1\n"},
                                  NAMED, "a", None),
    "include_of_a_file_including_a_bad_line": ({"client.conf": A_THEN_BAD_INCLUDE_THEN_B,
                                                "bad.conf": ".include worse.conf\n", "worse.conf": "bogus\n"},
                                               NAMED, "a", None),
    "include_of_a_folder": ({"client.conf": A_THEN_BAD_INCLUDE_THEN_B, "bad.conf": FOLDER}, NAMED, "a", None),
    "include_of_nothing_names_the_folder": ({"client.conf": A + ".include \n" + B}, NAMED, "a", None),
    "include_of_a_file_not_to_be_opened": ({"client.conf": A_THEN_BAD_INCLUDE_THEN_B, "bad.conf": LOCKED}, NAMED,
                                           "a", None),
    "include_of_a_missing_file": ({"client.conf": A_THEN_BAD_INCLUDE_THEN_B}, NAMED, "b", None),
    "include_of_a_file_whose_size_says_nothing": ({"client.conf": A + ".include /proc/self/stat\n" + B}, NAMED, "a",
                                                  None),
    "include_with_a_tab_is_a_bad_line": ({"client.conf": A + ".include\tmissing.conf\n" + B}, NAMED, "a", None),
    "included_files_folder_is_not_read": ({"client.conf": A + ".include more.conf\n", "more.conf": B,
                                           "more.conf.d/x.conf": C}, NAMED, "b", None),
    "folder_read_after_a_bad_line": ({"client.conf": A + "bogus\n" + B, "client.conf.d/x.conf": C}, NAMED, "c",
                                     None),
    "folder_read_after_a_bad_include": ({"client.conf": A_THEN_BAD_INCLUDE_THEN_B, "bad.conf": "bogus\n",
                                         "client.conf.d/x.conf": C}, NAMED, "c", None),
    "folder_in_place_of_the_file_has_its_folder_read": ({"client.conf": FOLDER, "client.conf.d/x.conf": C}, NAMED,
                                                        "c", None),
    # Lines as the library reads them: in pieces of 4095 bytes, up to a zero byte, without a carriage return.
    "rest_of_a_long_comment_is_a_bad_line": ({"client.conf": A + "#" + "x" * 5000 + "\n" + B}, NAMED, "a", None),
    "comment_filling_a_piece_is_whole": ({"client.conf": A + "#" + "x" * 4094 + "\n" + B}, NAMED, "b", None),
    "zero_byte_ends_its_line_only": ({"client.conf": A + "# \0\n" + B}, NAMED, "b", None),
    "carriage_return_alone_is_a_bad_line": ({"client.conf": A + "\r\n" + B}, NAMED, "a", None),
    "carriage_return_after_a_section_is_a_bad_line": ({"client.conf": A + "[s]\r\n" + B}, NAMED, "a", None),
    "carriage_return_is_cut_off_a_value": ({"client.conf": A + "autospawn = no\r\n" + B}, NAMED, "b", None),
    "properties_section_is_a_bad_line": ({"client.conf": A + "[Properties]\n" + B}, NAMED, "a", None),
    "locales_yes_is_a_yes": ({"client.conf": A + "autospawn = yup\n" + B}, NAMED, "b", None),
    "number_with_a_vertical_tab_is_a_bad_line": ({"client.conf": A + "shm-size-bytes = \v5\n" + B}, NAMED, "a",
                                                 None),
    "number_with_a_leading_zero_is_decimal": ({"client.conf": A + "shm-size-bytes = 08\n" + B}, NAMED, "b", None),
    "number_with_a_capital_x_is_a_bad_line": ({"client.conf": A + "shm-size-bytes = 0X10\n" + B}, NAMED, "a", None),
    "number_in_hexadecimal": ({"client.conf": A + "shm-size-bytes = 0x1F\n" + B}, NAMED, "b", None),
    "number_with_a_plus_sign_is_a_bad_line": ({"client.conf": A + "shm-size-bytes = +5\n" + B}, NAMED, "a", None),
    "number_left_empty_is_a_bad_line": ({"client.conf": A + "shm-size-bytes =\n" + B}, NAMED, "a", None),
    # The user's files: the legacy one where the library opens it (a folder too), else the current one.
    "legacy_file_not_to_be_opened_leaves_the_current_one": ({".pulse/client.conf": LOCKED,
                                                             ".config/pulse/client.conf": C}, HOME, "c", None),
    "legacy_folder_is_the_users_file": ({".pulse/client.conf": FOLDER, ".pulse/client.conf.d/x.conf": C,
                                         ".config/pulse/client.conf": B}, HOME, "c", None),
    # A configuration that cannot be read whole, where the library finds no server or never ends: no answer.
    "users_file_is_a_folder": ({".config/pulse/client.conf": FOLDER}, HOME, None, None),
    "users_file_not_to_be_opened": ({".config/pulse/client.conf": LOCKED}, HOME, None, None),
    "users_file_is_a_fifo": ({".config/pulse/client.conf": FIFO}, HOME, HANGS, None),
    "named_file_is_a_fifo": ({"client.conf": FIFO}, NAMED, HANGS, None),
    "include_of_a_fifo": ({"client.conf": A_THEN_BAD_INCLUDE_THEN_B, "bad.conf": FIFO}, NAMED, HANGS, None),
    "include_of_a_device": ({"client.conf": A + ".include /dev/zero\n" + B}, NAMED, HANGS, None),
    "include_of_a_folder_with_no_server_before": ({"client.conf": ".include bad.conf\n" + B, "bad.conf": FOLDER},
                                                  NAMED, None, None),
    # A file inside itself: the library reads it into itself until its descriptors run out, and stops there, at a
    # (with many more descriptors than the usual 1024 its stack runs out first, and it crashes). The tool stops there
    # too.
    "self_include_ends_the_file": ({"client.conf": A + ".include client.conf\n" + B}, NAMED, "a", None),
    # The tool's own bounds, which the library has not: at each, and one past it.
    # The null device, the usual mask of a file, is an empty file wherever it stands.
    "users_file_is_a_link_to_dev_null": ({".config/pulse/client.conf": NULL_LINK, "runtime/pulse/native": SERVER},
                                         HOME, "r", None),
    "named_file_is_dev_null": ({"runtime/pulse/native": SERVER}, "/dev/null", "r", None),
    "include_of_dev_null": ({"client.conf": A + ".include /dev/null\n" + B}, NAMED, "b", None),
    "folder_entry_linked_to_dev_null": ({"client.conf": "", "client.conf.d/00.conf": NULL_LINK,
                                         "client.conf.d/01.conf": B}, NAMED, "b", None),
    "includes_8_deep": (include_chain(8), NAMED, "c", None),
    "includes_9_deep": (include_chain(9), NAMED, "c", None),
    "files_64": (many_files(64), NAMED, "c", None),
    "files_65": (many_files(65), NAMED, "c", None),
    "bytes_1_mib": (bytes_in_all(1024 * 1024), NAMED, "c", None),
    "bytes_1_mib_and_1": (bytes_in_all(1024 * 1024 + 1), NAMED, "c", None),
}
# Past a bound the configuration is no answer, whatever the library makes of it.
PAST_A_BOUND = {"includes_9_deep", "files_65", "bytes_1_mib_and_1"}


def files_in_the_folder(count):
    """client.conf and count files in its .d folder, the last naming server c."""
    files = {f"client.conf.d/{n:03d}.conf": "autospawn = no\n" for n in range(count - 1)}
    files.update({"client.conf": "", f"client.conf.d/{count - 1:03d}.conf": C})
    return files


# PULSE_SERVER names server a: the user's explicit choice, which pactl takes whatever the files are. The rows are
# configurations that cannot be read whole, or pass one of the tool's bounds; where pactl hangs on a FIFO, the tool
# takes a all the same, within the deadline.
EXPLICIT_SERVER_OVER = {
    "users_file_is_a_folder": ({".config/pulse/client.conf": FOLDER}, HOME, "a", None),
    "users_file_is_a_link_loop": ({".config/pulse/client.conf": LOOP}, HOME, "a", None),
    "users_file_is_a_link_to_dev_null": ({".config/pulse/client.conf": NULL_LINK}, HOME, "a", None),
    "users_file_not_to_be_opened": ({".config/pulse/client.conf": LOCKED}, HOME, "a", None),
    "users_file_is_a_fifo": ({".config/pulse/client.conf": FIFO}, HOME, HANGS, "a"),
    "include_of_a_folder": ({"client.conf": ".include bad.conf\n", "bad.conf": FOLDER}, NAMED, "a", None),
    "named_file_is_a_system_folder": ({}, "/etc", "a", None),
    "files_70_in_the_folder": (files_in_the_folder(70), NAMED, "a", None),
    "bytes_2_mib": ({"client.conf": (C, 2 * 1024 * 1024)}, NAMED, "a", None),
    "includes_9_deep": (include_chain(9), NAMED, "a", None),
}


def at_the_usual_descriptor_limit():
    """pactl judges with the soft limit of open files most sessions have, 1024, whatever this run was given: where
    the client library's answer depends on it (a file inside itself), that is the answer users see."""
    _, hard = resource.getrlimit(resource.RLIMIT_NOFILE)
    resource.setrlimit(resource.RLIMIT_NOFILE, (1024 if hard == resource.RLIM_INFINITY else min(1024, hard), hard))


def make_configuration(scratch, files):
    for path, text in files.items():
        full = os.path.join(scratch, path)
        os.makedirs(os.path.dirname(full), exist_ok=True)
        if text == SERVER:
            continue
        if text == FOLDER:
            os.mkdir(full)
        elif text == LOOP:
            os.symlink(os.path.basename(full), full)
        elif text == NULL_LINK:
            os.symlink("/dev/null", full)
        elif text == FIFO:
            os.mkfifo(full)
        elif text == LOCKED:
            with open(full, "w") as file:
                file.write("default-server = locked\n")
            os.chmod(full, 0)
        else:
            # A pair is a text and the size to pad it to with comment lines, counted once the addresses are in.
            text, size = text if isinstance(text, tuple) else (text, None)
            data = text.format(**{n: f"unix:{os.path.join(scratch, n)}" for n in "abc"}).encode()
            with open(full, "wb") as file:
                file.write(data if size is None else data + comment_lines(size - len(data)).encode())


def as_a_user(command):
    """Root opens any file: without its two capabilities for that, a file of mode 000 is closed to it too."""
    return ["setpriv", "--bounding-set=-dac_override,-dac_read_search", *command] if os.geteuid() == 0 else command


def connected_to(proxies):
    """Which of the proxies had a client, now that the client has ended."""
    for _ in range(40):
        time.sleep(0.05)
        seen = [name for name, proxy in proxies.items() if proxy.requests]
        if seen:
            return seen
    return []


def configuration_judged_by_pactl(name, table=None, explicit_server=False):
    """Where pactl connects, the tool sets the same server and no other; where pactl finds none, hangs or crashes,
    or the configuration passes one of the tool's bounds, the run ends with 2 within the deadline, sets nothing and
    does not turn to ALSA (libasound is not loaded). With explicit_server, PULSE_SERVER names server a."""
    files, lookup, judge, tool_answer = (table or CONFIGURATIONS)[name]
    past_a_bound = table is None and name in PAST_A_BOUND

    def case():
        failures = []
        with tempfile.TemporaryDirectory() as scratch:
            os.chmod(scratch, 0o755)
            os.mkdir(os.path.join(scratch, "runtime"))
            make_configuration(scratch, files)
            named = os.path.join(scratch, "client.conf") if lookup == NAMED else None if lookup == HOME else lookup
            environment = {"PULSE_SERVER": f"unix:{os.path.join(scratch, 'a')}" if explicit_server else None,
                           "PULSE_RUNTIME_PATH": None, "PULSE_CONFIG_PATH": None,
                           "XDG_RUNTIME_DIR": os.path.join(scratch, "runtime"), "PULSE_BINARY": "/bin/false",
                           "PULSE_CLIENTCONFIG": named, "HOME": scratch}
            command_env = dict(os.environ)
            for variable, value in environment.items():
                if value is None:
                    command_env.pop(variable, None)
                else:
                    command_env[variable] = value
            proxies = {n: PulseProxy(os.path.join(scratch, n), server_socket()) for n in "abc"}
            proxies.update({"r": PulseProxy(os.path.join(scratch, path), server_socket())
                            for path, text in files.items() if text == SERVER})
            for proxy in proxies.values():
                proxy.__enter__()
            try:
                try:
                    judged = subprocess.run(as_a_user(["pactl", "info"]), env=command_env, stdin=subprocess.DEVNULL,
                                            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=3,
                                            preexec_fn=at_the_usual_descriptor_limit)
                    verdict = connected_to(proxies)
                    verdict = verdict[0] if len(verdict) == 1 else (CRASHES if judged.returncode < 0 else None)
                except subprocess.TimeoutExpired:
                    verdict = HANGS
                expect(failures, "pactl's answer", verdict, judge)
                for proxy in proxies.values():
                    proxy.requests.clear()
                set_channels(20, 20)
                trace = os.path.join(scratch, "ld")
                started = time.monotonic()
                result = subprocess.run(as_a_user([os.environ["TONMAR"], "0.5"]),
                                        env=dict(command_env, LC_ALL="C.UTF-8", LD_DEBUG="files",
                                                 LD_DEBUG_OUTPUT=trace),
                                        stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                                        timeout=30)
                seconds = time.monotonic() - started
                used = connected_to(proxies) if result.returncode == 0 else [n for n, p in proxies.items()
                                                                               if p.requests]
            finally:
                for proxy in proxies.values():
                    proxy.__exit__(None, None, None)
            traced = "".join(open(os.path.join(scratch, entry), errors="replace").read()
                             for entry in os.listdir(scratch) if entry.startswith("ld."))
        answer = tool_answer or (judge if judge in ("a", "b", "c", "r") and not past_a_bound else None)
        expect(failures, "standard error", result.stderr, b"")
        if answer is None:
            expect(failures, "exit status", result.returncode, 2)
            expect(failures, "servers connected to", used, [])
            expect(failures, "pactl channels", channels(), [NORM // 5, NORM // 5])
            expect(failures, "libasound loaded", "libasound" in traced, False)
            expect_within(failures, "the run", seconds, 0.0, DEADLINE)
        else:
            expect(failures, "exit status", result.returncode, 0)
            expect(failures, "servers connected to", used, [answer])
            expect(failures, "pactl channels", channels(), [NORM // 2, NORM // 2])
        return failures
    return case


def system_configuration_unreadable(kind):
    """The system's client.conf, read where the user has none, a FIFO or a folder in its place: no answer, as for the
    user's. It is put there in a mount namespace of the case's own, so that nothing of the machine's /etc is
    touched. The run ends with 2 within the deadline, sets nothing and does not turn to ALSA."""
    def case():
        if os.geteuid() != 0:
            raise case_table.Skip("a mount namespace of the case's own needs root")
        failures = []
        with tempfile.TemporaryDirectory() as scratch:
            os.mkdir(os.path.join(scratch, "runtime"))
            environment = dict(os.environ, LC_ALL="C.UTF-8", HOME=scratch,
                               XDG_RUNTIME_DIR=os.path.join(scratch, "runtime"), LD_DEBUG="files",
                               LD_DEBUG_OUTPUT=os.path.join(scratch, "ld"))
            for variable in ("PULSE_SERVER", "PULSE_CLIENTCONFIG", "PULSE_CONFIG_PATH", "PULSE_RUNTIME_PATH"):
                environment.pop(variable, None)
            make = "mkfifo /etc/pulse/client.conf" if kind == FIFO else "mkdir /etc/pulse/client.conf"
            script = f'mkdir -p /etc/pulse && mount -t tmpfs tonmar /etc/pulse && {make} && exec "$1" 0.5'
            set_channels(20, 20)
            started = time.monotonic()
            result = subprocess.run(["unshare", "--mount", "--propagation", "private", "sh", "-c", script, "sh",
                                     os.environ["TONMAR"]], env=environment, stdin=subprocess.DEVNULL,
                                    stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=30)
            seconds = time.monotonic() - started
            traced = "".join(open(os.path.join(scratch, entry), errors="replace").read()
                             for entry in os.listdir(scratch) if entry.startswith("ld."))
        if result.returncode != 0 and b"unshare" in result.stderr:
            raise case_table.Skip(f"no mount namespace here: {result.stderr.decode().strip()}")
        expect(failures, "exit status", result.returncode, 2)
        expect(failures, "standard error", result.stderr, b"")
        expect(failures, "pactl channels", channels(), [NORM // 5, NORM // 5])
        expect(failures, "libasound loaded", "libasound" in traced, False)
        expect_within(failures, "the run", seconds, 0.0, DEADLINE)
        return failures
    return case


# The user's folders, where the system's client.conf names server b and the user's runtime folder holds server r:
# (the user to run as, or None for this one; whether HOME is the case's folder, or unset; what is in it; what pactl
# connects to). Without a home folder the client library reads no file at all; where the open of the user's file
# fails for another reason than its absence, it reads no other.
UNKNOWN_USER, NOBODY = 54321, 65534  # a user the user database does not know, and nobody, at home in /nonexistent
USERS_FOLDERS = {
    "no_home_folder_reads_no_configuration": (UNKNOWN_USER, False, {}, "r"),
    "home_folder_from_the_user_database": (NOBODY, False, {}, "b"),
    "file_in_place_of_the_config_folder_reads_no_other": (None, True, {".config": ""}, "r"),
    "file_in_place_of_the_legacy_folder_leaves_the_others": (None, True, {".pulse": ""}, "b"),
}


def users_folders_judged_by_pactl(name):
    """The tool sets the server pactl connects to, in a mount namespace of the case's own whose /etc/pulse holds a
    client.conf of the case's own, so that nothing of the machine's /etc is touched."""
    user, with_home, files, judge = USERS_FOLDERS[name]

    def case():
        if os.geteuid() != 0:
            raise case_table.Skip("a mount namespace of the case's own, and another user, need root")
        failures = []
        with tempfile.TemporaryDirectory() as scratch:
            os.chmod(scratch, 0o755)
            runtime = os.path.join(scratch, "runtime")
            os.makedirs(os.path.join(runtime, "pulse"), mode=0o700)
            for folder in (runtime, os.path.join(runtime, "pulse")):
                os.chown(folder, user or os.geteuid(), user or os.getegid())
            for path, text in files.items():
                with open(os.path.join(scratch, path), "w") as file:
                    file.write(text)
            proxies = {"b": PulseProxy(os.path.join(scratch, "b"), server_socket()),
                       "r": PulseProxy(os.path.join(runtime, "pulse", "native"), server_socket())}
            environment = dict(os.environ, LC_ALL="C.UTF-8", XDG_RUNTIME_DIR=runtime, PULSE_BINARY="/bin/false",
                               HOME=scratch)
            for variable in ("PULSE_SERVER", "PULSE_CLIENTCONFIG", "PULSE_CONFIG_PATH", "PULSE_RUNTIME_PATH",
                             "XDG_CONFIG_HOME", *([] if with_home else ["HOME"])):
                environment.pop(variable, None)
            script = ('mount -t tmpfs tonmar /etc/pulse && printf "default-server = unix:%s\\n" "$1" '
                      '> /etc/pulse/client.conf && shift && exec "$@"')
            as_user = [] if user is None else ["setpriv", f"--reuid={user}", f"--regid={user}", "--clear-groups"]

            def run(*command):
                return subprocess.run(["unshare", "--mount", "--propagation", "private", "sh", "-c", script, "sh",
                                       os.path.join(scratch, "b"), *as_user, *command], env=environment,
                                      stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                                      timeout=30)
            for proxy in proxies.values():
                proxy.__enter__()
                os.chmod(proxy.listen_path, 0o777)
            try:
                judged = run("pactl", "info")
                if judged.returncode != 0 and b"unshare" in judged.stderr:
                    raise case_table.Skip(f"no mount namespace here: {judged.stderr.decode().strip()}")
                verdict = connected_to(proxies)
                expect(failures, "pactl's answer", verdict[0] if len(verdict) == 1 else None, judge)
                for proxy in proxies.values():
                    proxy.requests.clear()
                set_channels(20, 20)
                result = run(os.environ["TONMAR"], "0.5")
                used = connected_to(proxies)
            finally:
                for proxy in proxies.values():
                    proxy.__exit__(None, None, None)
        expect(failures, "exit status", result.returncode, 0)
        expect(failures, "standard error", result.stderr, b"")
        expect(failures, "servers connected to", used, [judge])
        expect(failures, "pactl channels", channels(), [NORM // 2, NORM // 2])
        return failures
    return case


# ---- the display's host, which the configuration may send the client to, with pactl as the judge ----

SERVED, NO_SERVER, FAILED = "served", "no server", "failed"  # what becomes of a run


def in_a_mount_namespace(system_files, command):
    """command with each system file ({system path: the case's file}) bound over the system's, in a mount namespace
    of the run's own, so that nothing of the machine's own files is touched."""
    binds = " && ".join(f'mount --bind "{ours}" "{theirs}"' for theirs, ours in system_files.items())
    return ["unshare", "--mount", "--propagation", "private", "sh", "-c", f'{binds} && exec "$@"', "sh", *command]


# name: (DISPLAY, auto-connect-display, host names from /etc/hosts alone, a stalled listener in place of the server,
# what pactl does, what becomes of the tool's run). The display's host is an address without a port, tried last at
# the default port, where a proxy of the server under test listens on 127.0.0.1.
DISPLAYS = {
    "display_host_is_followed": ("localhost:0", True, False, False, SERVED, SERVED),
    "local_display_has_no_host": (":0", True, False, False, NO_SERVER, NO_SERVER),
    "display_not_followed_where_the_key_says_no": ("localhost:0", False, False, False, NO_SERVER, NO_SERVER),
    # A host the configuration sent the client to is the user's server: where it fails, no other device is set.
    "display_host_that_does_not_resolve": ("nowhere.example:0", True, True, False, NO_SERVER, FAILED),
    "display_host_that_does_not_answer": ("127.0.0.1:0", True, False, True, HANGS, FAILED),
}


def hosts_file_names_localhost():
    try:
        with open("/etc/hosts") as text:
            return any("localhost" in line.split("#")[0].split()[1:] for line in text)
    except OSError:
        return False


def display_judged_by_pactl(name):
    """pactl and the tool alike, with the configuration's auto-connect-display and DISPLAY as the row says: where
    pactl reaches the server at the display's host, the tool sets it; where pactl finds no server, neither does the
    tool, which turns to ALSA as where nothing is there at all (it loads libasound); where the display's host fails,
    the run ends with 2 within the deadline, sets nothing and does not turn to ALSA."""
    display, follows, hosts_alone, stalled, judge, outcome = DISPLAYS[name]

    # Where the machine's own /etc/hosts does not name localhost (a bare chroot), the name would go to the name
    # server; the row then names it in a hosts file of its own instead, as a Debian system's /etc/hosts does.
    own_hosts = hosts_alone or (display.startswith("localhost:") and not hosts_file_names_localhost())

    def case():
        if own_hosts and os.geteuid() != 0:
            raise case_table.Skip("a mount namespace of the case's own needs root")
        if stalled and is_pipewire():
            raise case_table.Skip("no server plays a part, and the table of PulseAudio's cases has it")
        failures = []
        with tempfile.TemporaryDirectory() as scratch:
            os.mkdir(os.path.join(scratch, "runtime"))
            configuration = os.path.join(scratch, "client.conf")
            with open(configuration, "w") as text:
                text.write(f"auto-connect-display = {'yes' if follows else 'no'}\n")
            environment = dict(os.environ, LC_ALL="C.UTF-8", HOME=scratch, DISPLAY=display, PULSE_BINARY="/bin/false",
                               XDG_RUNTIME_DIR=os.path.join(scratch, "runtime"), PULSE_CLIENTCONFIG=configuration)
            for variable in ("PULSE_SERVER", "PULSE_RUNTIME_PATH", "PULSE_CONFIG_PATH", "SSH_CONNECTION"):
                environment.pop(variable, None)
            wrap = lambda command: command  # noqa: E731
            if own_hosts:
                names = os.path.join(scratch, "nsswitch.conf")
                with open(names, "w") as text:
                    text.write("passwd: files\ngroup: files\nhosts: files\n")
                hosts = os.path.join(scratch, "hosts")
                with open(hosts, "w") as text:
                    text.write("127.0.0.1 localhost\n")
                wrap = lambda command: in_a_mount_namespace(  # noqa: E731
                    {"/etc/nsswitch.conf": names, "/etc/hosts": hosts}, command)
            if stalled:
                ends = while_taken(lambda: stalled_tcp_listener("127.0.0.1", 4713), "port 4713 of 127.0.0.1")
                proxy = None
            else:
                proxy = while_taken(lambda: PulseProxy(("127.0.0.1", 4713), server_socket()).__enter__(),
                                    "port 4713 of 127.0.0.1")
                ends = []
            try:
                try:
                    judged = subprocess.run(wrap(["pactl", "info"]), env=environment, stdin=subprocess.DEVNULL,
                                            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=3)
                    reached = proxy is not None and connected_to({"display": proxy}) == ["display"]
                    verdict = SERVED if judged.returncode == 0 and reached else NO_SERVER
                except subprocess.TimeoutExpired:
                    verdict = HANGS
                expect(failures, "pactl's answer", verdict, judge)
                if proxy is not None:
                    proxy.requests.clear()
                set_channels(20, 20)
                trace = os.path.join(scratch, "ld")
                started = time.monotonic()
                result = subprocess.run(wrap([os.environ["TONMAR"], "0.5"]),
                                        env=dict(environment, LD_DEBUG="files", LD_DEBUG_OUTPUT=trace),
                                        stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                                        timeout=30)
                seconds = time.monotonic() - started
                used = [] if proxy is None else connected_to({"display": proxy}) if result.returncode == 0 else \
                    ["display"] if proxy.requests else []
            finally:
                if proxy is not None:
                    proxy.__exit__(None, None, None)
                for end in ends:
                    end.close()
            traced = "".join(open(os.path.join(scratch, entry), errors="replace").read()
                             for entry in os.listdir(scratch) if entry.startswith("ld."))
        if result.returncode != 0 and b"unshare" in result.stderr:
            raise case_table.Skip(f"no mount namespace here: {result.stderr.decode().strip()}")
        if outcome == SERVED:
            expect(failures, "exit status", result.returncode, 0)
            expect(failures, "servers connected to", used, ["display"])
            expect(failures, "pactl channels", channels(), [NORM // 2, NORM // 2])
        else:
            expect(failures, "servers connected to", used, [])
            expect(failures, "libasound loaded", "libasound" in traced, outcome == NO_SERVER)
        if outcome == FAILED:
            expect(failures, "exit status", result.returncode, 2)
            expect(failures, "standard error", result.stderr, b"")
            expect(failures, "pactl channels", channels(), [NORM // 5, NORM // 5])
            expect_within(failures, "the run", seconds, 0.0, DEADLINE + 0.5)
        return failures
    return case


CASES = {
    "set_half_shows_50_percent": set_from_20_percent("0.5", "0.500000", NORM // 2),
    "set_of_exactly_one_is_the_normal_volume": set_from_20_percent("1", "1.000000", NORM),
    # Other than ASCII is decoded from the user's locale: an ideographic space, which the conversion skips as white
    # space, before the level.
    "argument_decoded_in_the_users_locale": set_from_20_percent("\u30000.25", "0.250000", NORM // 4),
    "report_prints_what_pactl_set": report_prints_what_pactl_set,
    "set_keeps_the_balance": set_keeps_the_balance,
    "above_one_is_refused_and_changes_nothing": refused_level("1.5"),
    "negative_is_refused_and_changes_nothing": refused_level("-1"),
    "no_server_set_exits_2_silently": no_server(["0.5"], b""),
    "no_server_report_leaves_only_usage": no_server([], USAGE),
    "report_sends_3_requests": requests_per_run([], 3),
    "set_sends_4_requests": requests_per_run(["0.5"], 4),
    "late_answers_within_the_deadline": late_answers_within_the_deadline,
    "late_answers_past_the_deadline_exit_2": late_answers_past_the_deadline_exit_2,
    "set_answered_past_the_deadline_exits_5": set_answered_past_the_deadline_exits_5,
    "stopped_past_the_deadline_sends_no_set": stopped_past_the_deadline_sends_no_set,
    "out_of_memory_ends_by_sigabrt": out_of_memory_ends_by_sigabrt,
    "silent_name_server_before_a_good_server": silent_name_server_before_a_good_server,
    "silent_name_server_alone_ends_by_the_deadline": silent_name_server_alone_ends_by_the_deadline,
    "stalled_tcp_connect_before_a_good_server": stalled_tcp_connect_before_a_good_server,
    "black_holed_entries_before_a_good_server": black_holed_entries_before_a_good_server,
    "busy_server_before_a_good_server_sets_within_its_share": busy_server_before_a_good_server,
    "host_whose_first_address_stalls_leaves_time_for_the_next": host_whose_first_address_stalls,
    "refused_entries_under_few_descriptors": refused_entries_under_few_descriptors,
    "hung_server_ends_with_2": hung_server_ends_with_2,
    "concurrent_runs_64": concurrent_runs(64),
    "concurrent_runs_200": concurrent_runs(200),
    "connection_carries_the_application_name": connection_carries_the_application_name,
    "sink_name_of_any_length": sink_name_of_any_length,
    "foreign_runtime_folder_writes_nothing_to_standard_error": foreign_runtime_folder_writes_nothing_to_standard_error,
    "foreign_runtime_path_is_never_connected_to": foreign_runtime_path_is_never_connected_to,
    "foreign_legacy_runtime_link_is_passed_over": foreign_legacy_runtime_link_is_passed_over,
    "malformed_client_configuration_writes_nothing_to_standard_error":
        malformed_client_configuration_writes_nothing_to_standard_error,
    "tcp_with_the_cookie": over_tcp(True),
    "tcp_with_a_wrong_cookie_exits_2": over_tcp(False),
    "list_whose_first_entries_are_dead": list_whose_first_entries_are_dead,
    "tcp_address_forms": tcp_address_forms,
    "default_port_address_forms": default_port_address_forms,
    "this_machines_prefix_is_local": this_machines_prefix_is_local,
    "client_configuration_names_the_server": client_configuration_names_the_server,
    "system_socket_serves_when_nothing_else_does": system_socket_serves_when_nothing_else_does,
    "refused_tcp_server_is_none_at_once": no_server_at_once("tcp:127.0.0.1:{port}"),
    "missing_socket_is_none_at_once": no_server_at_once("unix:{missing}"),
    "another_machines_server_is_none_at_once": no_server_at_once("{{another-machine}}unix:{server}"),
    "all_standard_descriptors_closed": closed_descriptors([0, 1, 2]),
    "standard_error_closed": closed_descriptors([2]),
    "standard_output_closed": closed_descriptors([1]),
    "stdout_without_a_reader_still_exits_0": stdout_without_a_reader_still_exits_0,
    "set_with_output_past_the_file_size_limit_exits_0": output_past_the_file_size_limit(["0.5"], 50),
    "report_with_output_past_the_file_size_limit_exits_0": output_past_the_file_size_limit([], 20),
    "standard_descriptors_that_cannot_be_reopened_exits_1": standard_descriptors_that_cannot_be_reopened,
    "hang_ups_before_the_handshake_are_retried": server_hung_up_on_after_a_busy_hang_up,
    "maps_no_libasound_with_a_server": maps_no_libasound_with_a_server,
    "alsa_pulse_plugin_not_used_for_a_report": not_through_alsas_pulse_plugin([], USAGE),
    "alsa_pulse_plugin_not_used_for_a_set": not_through_alsas_pulse_plugin(["0.5"], b""),
    "alsa_pulse_plugin_under_another_type_name_not_used": not_through_alsas_pulse_plugin(["0.5"], b"", "renamed"),
}
CASES["client_configuration_system_file_is_a_fifo"] = system_configuration_unreadable(FIFO)
CASES["client_configuration_system_file_is_a_folder"] = system_configuration_unreadable(FOLDER)
CASES.update({f"client_configuration_{name}": configuration_judged_by_pactl(name) for name in CONFIGURATIONS})
CASES.update({name: display_judged_by_pactl(name) for name in DISPLAYS})
CASES.update({f"client_configuration_{name}": users_folders_judged_by_pactl(name) for name in USERS_FOLDERS})
CASES.update({f"explicit_server_over_{name}": configuration_judged_by_pactl(name, EXPLICIT_SERVER_OVER, True)
              for name in EXPLICIT_SERVER_OVER})


if __name__ == "__main__":
    sys.exit(case_table.main(CASES, lambda name: CASES[name]()))
