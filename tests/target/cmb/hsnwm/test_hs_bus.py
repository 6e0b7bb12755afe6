"""A follower on the real drivers, with the Python host as its master."""
import itertools
import random
import struct

import pytest

from support.virtual_board import PATIENCE, target_image
from tovractl import eeprom
from tovractl.hsbus import management
from tovractl.hsbus.faults import Noise
from tovractl.hsbus.frame import Frame
from tovractl.hsbus.master import Link

TO_BOARD, FROM_BOARD = 9, 10
NORTH = 0


def plug_in(bus, board):
    return bus.plug_in(board, image=target_image("hs_bus_echo"))


def finish(run):
    run.stop()
    assert not run.complaints and "FAILED" not in run.console and "ABORT" not in run.console


def ask(endpoint, node, payload: bytes, is_answer=None) -> list[Frame]:
    """Repeats the PDU until it is answered. Gives all that arrived meanwhile, the answer last."""
    frames = []
    for _ in range(PATIENCE):
        endpoint.send(node.fids[0], TO_BOARD, payload)
        while frame := endpoint.receive(0.2):
            frames.append(frame)
            if is_answer(frame) if is_answer else frame.payload == payload:
                return frames
    pytest.fail("the board does not answer")


def heap(endpoint, node) -> tuple[int, int]:
    """The bytes in use, and the number of allocations so far."""
    ask(endpoint, node, b"all that was sent before has been handled")
    return struct.unpack("<II", ask(endpoint, node, b"heap", lambda frame: len(frame.payload) == 8)[-1].payload)


class Recorder(list):
    def __call__(self, frame, to_board):
        if not to_board:
            self.append(frame)
        return [frame]

    def of(self, protocol: int) -> list[Frame]:
        return [frame for frame in self if frame.protocol == protocol]


@pytest.mark.parametrize("delay, wrap", [(40, False), (5000, True)])
def test_a_board_gets_fids_routes_and_the_time_and_reports_its_link(bus, board, delay, wrap):
    identity = eeprom.Identity("02:00:00:00:00:01", bytes(range(1, 13)))
    (board.folder / "eeprom.bin").write_bytes(eeprom.image(identity))
    board.configure("hsbus", link_delay=delay, wrap_clock=wrap)
    seen = Recorder()
    host = bus.start_host(faults=seen)
    run = plug_in(bus, board)

    (node,) = host.wait_for_nodes(1, PATIENCE)
    assert node.name == "0102030405060708090A0B0C"
    # The board's own switch has taken one hop.
    assert seen[0].encode().hex(" ", -4) == "007e0700 16013800 150c0b0a 09080706 05040302 01000003 00000002 0100"
    run.expect("MsgLocalFids(fidRange=FidRange{201 - 202})")
    assert seen.of(management.ROUTE_LEARNING)[0].payload == b"\x12" + node.uid + bytes.fromhex("0000 01 c908")

    endpoint = host.open_endpoint()
    longest = bytes(range(120))
    assert ask(endpoint, node, longest)[-1] == Frame(endpoint.fid, 201, FROM_BOARD, longest, hop=0x7E)

    assert host.wait_until(lambda: node.link, PATIENCE)
    assert node.link == Link(host.uid, own_end=(0, 0, NORTH), neighbour_end=(0, 0, management.SOUTH))
    assert seen.of(management.PATH_DELAY)[0] == Frame(5, 202, 4, bytes.fromhex("0110ff") + bytes(8), hop=1, priority=4)
    finish(run)
    assert [note for note in run.notes if note.startswith("path delay")][-1] == f"path delay {delay}"


def test_three_boards_keep_apart_on_a_bad_bus_and_return_to_a_restarted_host(bus, new_board):
    boards = [new_board() for _ in range(3)]
    for seed, board in enumerate(boards, 1):
        board.configure("hsbus", jam_percent=5, seed=seed)
    runs = [plug_in(bus, board) for board in boards]

    names = []
    for seed in range(2):
        with bus.start_host(faults=Noise(seed, loss=0.01, duplication=0.01)) as host:
            host.wait_for_nodes(3, PATIENCE)
            # Only a node that has taken its new FIDs measures its delay and reports its link.
            assert host.wait_until(lambda: [bool(node.link) for node in host.nodes] == [True] * 3, PATIENCE)
            nodes = host.nodes
            names.append({node.name for node in nodes})
            assert sorted(fid for node in nodes for fid in node.fids) == list(range(201, 207))
            assert sorted(node.link.neighbour_end[0] for node in nodes) == [0, 1, 2]

            endpoint = host.open_endpoint()
            for node, other in itertools.permutations(nodes, 2):
                host.send(Frame(other.fids[0], endpoint.fid, TO_BOARD, b"astray", connect=True), node.sub_port)
            for node in nodes:
                for number in range(200):
                    endpoint.send(node.fids[0], TO_BOARD, node.uid + bytes([number]))
            by_fid = {node.fids[0]: node for node in nodes}
            for node in nodes:
                assert all(frame.payload[:12] == by_fid[frame.source].uid for frame in ask(endpoint, node, node.uid))

    assert names[0] == names[1] and len(names[0]) == 3
    for run in runs:
        finish(run)
    assert any(note.startswith("HS-bus frames without") and not note.endswith(" 0") for run in runs for note in run.notes)


def hostile_frames(randomness: random.Random):
    stranger = randomness.randbytes(12)
    whole = [
        management.discovery_response(stranger, range(300, 302)),
        management.announcement(stranger, range(700, 732)),
        management.reset_discovery(stranger),
        management.topology_control(stranger, 1),
        management.neighbour_response(stranger, 1, stranger, 0, 0),
    ]
    for frame in whole:
        data = frame.encode()
        yield data
        yield data[: randomness.randrange(1, len(data) - 3)]
        yield data + bytes(randomness.randrange(4, 200))
        yield Frame(frame.destination, 0, frame.protocol, frame.payload[: randomness.randrange(20)]).encode()


def test_hostile_frames_cost_no_memory_and_leave_discovery_working(bus, board):
    seen = Recorder()
    host = bus.start_host(faults=seen)
    run = plug_in(bus, board)
    (node,) = host.wait_for_nodes(1, PATIENCE)
    assert host.wait_until(lambda: node.link, PATIENCE)
    endpoint = host.open_endpoint()
    host.send(management.announcement(bytes(12), range(700, 732)))
    before = heap(endpoint, node)

    randomness = random.Random(1)
    for _ in range(150):
        for data in hostile_frames(randomness):
            host.send_bytes(data, node.sub_port)
        ask(endpoint, node, randomness.randbytes(100))
    assert heap(endpoint, node) == before

    requests = len(seen.of(management.DISCOVERY))
    host.send(management.reset_discovery(node.uid))
    assert host.wait_until(lambda: len(seen.of(management.DISCOVERY)) > requests and node.link, PATIENCE)
    ask(endpoint, node, b"still there")
    finish(run)


def test_a_board_without_the_dma_controller_refuses_the_link(board):
    board.configure("hsbus", absent="dma")
    board.run(image=target_image("hs_bus_echo"), until="HSBus link state INVALID")
