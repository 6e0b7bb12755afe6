"""A text that a peer chose reaches the board's console escaped and cut, on every road that logs one: no peer can end a
line, write one that looks like the board's own, or steer the terminal that shows the console."""
import socket

import pytest

from support.bus_peer import Peer, kermit_packet
from support.fallback_board import waiting_board
from support.virtual_board import PATIENCE

HELLO = "Hello from the installed firmware"
# The most characters of a peer's text in a line, escapes and the mark of a cut included (docs/logging.md).
PEER_TEXT_LENGTH = 64
BEACON_PORT = 9951

HOSTILE = {
    "line ends": f"raw\r\n{HELLO}\r\n".encode(),
    "terminal escapes": b"\x1b[2J\x1b]0;owned\x07\x1b[31m",
    "bytes above 0x7f": "é\u00ff".encode() + b"\x80\xfe",
    "over-long": b"\\" + b"A" * 20 + b"\x9b" * 30,
}


def shown(text: bytes) -> str:
    """The escaping that docs/logging.md describes, written from it alone."""
    escaped, cut = "", 0
    for byte in text:
        escaped += "\\\\" if byte == 0x5C else chr(byte) if 0x20 <= byte < 0x7F else f"\\x{byte:02x}"
        if len(escaped) + 3 <= PEER_TEXT_LENGTH:
            cut = len(escaped)
        elif len(escaped) > PEER_TEXT_LENGTH:
            return escaped[:cut] + "..."
    return escaped


def kermit_error_packet(new_board, bus, lan, tmp_path, text: bytes):
    """A sender of the test's own ends its transfer on the listening stream with an E packet."""
    board, host, run, node = waiting_board(new_board, bus, until=HELLO)
    sender = Peer(host, node)
    sender.bind()
    sender.send(9, kermit_packet("E", 1, text))
    return run, "mKermitRx->run() throws: KermitRx received E packet: ", text


def boot_server_beacon(new_board, bus, lan, tmp_path, text: bytes):
    """A boot server announces itself with a text of its own."""
    board = new_board("--security", "enforced", "--production")
    run = lan.plug_in(board)
    run.expect("Starting to listen for bootserver beacon")
    beacon = lan.socket(socket.SOCK_DGRAM)
    beacon.setsockopt(socket.SOL_SOCKET, socket.SO_BROADCAST, 1)
    # The board's stack may not take the first: it is announced again, as a server does, until the board has one.
    for _ in range(10 * PATIENCE):
        beacon.sendto(b"!1" + text, ("169.254.255.255", BEACON_PORT))
        if run.wait_for_text("Boot server notification", 0.1):
            break
    return run, "Boot server notification '", b"!1" + text


SITES = {
    "Kermit E packet on the bus": (kermit_error_packet, HOSTILE),
    "boot server beacon": (boot_server_beacon, HOSTILE),
}
ROWS = [(site, hostile) for site, (_, texts) in SITES.items() for hostile in texts]


@pytest.mark.parametrize("site, hostile", ROWS)
def test_a_peers_text_reaches_the_console_escaped_and_cut(new_board, bus, lan, tmp_path, site, hostile):
    make, texts = SITES[site]
    text = texts[hostile]
    run, line_start, logged = make(new_board, bus, lan, tmp_path, text)
    run.expect(line_start + shown(logged))
    run.stop()
    # Stopped, since no line of the board's own said what `--until` waits for.
    assert run.status != 0
    for line in run.console.splitlines():
        assert not line.startswith(HELLO) and "\x1b" not in line and max(map(ord, line), default=0) < 0x80, line
