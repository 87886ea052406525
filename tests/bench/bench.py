#!/usr/bin/env python3
"""The native tool against its peers doing the same job: pactl on a private PulseAudio, pactl and wpctl on a
private PipeWire, and amixer on an ALSA device where no sound server runs (the tests' scripted control device).

For each server, each peer and each job (report, set), the two commands run in pairs, the order alternating from
pair to pair, so that both see the same machine at the same moment. It prints, for each: the median wall time of
each command and their ratio, the median of the pairs' ratios, the median peak resident memory of each (from half as
many runs again) and their ratio, and, against pactl, the requests each sends. It also says whether a run against a
server maps libasound, which only the run without a server may load. Run through scripts/bench.
"""
import argparse
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "pulse"))
from pulse_proxy import PulseProxy  # noqa: E402

# Each peer's commands for a report and for a set of one half; wpctl speaks PipeWire's own protocol, not the pulse
# service's, and its 0.5 is pactl's 50 %.
PEERS = {
    "pactl": {"report": ["pactl", "get-sink-volume", "@DEFAULT_SINK@"],
              "set": ["pactl", "set-sink-volume", "@DEFAULT_SINK@", "50%"]},
    "wpctl": {"report": ["wpctl", "get-volume", "@DEFAULT_AUDIO_SINK@"],
              "set": ["wpctl", "set-volume", "@DEFAULT_AUDIO_SINK@", "0.5"]},
}
TOOL = {"report": [], "set": ["0.5"]}
# amixer on alsamixer's scale (-M), which is the tool's there.
AMIXER = {"report": ["amixer", "-M", "sget", "Master"], "set": ["amixer", "-M", "sset", "Master", "50%"]}


def wall_time(command, env):
    """Wall time in seconds of one run."""
    started = time.perf_counter()
    status = subprocess.run(command, env=env, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                            stderr=subprocess.DEVNULL).returncode
    elapsed = time.perf_counter() - started
    if status != 0:
        raise SystemExit(f"bench: {' '.join(command)} failed with {status}")
    return elapsed


def peak_memory(command, env):
    """Peak resident memory in KiB of one run. A child counts the memory of what it was before it started the
    command, so the run is started by GNU time, a small program, rather than by this large one."""
    result = subprocess.run(["/usr/bin/time", "-f", "%M", *command], env=env, stdin=subprocess.DEVNULL,
                            stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True, check=True)
    return int(result.stderr.split()[-1])


def requests(command, server_socket, env):
    with tempfile.TemporaryDirectory() as scratch:
        with PulseProxy(os.path.join(scratch, "proxy"), server_socket) as proxy:
            subprocess.run(command, env=dict(env, PULSE_SERVER="unix:" + proxy.listen_path),
                           stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, check=True)
            deadline = time.monotonic() + 5
            while not proxy.requests and time.monotonic() < deadline:
                time.sleep(0.01)
    return proxy.requests[0] if proxy.requests else None


def bench_job(name, tool, peer, peer_command, runs, server_socket, env):
    for command in (tool, peer_command):  # warm the caches before anything counts
        wall_time(command, env)
    times = {"tonmar": [], peer: []}
    memory = {"tonmar": [], peer: []}
    pair_ratios = []
    for pair in range(runs):
        order = [("tonmar", tool), (peer, peer_command)]
        if pair % 2:
            order.reverse()
        seconds = {}
        for label, command in order:
            seconds[label] = wall_time(command, env)
            times[label].append(seconds[label])
        pair_ratios.append(seconds["tonmar"] / seconds[peer])
    for _ in range(max(1, runs // 2)):
        memory["tonmar"].append(peak_memory(tool, env))
        memory[peer].append(peak_memory(peer_command, env))
    median = {label: statistics.median(values) for label, values in times.items()}
    rss = {label: statistics.median(values) for label, values in memory.items()}
    print(f"  {name} against {peer}: wall median tonmar {median['tonmar'] * 1000:.2f} ms, "
          f"{peer} {median[peer] * 1000:.2f} ms, ratio {median['tonmar'] / median[peer]:.3f} "
          f"(median of pair ratios {statistics.median(pair_ratios):.3f})")
    print(f"  {name} against {peer}: peak RSS median tonmar {rss['tonmar']:.0f} KiB, {peer} {rss[peer]:.0f} KiB, "
          f"ratio {rss['tonmar'] / rss[peer]:.3f}")
    if peer == "pactl":
        print(f"  {name}: requests tonmar {requests(tool, server_socket, env)}, "
              f"pactl {requests(peer_command, server_socket, env)}")


def maps_libasound(tool, env, scratch):
    """Whether a run of the tool loads libasound, from the dynamic loader's own trace."""
    trace = os.path.join(scratch, "loader-trace")
    subprocess.run([tool], env=dict(env, LD_DEBUG="files", LD_DEBUG_OUTPUT=trace), stdout=subprocess.DEVNULL,
                   stderr=subprocess.DEVNULL, check=True)
    traced = ""
    for name in os.listdir(scratch):
        if name.startswith("loader-trace."):
            with open(os.path.join(scratch, name)) as file:
                traced += file.read()
            os.remove(os.path.join(scratch, name))
    return "libasound" in traced


def alsa_device(source, scratch):
    """A home folder whose ALSA default control device is the tests' scripted one, built here, with a stereo
    Master of -60 to 0 dB; and the environment of a machine without a sound server."""
    home = os.path.join(scratch, "alsa")
    os.makedirs(home)
    plugin = os.path.join(home, "libasound_module_ctl_tonmar_scripted.so")
    compiler = os.environ.get("CXX", "c++")
    # The plugin needs a library of its own folder, as in the tests' build.
    subprocess.run([compiler, "-O2", "-shared", "-fPIC", "-o", os.path.join(home, "libscripted_support.so"),
                    os.path.join(source, "tests", "alsa", "scripted_support.cpp")], check=True)
    subprocess.run([compiler, "-O2", "-shared", "-fPIC", "-DPIC", "-o", plugin,
                    os.path.join(source, "tests", "alsa", "scripted_ctl.cpp"), "-L" + home, "-lscripted_support",
                    "-Wl,-rpath,$ORIGIN", "-lasound"], check=True)
    state = os.path.join(home, "state")
    with open(state, "w") as file:
        file.write("Master 2 0 80 -6000:0 60,60\n")
    with open(os.path.join(home, ".asoundrc"), "w") as file:
        file.write(f'ctl_type.tonmar_scripted {{ lib "{plugin}" }}\n'
                   f'ctl.!default {{ type tonmar_scripted; state "{state}"; log "/dev/null" }}\n')
    # No sound server anywhere the tool looks: none named, no client configuration, an empty runtime folder.
    environment = {name: value for name, value in os.environ.items()
                   if name not in ("PULSE_SERVER", "PULSE_RUNTIME_PATH", "PULSE_COOKIE", "PULSE_CONFIG_PATH")}
    return dict(environment, HOME=home, XDG_RUNTIME_DIR=home, XDG_CONFIG_HOME=home, LC_ALL="C.UTF-8",
                PULSE_CLIENTCONFIG=os.path.join(home, "no-client.conf"))


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--tool", required=True)
    parser.add_argument("--source", required=True)
    parser.add_argument("--runs", type=int, default=300, help="pairs per job (default 300)")
    arguments = parser.parse_args()

    scratch = tempfile.mkdtemp(prefix="tonmar-bench-")
    servers = [
        ("PulseAudio", os.path.join(arguments.source, "scripts", "private-pulse"), ["pactl"]),
        ("PipeWire", os.path.join(arguments.source, "scripts", "private-pipewire"), ["pactl", "wpctl"]),
    ]
    try:
        for label, script, peers in servers:
            folder = os.path.join(scratch, label.lower())
            address = subprocess.run([script, "start", folder], check=True, stdout=subprocess.PIPE,
                                     text=True).stdout.strip()
            # wpctl finds PipeWire's own socket in the private server's runtime folder.
            env = dict(os.environ, PULSE_SERVER=address, LC_ALL="C.UTF-8",
                       XDG_RUNTIME_DIR=os.path.join(folder, "runtime"))
            print(f"{label} ({arguments.runs} pairs a job):")
            try:
                for peer in peers:
                    for name, tool_arguments in TOOL.items():
                        bench_job(name, [arguments.tool, *tool_arguments], peer, PEERS[peer][name], arguments.runs,
                                  address[len("unix:"):], env)
                mapped = maps_libasound(arguments.tool, env, scratch)
                print(f"  libasound mapped by a report: {'yes' if mapped else 'no'}")
            finally:
                subprocess.run([script, "stop", folder], check=True)
        env = alsa_device(arguments.source, scratch)
        print(f"ALSA without a sound server ({arguments.runs} pairs a job):")
        for name, tool_arguments in TOOL.items():
            bench_job(name, [arguments.tool, *tool_arguments], "amixer", AMIXER[name], arguments.runs, None, env)
    finally:
        shutil.rmtree(scratch, ignore_errors=True)
    return 0


if __name__ == "__main__":
    sys.exit(main())
