"""A hostile host on the HS bus: the main image in fallback mode takes whatever it is sent, and stays whole.

The host has a route to the board, and sends at random, from a seed, what the storage handler, module control, the
route and route learning take (docs/storage-protocol.md, docs/module-control.md, docs/middleware-routes.md,
docs/hs-bus.md): well-formed requests with unlikely values, and malformed ones. Afterwards the heap and every stack must
be level, the board must answer, and a good release must install and boot.
"""
import contextlib
import json
import random
import struct
import time

import pytest

from support import SOAKING
from support.fallback_board import bus_release
from support.probe import Probe, heap_growth
from support.virtual_board import PATIENCE
from tovractl.hsbus import management, update
from tovractl.hsbus.frame import MAX_PAYLOAD
from tovractl.middleware import messages, module_control
from tovractl.middleware.wire import VERSION, Frame, Message, type_id
from tovractl.storage import messages as storage
from tovractl.storage.client import LARGEST_CHUNK, Refused, StorageClient
from tovractl.storage.messages import Function

HELLO = "Hello from the installed firmware"
PREPARED = "Entered Updatable State."
FALLBACK_TASKS = ("mimReactor", "StorageHandlerService1 Worker Th", "SyslogService")

SEED = 18
# Seconds of sending: the warm-up fills what is bounded, and only the sweep after it must leave the heap level.
WARM_UP_SECONDS = 60 if SOAKING else 20
SWEEP_SECONDS = 1200 if SOAKING else 40
REQUESTS_PER_ROUND = 40
# Bytes. What the board holds on to is bounded, and `measure` brings it to its highest each time, so the heap must come
# back to its level but for where the allocator put what was made again (see `heap_growth`). A leak of 16 bytes in one
# storage request of 50 passes this even in the short sweep.
MOST_HEAP_GROWTH = 128

BOARD_CHANNELS = module_control.DEFAULT_BOARD_CHANNELS
ROUTE_ANNOUNCEMENT_CHANNEL = 111
# Channels that never leave a node (docs/middleware-wire-format.md): timers and notifiers use them.
LOCAL_CHANNELS = (0xFFFFD8EF, 0xFFFFD8F0, 0xFFFFE123, 0xFFFFFFFE)
WAIT_FOR_ANSWER = 0.5
# FIDs that nothing on this bus has.
SILENT_FIDS = range(900, 1000)
SILENT_NODE = 0x5111E47
SILENT_NODES = 16
# A node that only the measurements name.
MARKER = struct.pack("<IQ", SILENT_NODE, 1 << 40)
# What a route of the host may subscribe to; the board keeps those that are allowed.
SUBSCRIBED_RANGE_STARTS = [200, 10_000, 20_000_000, 30_000_000, 0xFFFFF000, 5, 110]
SUBSCRIBED_RANGE_SIZES = [1, 100, 1000]
SUBSCRIBED_SINGLES = [112, 119, 124, 128, 280, 300, 9, 0, 10_005_000, 0xFFFFFFFF]
# Announcement entries of eight FIDs each, which the board routes.
ROUTABLE = [first | 7 << 11 for first in (40, 300, 500, 700)]
# Where the sweep writes, and how each is erased whole; 60 goes with 2.
WRITTEN_FPIS = [2, 98, 530, 600, 2101, 3000, 10000, 10100]


def raw_frame(channel: int, message_id: int, payload: bytes) -> bytes:
    return Frame(channel, message_id, payload).encode()


class McsRequest(messages.AreYouReady):
    TYPE_NAME = "cmb::mcs::MsgModuleControlServiceRequest"


class McsChannel(messages.ImReady):
    TYPE_NAME = "cmb::mcs::MsgModuleControlServiceChannel"


REQUEST_NODE_TABLE = type_id("cmb::mcs::MsgRequestNodeTable")
ROUTE_MESSAGE_IDS = [
    type_id(kind.TYPE_NAME)
    for kind in (messages.RemoteNodeAdr, messages.RemoteNodeAdrAck, messages.SetupMim, messages.RequestSubscriptions,
                 messages.ListOfSubscriptions, messages.ListOfSubscriptionsUpdate, messages.ListOfSubscriptionsAck,
                 messages.Subscription, messages.SubscriptionAck)
]
KNOWN_MESSAGE_IDS = ROUTE_MESSAGE_IDS + [
    type_id(name)
    for name in ("ds::storagehandler::Request", "cmb::nms::MsgModuleControlRequest",
                 "cmb::mimchannelservice::MsgPrivateRange", "cmb::nms::MsgModuleControlResponse",
                 "cmb::mcs::MsgRequestNodeTable", "cmb::mim::MsgAreYouReady", "cmb::nms::MsgNonNetworkingNodeStatus")
]
# The storage handler's FPIs (docs/storage-protocol.md) and some that it does not know.
FPIS = [0, 2, 3, 60, 98, 100, 101, 102, 120, 121, 201, 203, 204, 321, 352, 353, 530, 600, 1000, 1999, 2101, 2299,
        3001, 3999, 10001, 10099, 10101, 10201, 40000, 40500, 40999, 0xFF00, 0xFFFF, 1, 4, 99, 2100, 2300, 41000, 65534]
# Erasing these would take the board's identity or its EEPROM, which a host may, but which no later test here checks.
KEPT_FPIS = {101, 201, 203, 204}
# A file that the board always has.
DYNAMIC_MANIFEST_FPI = 100
EXTENSIONS = [b"", b"mf", b"bin", b"tbit", b"json", b"lson", b"sig", b"crt", b"cpol", b"..", b"./", b"a/b", b"\\x",
              b"\xff\xfe\x00\x01", b"    ", b"\x00mf", b"%s%n", b"MF"]
FUNCTIONS = list(Function)
# Names that a manifest gives its components.
ODD_NAMES = ["x" * 200 + ".bin", "a" * 300 + ".tbit", "é ü.bin", "with space.tbit", "../up.bin", "/abs.tbit",
             "dir//double.bin", "nul\u0000.tbit", "trail/.bin", "CON.tbit", "a/" * 20 + "x.bin", "*?.tbit",
             "META/Ostrel.bin", "keystore/x.tbit", "a" * 60 + "/" + "b" * 60 + "/c.bin", ".bin", "%n%s.tbit",
             "nodes/" + "a/" * 200 + "x.bin", "d/" * 400 + "y.tbit", "nodes/" + "a/" * 16 + "x.bin"]
UNKNOWN_FUNCTIONS = [0x00, 0x10, 0x20, 0x33, 0x47, 0x83, 0x91, 0xFF]


class HostileHost:
    """Sends one thing at a time, chosen by `rng`, and counts what it sent."""

    def __init__(self, rng: random.Random, host, node, route, client: StorageClient, service_channel: int,
                 manifest_text: str):
        self.rng = rng
        self.manifest_text = manifest_text
        self.host = host
        self.node = node
        self.route = route
        self.client = client
        self.mcs_channel = service_channel
        # Not the client's, whose next request would take a late answer to one of these for its own.
        self.reply_channel = route.new_channel()
        self.sent = 0
        self.attempts = 0
        # Few, so that `fill` can give the board a range for each of them.
        self._others = [self.rng.randbytes(12) for _ in range(8)]
        self._kinds = [
            (30, self.storage_request),
            (6, self.file_transfer),
            (6, self.manifest),
            (8, self.malformed_storage_frame),
            (6, self.private_range),
            (6, self.board_as_node_a),
            (6, self.refused_module_control_request),
            (3, self.node_table_and_availability),
            (8, self.route_frame),
            (6, self.route_message),
            (5, self.announcement),
        ]

    def one(self):
        (kind,) = self.rng.choices([kind for _, kind in self._kinds], weights=[weight for weight, _ in self._kinds])
        kind()

    # What goes on the wire.

    def _send(self, pdu: bytes):
        self.route._link.send(pdu)
        self.sent += 1

    def _ship(self, channel: int, message: Message):
        self._send(Frame.of(channel, message).encode())

    def _ask_storage(self, function: int, body: bytes, reply_channel: int | None = None):
        """Waits a little for the answer, so that most requests are handled rather than refused as too many."""
        own = reply_channel is None
        request = storage.Request(function, self.reply_channel if own else reply_channel, body)
        self._ship(self.client._service_channel, request)
        if own:
            deadline = time.monotonic() + WAIT_FOR_ANSWER
            while (left := deadline - time.monotonic()) > 0:
                answer = self.route.receive(self.reply_channel, storage.Response, timeout=left)
                if answer is None or answer.code not in storage.PROGRESS:
                    return answer
        return None

    # Values.

    def _uid(self) -> bytes:
        return self.rng.choice([self.rng.choice(self._others), bytes(12), b"\xff" * 12, self.node.uid])

    def _silent_uid(self) -> bytes:
        return struct.pack("<IQ", SILENT_NODE, self.rng.randrange(SILENT_NODES))

    def marker(self) -> str:
        """Makes the board node A of a node that nobody is, and that no other request names: that attempt ends after
        all earlier ones. Answers the text of the node in the board's lines."""
        self._connect_to(MARKER)
        return MARKER[::-1].hex().upper()

    def _connect_to(self, node: bytes):
        self._ship(module_control.CHANNEL, module_control.PrivateRange(node, 20_000_000, 20_001_000))
        self._ship(module_control.CHANNEL, module_control.Request(
            0, module_control.REQUEST, module_control.KERMIT, module_control.CONNECT, self.node.uid,
            self.node.fids[0], node, SILENT_FIDS[0], 0, self.reply_channel))

    def fill(self):
        """Gives the board all it keeps of what is sent, so that its tables have the same size at each measurement:
        a range for every node that the requests name, all the subscriptions, and all the routes. The board is also
        made node A of every node that the requests may name as node B, all at once: the most streams that the sweep
        can have it open together, which the list of the HS-bus link's streams keeps the room for."""
        silent = [struct.pack("<IQ", SILENT_NODE, number) for number in range(SILENT_NODES)]
        nodes = [*self._others, *silent]
        for node in nodes:
            self._ship(module_control.CHANNEL, module_control.PrivateRange(node, 20_000_000, 20_001_000))
        self._ship(module_control.CHANNEL, module_control.PrivateRange(self.node.uid, BOARD_CHANNELS.start,
                                                                      BOARD_CHANNELS.stop))
        every = {range(start, start + size) for start in SUBSCRIBED_RANGE_STARTS for size in SUBSCRIBED_RANGE_SIZES}
        self._ship(self.route._to_follower,
                   messages.ListOfSubscriptionsUpdate(messages.Subscriptions(every, set(SUBSCRIBED_SINGLES))))
        for node in nodes:
            payload = struct.pack(f"<B12s2xB{len(ROUTABLE)}H", management.ANNOUNCEMENT, node, len(ROUTABLE), *ROUTABLE)
            self.host.send(management.broadcast(management.ROUTES_FID, management.ROUTE_LEARNING, payload),
                           self.node.sub_port)
        for node in silent:
            self._connect_to(node)

    def make_folders(self, client: StorageClient):
        """Each folder that a component's name can make on flash0, where it takes room in the tables: an erase of the
        release leaves them."""
        for name in (name for name in ODD_NAMES if "/" in name):
            document = json.loads(self.manifest_text)
            extension = name.rpartition(".")[2]
            (component,) = (each for each in document["components"] if each["name"].endswith("." + extension))
            component["name"] = name
            # A manifest that is refused takes the board out of its updatable state.
            client.prepare()
            with contextlib.suppress(Refused):
                client.erase(update.RELEASE_FPI)
                client.write(update.RELEASE_FPI, 1, "mf", json.dumps(document).encode())
                client.write(update.RELEASE_FPI, 1, extension, bytes(16))

    def _u32(self) -> int:
        return self.rng.choice([0, 1, 0xFFFFFFFF, self.rng.getrandbits(32), self.rng.randrange(1 << 12)])

    def _entry(self, fpi=None, extension=None) -> bytes:
        fpi = self.rng.choice(FPIS) if fpi is None else fpi
        extension = self.rng.choice(EXTENSIONS) if extension is None else extension
        return struct.pack("<HxB4sII", fpi, self.rng.choice([0, 1, 2, 31, 255]), extension[:4], self._u32(),
                           self.rng.choice([0, 1, 100, 4072, 100_000, 0xFFFFFFFF]))

    def _cut(self, body: bytes) -> bytes:
        return self.rng.choice([body, body[: self.rng.randrange(len(body) + 1)], body + self.rng.randbytes(7)])

    # The kinds of input.

    def storage_request(self):
        function = self.rng.choice(FUNCTIONS + UNKNOWN_FUNCTIONS)
        handle_offset = struct.pack("<II", self.rng.choice([0, 1, self._u32()]), self._u32())
        fpi = self.rng.choice([fpi for fpi in FPIS if fpi not in KEPT_FPIS])
        bodies = {
            Function.SERVICE_CHANNEL: self.rng.randbytes(self.rng.randrange(9)),
            Function.OPEN_WRITE: self._entry(),
            Function.NEXT_WRITE: handle_offset + struct.pack("<H", self.rng.randrange(0, 5000)) + self.rng.randbytes(
                self.rng.randrange(300)),
            Function.CLOSE_WRITE: handle_offset[:4],
            Function.OPEN_READ: struct.pack("<HB", self.rng.choice(FPIS), self.rng.randrange(4)),
            Function.NEXT_READ: handle_offset,
            Function.CLOSE_READ: handle_offset[:4],
            Function.ERASE: struct.pack("<HB", fpi, self.rng.randrange(3)),
            Function.LIST: struct.pack("<H", self.rng.choice([0, 1, 30, 31, 0xFFFF])) + self._entry(),
            # Never a good format: the EEPROM keeps the board's identity.
            Function.FORMAT: struct.pack("<HB5I", self.rng.choice([0, 409, 411]), self.rng.randrange(9),
                                         *(self._u32() for _ in range(5))),
        }
        body = self._cut(bodies.get(function, self.rng.randbytes(self.rng.randrange(12))))
        if function == Function.SERVICE_CHANNEL:
            self._ship(self.route.peer_node_channel, storage.Request(function, self.reply_channel, body))
        else:
            self._ask_storage(function, body, self.rng.choice([None] * 6 + [0, 1, 119, self._u32()]))

    def file_transfer(self):
        """A file opened, written in chunks that may be out of order or too long, and perhaps closed."""
        name = b"mf" if self.rng.random() < 0.2 else self.rng.choice(EXTENSIONS)
        fpi = self.rng.choice([2, 2, 98, 530, 600, 2101, 3001, 10001, 10101, 60])
        assert fpi in WRITTEN_FPIS or fpi - 1 in WRITTEN_FPIS or fpi == 60
        data = self.rng.randbytes(self.rng.choice([0, 10, 500, 5000]))
        self._write_file(fpi, name, data)

    def _write_file(self, fpi: int, extension: bytes, data: bytes):
        entry = struct.pack("<HxB4sII", fpi, 1, extension[:4], 0xFFFFFFFF, len(data))
        opened = self._ask_storage(Function.OPEN_WRITE, entry)
        body = opened.body.rest() if opened else b""
        accepted = opened and opened.code < storage.FIRST_ERROR and len(body) >= 4
        handle = struct.unpack_from("<I", body)[0] if accepted else self._u32()
        offset = 0
        while offset < len(data):
            size = self.rng.choice([1000, 3000, LARGEST_CHUNK])
            offset = self.rng.choice([offset] * 8 + [offset + 1, 0])
            chunk = data[offset:offset + size]
            self._ask_storage(Function.NEXT_WRITE, struct.pack("<IIH", handle, offset, len(chunk)) + chunk)
            offset += len(chunk) or 1
        if self.rng.random() < 0.8:
            self._ask_storage(Function.CLOSE_WRITE, struct.pack("<I", handle))

    def manifest(self):
        """The release's manifest with long, odd or deep component names, then a component under such a name."""
        document = json.loads(self.manifest_text)
        # One odd name, and the other as it was, so that a manifest is refused for no more than one reason.
        self.rng.choice(document["components"])["name"] = self.rng.choice(ODD_NAMES)
        text = json.dumps(document)
        text = self.rng.choice([text] * 4 + [text[:-9], "[" * 64 + "]" * 64, "{}", "\xff"])
        self._ask_storage(Function.ERASE, struct.pack("<HB", 2, 0))
        self._write_file(2, b"mf", text.encode("utf-8", "surrogatepass"))
        self._write_file(2, self.rng.choice([b"bin", b"tbit"]), self.rng.randbytes(self.rng.choice([16, 1000])))
        self._ask_storage(Function.LIST, struct.pack("<H", 0) + self._entry(self.rng.choice([0, 2, 120, 0xFFFF]), b""))

    def malformed_storage_frame(self):
        """A request that ends within its header, or a frame of its id whose version byte is wrong."""
        payload = self.rng.choice([b"", VERSION, VERSION + b"\x11", VERSION + b"\x11\x00\x00", b"\x01\x11" + bytes(4),
                                   VERSION + self.rng.randbytes(self.rng.randrange(1, 64))])
        self._send(raw_frame(self.client._service_channel, type_id(storage.Request.TYPE_NAME), payload))

    def private_range(self):
        """For some other node, or an unusable one; for the board, only its own range, which it keeps."""
        node = self.rng.choice([self._silent_uid(), self.node.uid, self.rng.choice(self._others)])
        first = self.rng.choice([20_000_000, 10_000_000, 1, 0, 0xFFFFFF00, self.rng.getrandbits(32)])
        last = self.rng.choice([first + 101, first + 100, first, first - 1, 0xFFFFFFFF, first + 10_000])
        if node == self.node.uid and self.rng.random() < 0.5:
            first, last = BOARD_CHANNELS.start, BOARD_CHANNELS.stop
        elif node == self.node.uid and (first >= 10_000_000 and last - first > 100 and last < 0xFFFFFFFF):
            first = last = 0
        self._ship(module_control.CHANNEL, module_control.PrivateRange(node, first % (1 << 32), last % (1 << 32)))

    def board_as_node_a(self):
        """Node B is a node that nobody is, or the board itself."""
        silent = self.rng.choice([self._silent_uid()] * 9 + [self.node.uid])
        # The board would store a new range of its own, and ignore all requests until it has restarted.
        channels = BOARD_CHANNELS if silent == self.node.uid else range(20_000_000, 20_001_000)
        self._ship(module_control.CHANNEL, module_control.PrivateRange(silent, channels.start, channels.stop))
        module = self.rng.choice([module_control.KERMIT, 4])
        self._ship(module_control.CHANNEL, module_control.Request(
            self.rng.getrandbits(16), self.rng.randrange(256), module, self.rng.randrange(256), self.node.uid,
            self.rng.choice([self.node.fids[0], self.rng.choice(SILENT_FIDS)]), silent, self.rng.choice(SILENT_FIDS),
            self._u32(), self.rng.choice([self.route.new_channel(), self._u32() or 1])))
        self.attempts += 1

    def refused_module_control_request(self):
        """One that names the board as node B must be refused, or it would take the route of this host."""
        node_a, node_b = self._uid(), self._uid()
        fid_a, fid_b, reply = self.rng.randrange(1024), self.rng.randrange(1024), self._u32()
        module = self.rng.choice([0, 1, 2, 3, 4, 5, 255])
        if node_a == self.node.uid:
            node_a = self.rng.randbytes(12)
        if node_b == self.node.uid and module in (1, 4) and fid_a and fid_b and reply:
            module = self.rng.choice([2, 3, 0])
        request = module_control.Request(self.rng.getrandbits(16), self.rng.randrange(256), module,
                                         self.rng.randrange(256), node_a, fid_a, node_b, fid_b, self._u32(), reply)
        if self.rng.random() < 0.3:
            truncated = self._cut(VERSION + request.pack())[:10]
            self._send(raw_frame(module_control.CHANNEL, type_id(request.TYPE_NAME), truncated))
        else:
            self._ship(module_control.CHANNEL, request)

    def node_table_and_availability(self):
        choice = self.rng.randrange(3)
        if choice == 0:
            self._send(raw_frame(self.mcs_channel, REQUEST_NODE_TABLE, self.rng.choice([VERSION, b"", VERSION * 9])))
        elif choice == 1:
            self._ship(self.route.peer_node_channel, McsRequest(self.rng.getrandbits(16), self._u32()))
        else:
            channel = self.rng.choice([self.route.peer_node_channel, self.mcs_channel, 128, 124])
            self._send(raw_frame(channel, self.rng.choice(KNOWN_MESSAGE_IDS), VERSION + self.rng.randbytes(9)))

    def route_frame(self):
        """Any message id on any channel that a peer may use; a frame on a local channel must be refused."""
        channel = self.rng.choice([*LOCAL_CHANNELS, 0, 119, 124, 128, 280, self.mcs_channel,
                                   self.route.peer_node_channel,
                                   self.client._service_channel, BOARD_CHANNELS.start + 5, BOARD_CHANNELS.stop - 1])
        message_id = self.rng.choice(KNOWN_MESSAGE_IDS + [0, 0xFFFFFFFF, 0x12345678])
        if self.rng.random() < 0.5:
            channel = self.rng.choice([self.rng.randrange(200, 100_000), self.rng.choice(BOARD_CHANNELS)])
            message_id = self.rng.getrandbits(32)
        payload = self.rng.choice([b"", VERSION, b"\x07", VERSION + self.rng.randbytes(self.rng.randrange(200))])
        self._send(raw_frame(channel, message_id, payload))

    def route_message(self):
        """The route's own messages, none of which may break this route: bad addresses, lists that add, junk."""
        to_board = self.route._to_follower
        bad_address = self.rng.choice([0, *LOCAL_CHANNELS, BOARD_CHANNELS.start, BOARD_CHANNELS.stop - 1])
        ranges = {range(start, start + self.rng.choice(SUBSCRIBED_RANGE_SIZES))
                  for start in self.rng.sample(SUBSCRIBED_RANGE_STARTS, 2)}
        singles = set(self.rng.sample(SUBSCRIBED_SINGLES, 3))
        choices = [
            (ROUTE_ANNOUNCEMENT_CHANNEL, messages.RemoteNodeAdr(bad_address, self._u32(), self._u32())),
            (ROUTE_ANNOUNCEMENT_CHANNEL, messages.RemoteNodeAdr(self._u32(), bad_address, self._u32())),
            (to_board, messages.ListOfSubscriptionsUpdate(messages.Subscriptions(ranges, singles))),
            (to_board, messages.Subscription(self.rng.choice([*singles, *LOCAL_CHANNELS]))),
            (to_board, messages.RequestSubscriptions()),
            (to_board, messages.SubscriptionAck()),
            (to_board, messages.ListOfSubscriptionsAck()),
        ]
        channel, message = self.rng.choice(choices)
        if self.rng.random() < 0.3:
            self._send(raw_frame(channel, type_id(message.TYPE_NAME), self._cut(VERSION + message.pack())))
        else:
            self._ship(channel, message)

    def announcement(self):
        """Route learning from a node that is not there, with entries anywhere in the 11 bits of a first FID."""
        count = self.rng.choice([0, 1, 52, 53, 255])
        # A few routable ranges, whose routes the board keeps; the rest lie outside 31-1023, and are dropped.
        unroutable = [0x400 | self.rng.getrandbits(10) | self.rng.getrandbits(5) << 11, self.rng.randrange(31)]
        entries = [self.rng.choice(ROUTABLE + unroutable * 4) for _ in range(min(count, 52))]
        payload = struct.pack(f"<B12s2xB{len(entries)}H", management.ANNOUNCEMENT, self._silent_uid(), count, *entries)
        frame = management.broadcast(management.ROUTES_FID, management.ROUTE_LEARNING, self._cut(payload)[:MAX_PAYLOAD])
        self.host.send(frame, self.node.sub_port)
        self.sent += 1


def sweep(hostile: HostileHost, client: StorageClient, seconds: float):
    """In rounds that each begin with a prepare, so that most requests find the board updatable."""
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        client.prepare()
        for _ in range(REQUESTS_PER_ROUND):
            hostile.one()


def measure(device, hostile: HostileHost, client: StorageClient) -> int:
    """Once all is quiet, a prepare, at which the probe takes the heap. Answers the number of that state."""
    hostile.fill()
    wait_for_attempts(device, hostile)
    # The file systems hold heap by what is on them: every folder that the sweep can make is there, and the files that
    # it wrote go.
    hostile.make_folders(client)
    client.prepare()
    for fpi in WRITTEN_FPIS:
        with contextlib.suppress(Refused):
            client.erase(fpi)
    # The storage handler keeps the names that the last manifest gave, and the paths of the last files written and
    # read.
    client.write(update.RELEASE_FPI, 1, "mf", hostile.manifest_text.encode())
    client.read(DYNAMIC_MANIFEST_FPI, 1)
    client.prepare()
    return device.run.console.count(PREPARED) - 1


def wait_for_attempts(device, hostile: HostileHost):
    """Until every stream that the board opened as node A has given up: those hold heap while they try."""
    ended = f"onExcept failed to deliver message to node: {hostile.marker()}"
    count = device.run.console.count(ended)
    deadline = time.monotonic() + PATIENCE
    while device.run.console.count(ended) == count:
        assert time.monotonic() < deadline, "a stream that the board opened as node A never gave up"
        # The route is served only while the host waits for a message on it.
        hostile.route.receive(hostile.reply_channel, storage.Response, timeout=0.5)


@pytest.mark.soak
def test_a_hostile_host_on_the_bus_leaves_the_board_whole_and_updatable(fallback, tmp_path):
    files = bus_release(tmp_path / "release")
    with Probe(states=["ds::storagehandler::Dispatcher::prepare"], chunks=True) as probe:
        # The board runs for as long as the sweep, and the update and the waits after it, take.
        device = fallback(None, *probe.options, "--timeout", WARM_UP_SECONDS + SWEEP_SECONDS + PATIENCE)
        route = device.route
        client = StorageClient(route)
        service = route.find_service(route.peer_node_channel, McsRequest, McsChannel)
        (manifest,) = (data for name, data in files.items() if name.endswith(".mf"))
        hostile = HostileHost(random.Random(SEED), device.host, device.node, route, client, service, manifest.decode())

        sweep(hostile, client, WARM_UP_SECONDS)
        warmed_up = hostile.sent
        before = measure(device, hostile, client)
        sweep(hostile, client, SWEEP_SECONDS)
        after = measure(device, hostile, client)
        update.install(client, files)
    device.switch_off()
    print(f"seed {SEED}: {hostile.sent} requests and frames sent, {hostile.sent - warmed_up} after the warm-up; "
          f"{hostile.attempts} made the board node A")
    probe.check_stacks(*FALLBACK_TASKS)
    states = probe.states()
    levels = [state["heap"] - state["log_ring"] for state in states]
    # The walk along the chunks and the one along the free lists agree.
    for state in (before, after):
        assert sum(size for _, size in states[state]["chunks"]) == levels[state]
    grown = heap_growth(states[before], states[after])
    print(f"heap less the log ring: {levels[before]} bytes after the warm-up, {levels[after]} after the sweep; "
          f"{grown} grown beyond where the allocator put what was made again")
    assert grown <= MOST_HEAP_GROWTH
    for failure in ("UNHANDLED", "Stack overflow", "leaked"):
        assert failure not in device.run.console
    assert {name: device.board.get(f"/flash0/{name}") for name in files} == files
    device.board.run(until=HELLO)
