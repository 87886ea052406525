"""A proxy in front of a sound server's native-protocol socket, for tests and the benchmark.

It passes every byte through, counts the requests each client sends (the protocol's command packets), and can hold
back every answer of the server for a while, which makes a server that answers late.

    with PulseProxy("/tmp/x/proxy", "/tmp/x/native", delay=1.0) as proxy:  # or ("127.0.0.1", port) for TCP
        run the client with PULSE_SERVER=unix:/tmp/x/proxy
    proxy.requests  # one count per client connection that ended
    proxy.answers   # everything the server sent, one bytes object per connection that ended

Setting proxy.refuse = {"left": N} makes it hang up on the next N clients at once, before they are answered, as
PipeWire's pulse service does to clients past its limit.

Ancillary data (credentials, file descriptors) is not passed on: servers that share memory with their clients or
check their credentials need that off (the private servers here do).
"""
import os
import queue
import socket
import struct
import threading
import time

# A packet starts with a descriptor of five 32-bit big-endian words: payload length, channel, two offset words and
# flags. Commands travel on channel 0xFFFFFFFF; audio data on the others.
DESCRIPTOR = struct.Struct(">IIIII")
COMMAND_CHANNEL = 0xFFFFFFFF


def listening_socket(path, backlog):
    """A local socket listening at path, in place of the one an earlier test's server left there; or, for a pair of
    host and port, a TCP socket listening there (OSError where it is taken)."""
    if isinstance(path, tuple):
        listener = socket.socket(socket.AF_INET6 if ":" in path[0] else socket.AF_INET)
        try:
            listener.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
            listener.bind(path)
            listener.listen(backlog)
        except OSError:
            listener.close()
            raise
        return listener
    if os.path.exists(path):
        os.unlink(path)
    listener = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
    listener.bind(path)
    listener.listen(backlog)
    return listener


class PulseProxy:
    def __init__(self, listen_path, server_path, delay=0.0):
        self.listen_path = listen_path
        self.server_path = server_path
        self.delay = delay
        self.requests = []
        self.answers = []
        self.refuse = {"left": 0}
        self._lock = threading.Lock()
        self._listener = None
        self._threads = []

    def __enter__(self):
        self._listener = listening_socket(self.listen_path, 64)
        self._start(self._accept)
        return self

    def __exit__(self, *_):
        self._listener.close()
        if not isinstance(self.listen_path, tuple):
            os.unlink(self.listen_path)

    def _start(self, target, *args):
        thread = threading.Thread(target=target, args=args, daemon=True)
        thread.start()
        self._threads.append(thread)

    def _accept(self):
        while True:
            try:
                client, _ = self._listener.accept()
            except OSError:
                return  # closed
            if self.refuse["left"] > 0:
                self.refuse["left"] -= 1
                client.close()
                continue
            server = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
            try:
                server.connect(self.server_path)
            except OSError:
                client.close()
                continue
            answers = queue.Queue()
            self._start(self._requests, client, server)
            self._start(self._hold_answers, server, answers)
            self._start(self._pass_answers, client, answers)

    def _requests(self, client, server):
        """Client to server, at once, counting command packets."""
        pending = b""
        count = 0
        while True:
            try:
                data = client.recv(65536)
            except OSError:
                data = b""
            if not data:
                break
            pending += data
            while len(pending) >= DESCRIPTOR.size:
                length, channel, _, _, _ = DESCRIPTOR.unpack_from(pending)
                if len(pending) < DESCRIPTOR.size + length:
                    break
                count += channel == COMMAND_CHANNEL
                pending = pending[DESCRIPTOR.size + length:]
            try:
                server.sendall(data)
            except OSError:
                break
        with self._lock:
            self.requests.append(count)
        for end in (server, client):
            try:
                end.shutdown(socket.SHUT_RDWR)
            except OSError:
                pass

    def _hold_answers(self, server, answers):
        """Server to client: each chunk is due self.delay after it arrived."""
        sent = b""
        while True:
            try:
                data = server.recv(65536)
            except OSError:
                data = b""
            answers.put((time.monotonic() + self.delay, data))
            sent += data
            if not data:
                with self._lock:
                    self.answers.append(sent)
                return

    def _pass_answers(self, client, answers):
        while True:
            due, data = answers.get()
            time.sleep(max(0.0, due - time.monotonic()))
            if not data:
                client.close()
                return
            try:
                client.sendall(data)
            except OSError:
                return
