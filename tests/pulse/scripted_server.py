"""A sound server of the tests' own on a local socket. It speaks just enough of the native protocol to answer the
tool's requests, and answers the nth request as the case's script says: a real reply, or one that no server should
send.

    with ScriptedServer(path, [AUTHORISED, NAMED, sink_info([0x8000, 0x8000]), HANG]) as server:
        run the tool with PULSE_SERVER=unix:path
    server.requests  # the commands each connection sent, in order
"""
import os
import socket
import struct
import threading

from pulse_proxy import COMMAND_CHANNEL, DESCRIPTOR, listening_socket
REPLY, ERROR = 2, 0


def u32(value):
    return b"L" + struct.pack(">I", value)


def u8(value):
    return b"B" + bytes([value])


def string(text):
    return b"t" + text.encode() + b"\0"


NULL = b"N"


def usec(value):
    return b"U" + struct.pack(">Q", value)


def cvolume(values):
    return b"v" + bytes([len(values)]) + b"".join(struct.pack(">I", v) for v in values)


def proplist(properties):
    body = b""
    for key, value in properties.items():
        data = value.encode() + b"\0"
        body += string(key) + u32(len(data)) + b"x" + struct.pack(">I", len(data)) + data
    return b"P" + body + NULL


def packet(payload, channel=COMMAND_CHANNEL, length=None):
    return DESCRIPTOR.pack(len(payload) if length is None else length, channel, 0, 0, 0) + payload


def reply(fields=b""):
    """A reply to whatever request it answers: the tag is filled in when it is sent."""
    return lambda tag: packet(u32(REPLY) + u32(tag) + fields)


def error(code):
    return lambda tag: packet(u32(ERROR) + u32(tag) + u32(code))


def raw(data):
    """Bytes sent as they are, whatever the request."""
    return lambda tag: data


def sink_fields(volumes, channels=None):
    """A sink's description in the form of protocol version 35."""
    count = len(volumes) if channels is None else channels
    return (u32(4) + string("sink") + string("A sink") + b"a" + bytes([3, count]) + struct.pack(">I", 48000) +
            b"m" + bytes([count]) + bytes(range(1, count + 1)) + u32(1) + cvolume(volumes) + b"0" + u32(5) +
            string("sink.monitor") + usec(0) + string("scripted") + u32(0) + proplist({"device.description": "A"}) +
            usec(0) + b"V" + struct.pack(">I", 0x10000) + u32(0) + u32(0x10001) + u32(0xFFFFFFFF) + u32(0) + NULL +
            u8(1) + b"f" + u8(1) + proplist({}))


HANG = "hang"    # read the request and never answer
CLOSE = "close"  # hang up on it
RESET = "reset"  # hang up on it with a reset


def full_queue(path):
    """A local socket whose queue of new connections is full, and that never takes one: a server forever busy."""
    listener = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
    listener.bind(path)
    listener.listen(0)
    waiting = []
    while True:
        client = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
        client.setblocking(False)
        try:
            client.connect(path)
        except BlockingIOError:
            client.close()
            return [listener, *waiting]
        waiting.append(client)


def then_close(step):
    """Sends what the step sends, then hangs up."""
    return (step, CLOSE)


AUTHORISED = reply(u32(35))
NAMED = reply(u32(1))


class ScriptedServer:
    def __init__(self, path, script):
        self.path = path
        self.script = script
        self.requests = []
        self._stop = threading.Event()
        self._listener = None

    def __enter__(self):
        self._listener = listening_socket(self.path, 16)
        threading.Thread(target=self._accept, daemon=True).start()
        return self

    def __exit__(self, *_):
        self._stop.set()
        self._listener.close()
        os.unlink(self.path)

    def _accept(self):
        while not self._stop.is_set():
            try:
                client, _ = self._listener.accept()
            except OSError:
                return
            threading.Thread(target=self._serve, args=(client,), daemon=True).start()

    def _read_exactly(self, client, count):
        data = b""
        while len(data) < count:
            more = client.recv(count - len(data))
            if not more:
                return None
            data += more
        return data

    def _serve(self, client):
        commands = []
        self.requests.append(commands)
        with client:
            for step in self.script:
                head = self._read_exactly(client, DESCRIPTOR.size)
                if head is None:
                    return
                payload = self._read_exactly(client, DESCRIPTOR.unpack(head)[0])
                if payload is None or len(payload) < 10:
                    return
                command, tag = struct.unpack(">xIxI", payload[:10])
                commands.append(command)
                if step == HANG:
                    self._stop.wait()
                    return
                if step == CLOSE:
                    return
                if step == RESET:
                    client.setsockopt(socket.SOL_SOCKET, socket.SO_LINGER, struct.pack("ii", 1, 0))
                    return
                send, after = step if isinstance(step, tuple) else (step, None)
                try:
                    client.sendall(send(tag))
                except OSError:
                    return
                if after == CLOSE:
                    return
