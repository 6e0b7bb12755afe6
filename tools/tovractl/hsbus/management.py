"""The frames of the four management protocols that a master sends, and the layouts of those that it reads.

A node's identifier is kept as its 12 bytes on the wire.
"""
import struct

from tovractl.hsbus.frame import HOP_NEIGHBOURS, Frame

DISCOVERY, ROUTE_LEARNING, TOPOLOGY, PATH_DELAY = PROTOCOLS = range(1, 5)
PATH_DELAY_FID, TOPOLOGY_FID, DISCOVERY_FID, ROUTES_FID = 5, 6, 7, 10
EVERY_NODE = b"\xff" * 12
SOUTH = 4
MAX_TOPICS = 50

# Function codes.
CONTROL, DISCOVERY_REQUEST, DISCOVERY_RESPONSE = 2, 0x15, 0x16
ANNOUNCEMENT = 0x12
NEIGHBOUR_RESPONSE, TOPOLOGY_UPDATE, NEIGHBOUR_REQUEST = 6, 7, 8
DELAY_REQUEST, DELAY_RESPONSE = 1, 2

# Node, number of private FIDs, number of topics.
DISCOVERY_REQUEST_LAYOUT = struct.Struct("<x12s6xBxB")
# Node, number of ranges.
ANNOUNCEMENT_LAYOUT = struct.Struct("<x12s2xB")
# Node, sequence number.
NEIGHBOUR_REQUEST_LAYOUT = struct.Struct("<x12sH")
# Reporter, then its first link: the neighbour, and sub-port, port and direction of the reporter's and the other end.
TOPOLOGY_UPDATE_LAYOUT = struct.Struct("<x12s3x12s3s3s")
# Sequence byte.
DELAY_REQUEST_LAYOUT = struct.Struct("<xBx")


def broadcast(fid: int, protocol: int, payload: bytes, **header) -> Frame:
    return Frame(fid, fid, protocol, payload, **header)


def reset_discovery(node: bytes, interval_ms: int = 100) -> Frame:
    reset = start = 1
    return broadcast(DISCOVERY_FID, DISCOVERY, struct.pack("<B12s2xBBI", CONTROL, node, reset, start, interval_ms))


def discovery_response(node: bytes, fids: range, topics: int = 0) -> Frame:
    """Every topic gets an empty range."""
    flags = topics or 0x80
    payload = struct.pack(f"<B12s2xBHB{2 * topics}x", DISCOVERY_RESPONSE, node, len(fids) - 1, fids.start, flags)
    return broadcast(DISCOVERY_FID, DISCOVERY, payload)


def announcement(node: bytes, fids: range) -> Frame:
    """Of at most 32 FIDs."""
    payload = struct.pack("<B12s2xBH", ANNOUNCEMENT, node, 1, fids.start | len(fids) - 1 << 11)
    return broadcast(ROUTES_FID, ROUTE_LEARNING, payload)


def read_announcement(payload: bytes) -> tuple[bytes, set[int]]:
    node, count = ANNOUNCEMENT_LAYOUT.unpack_from(payload)
    entries = struct.unpack_from(f"<{count}H", payload, ANNOUNCEMENT_LAYOUT.size)
    return node, {(entry & 0x7FF) + index for entry in entries for index in range((entry >> 11) + 1)}


def topology_control(node: bytes, sequence: int) -> Frame:
    """Tells the node to ask for its neighbours."""
    return broadcast(TOPOLOGY_FID, TOPOLOGY, struct.pack("<BHxBB12s", CONTROL, sequence & 0xFFFF, 1, 1, node))


def neighbour_response(requester: bytes, sequence: int, responder: bytes, sub_port: int, port: int) -> Frame:
    payload = struct.pack("<B12sH12s3B", NEIGHBOUR_RESPONSE, requester, sequence, responder, sub_port, port, SOUTH)
    return broadcast(TOPOLOGY_FID, TOPOLOGY, payload, hop=HOP_NEIGHBOURS)


def delay_response(requester_fid: int, sequence_byte: int, arrival_time: int, port: int) -> Frame:
    time_level = 0
    payload = struct.pack("<BBBIB3x", DELAY_RESPONSE, sequence_byte & 0xF0, time_level, arrival_time, port)
    return Frame(requester_fid, PATH_DELAY_FID, PATH_DELAY, payload, hop=HOP_NEIGHBOURS)
