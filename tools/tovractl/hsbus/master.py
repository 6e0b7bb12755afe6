"""The master's side of discovery, route learning, path-delay compensation and topology detection."""
import contextlib
import secrets
import struct
import time
from dataclasses import dataclass

from tovractl.hsbus import management as pdu
from tovractl.hsbus.switch import PORT, Arrival, Switch

HOST_FIDS = range(601, 633)
BOARD_FIDS = range(201, 401)
# A reset restarts a node's 100 ms request timer, so resets that came as often as its announcements would silence it.
RESET_PAUSE = 0.3


@dataclass
class Link:
    """As a node reported it. An end is its sub-port, port and direction."""

    neighbour: bytes
    own_end: tuple[int, ...]
    neighbour_end: tuple[int, ...]


@dataclass
class Node:
    uid: bytes
    fids: range
    # None while its link is down.
    sub_port: int | None = None
    # It has announced the FIDs that it was last given, and has been told ours since.
    reachable: bool = False
    link: Link | None = None

    @property
    def name(self) -> str:
        return self.uid[::-1].hex().upper()


class Master:
    def __init__(self, switch: Switch):
        self.uid = secrets.token_bytes(12)
        self.nodes: dict[bytes, Node] = {}
        self._switch = switch
        self._next_fid = BOARD_FIDS.start
        self._next_reset = {}
        self._ticks = 0
        self._handlers = {
            (pdu.DISCOVERY, pdu.DISCOVERY_REQUEST): self._grant_fids,
            (pdu.ROUTE_LEARNING, pdu.ANNOUNCEMENT): self._learn_routes,
            (pdu.PATH_DELAY, pdu.DELAY_REQUEST): self._tell_arrival_time,
            (pdu.TOPOLOGY, pdu.NEIGHBOUR_REQUEST): self._introduce_self,
            (pdu.TOPOLOGY, pdu.TOPOLOGY_UPDATE): self._record_link,
        }

    def tick(self):
        """Every 100 ms."""
        self._ticks += 1
        self._switch.send(pdu.announcement(self.uid, HOST_FIDS))
        for node in self.nodes.values():
            if node.reachable and node.link is None:
                self._switch.send(pdu.topology_control(node.uid, self._ticks))

    def handle(self, arrival: Arrival):
        """What is malformed, or no business of a master, is ignored."""
        payload = arrival.frame.payload
        if payload and (handler := self._handlers.get((arrival.frame.protocol, payload[0]))):
            with contextlib.suppress(struct.error):
                handler(payload, arrival)

    def link_down(self, sub_port: int):
        for node in self.nodes.values():
            if node.sub_port == sub_port:
                node.sub_port, node.reachable, node.link = None, False, None

    def _grant_fids(self, payload: bytes, arrival: Arrival):
        uid, count, topics = pdu.DISCOVERY_REQUEST_LAYOUT.unpack_from(payload)
        if count == 0 or topics > pdu.MAX_TOPICS:
            return
        if uid not in self.nodes or len(self.nodes[uid].fids) != count:
            fids = range(self._next_fid, self._next_fid + count)
            if fids.stop > BOARD_FIDS.stop:
                return
            self.nodes[uid], self._next_fid = Node(uid, fids), fids.stop
        node = self.nodes[uid]
        node.sub_port, node.reachable, node.link = arrival.sub_port, False, None
        # An announcement of its old FIDs may be on its way.
        self._next_reset[uid] = time.monotonic() + RESET_PAUSE
        self._switch.send(pdu.discovery_response(uid, node.fids, topics))

    def _learn_routes(self, payload: bytes, arrival: Arrival):
        uid, fids = pdu.read_announcement(payload)
        node = self.nodes.get(uid)
        if node is None or node.fids.start not in fids:
            self._reset(uid)
            return
        self._switch.routes.update(dict.fromkeys(fids, arrival.sub_port))
        if not node.reachable:
            # Taking its FIDs made the node forget ours.
            self._switch.send(pdu.announcement(self.uid, HOST_FIDS))
            node.sub_port, node.reachable = arrival.sub_port, True

    def _reset(self, uid: bytes):
        if time.monotonic() >= self._next_reset.get(uid, 0):
            self._next_reset[uid] = time.monotonic() + RESET_PAUSE
            self._switch.send(pdu.reset_discovery(uid))

    def _tell_arrival_time(self, payload: bytes, arrival: Arrival):
        (sequence_byte,) = pdu.DELAY_REQUEST_LAYOUT.unpack_from(payload)
        self._switch.send(pdu.delay_response(arrival.frame.source, sequence_byte, arrival.time, PORT))

    def _introduce_self(self, payload: bytes, arrival: Arrival):
        requester, sequence = pdu.NEIGHBOUR_REQUEST_LAYOUT.unpack_from(payload)
        self._switch.send(pdu.neighbour_response(requester, sequence, self.uid, arrival.sub_port, PORT))

    def _record_link(self, payload: bytes, arrival: Arrival):
        reporter, neighbour, own_end, neighbour_end = pdu.TOPOLOGY_UPDATE_LAYOUT.unpack_from(payload)
        if reporter in self.nodes:
            self.nodes[reporter].link = Link(neighbour, tuple(own_end), tuple(neighbour_end))
