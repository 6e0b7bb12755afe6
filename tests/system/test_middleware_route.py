"""The host's master route against the firmware's follower, built natively."""
import struct
import subprocess
from collections import deque
from dataclasses import dataclass

import pytest

from tovractl.middleware import messages
from tovractl.middleware.route import MasterRoute
from tovractl.middleware.wire import Frame, Message, ProtocolError
from tovractl.paths import built

BROKER = 112
COUNTED = 280


@dataclass
class Uint(Message):
    TYPE_NAME = "ds::datamodel::async::UintMessage"
    LAYOUT = "I"
    value: int


class Follower:
    """Speaks the turns of tests/unit/cmb/route_follower.cpp, so nothing ever waits for the wall clock."""

    def __init__(self, process):
        self._process = process
        self._answers = deque()
        self.sent = []
        self.lose = lambda number: False

    def send(self, pdu):
        self.sent.append(pdu)
        if not self.lose(len(self.sent)):
            self._take_turn(pdu)

    def receive(self, timeout):
        return self._answers.popleft() if self._answers else None

    def let_a_timeout_pass(self):
        self._take_turn(b"")

    def _take_turn(self, pdu):
        self._process.stdin.write(struct.pack("<I", len(pdu)) + pdu)
        self._process.stdin.flush()
        while answer := self._process.stdout.read(*struct.unpack("<I", self._process.stdout.read(4))):
            self._answers.append(answer)


@pytest.fixture
def follower():
    program = built("asan/tests/unit/cmb/route_follower")
    with subprocess.Popen([program], stdin=subprocess.PIPE, stdout=subprocess.PIPE) as process:
        yield Follower(process)
    assert process.returncode == 0


def test_links_exchanges_subscriptions_and_finds_a_service(follower):
    route = MasterRoute(follower)
    route.connect()
    assert route.peer_subscriptions == messages.Subscriptions({range(10010000, 10020000)}, {111, BROKER, 10000001})

    service = route.find_service(BROKER)
    assert service == route.peer_node_channel

    route.ship(service, Uint(7))
    assert route.receive(COUNTED, Uint) is None
    assert 7 in route.peer_subscriptions

    route.subscribe(COUNTED)
    route.ship(service, Uint(8))
    assert route.receive(COUNTED, Uint) == Uint(9)


def test_answers_the_follower_of_a_quiet_route(follower):
    route = MasterRoute(follower)
    route.subscribe(COUNTED)
    route.connect()
    service = route.find_service(BROKER)

    follower.let_a_timeout_pass()
    assert route.receive(COUNTED, Uint) is None
    assert COUNTED in Frame.decode(follower.sent[-1]).message(messages.ListOfSubscriptions).subscriptions
    route.ship(service, Uint(1))
    assert route.receive(COUNTED, Uint) == Uint(2)


def test_repeats_each_step_of_the_handshake_three_times_at_most(follower):
    follower.lose = lambda number: number in (1, 2, 4, 5)
    route = MasterRoute(follower)
    route.connect()
    assert route.find_service(BROKER)

    follower.sent.clear()
    follower.lose = lambda number: True
    with pytest.raises(ProtocolError, match="does not answer RemoteNodeAdr on channel 111"):
        route.connect()
    assert len(follower.sent) == 3
