"""The master's end of a route to one board. It has no thread: the route is served while a call waits for a message."""
import time
from collections import deque
from typing import Protocol

from tovractl.middleware import messages
from tovractl.middleware.messages import Subscriptions
from tovractl.middleware.wire import Frame, Message, ProtocolError

ANNOUNCEMENT_CHANNEL = 111
# Disjoint from a board's default range, 10010000 to 10019999.
HOST_CHANNELS = range(10000000, 10010000)
REPLY_ID = 1
UNREAD_FRAMES_KEPT = 1024


class PduLink(Protocol):
    """Carries whole frames."""

    def send(self, pdu: bytes) -> None: ...

    def receive(self, timeout: float) -> bytes | None:
        """None when nothing has come within that many seconds."""


class MasterRoute:
    def __init__(self, link: PduLink, channels: range = HOST_CHANNELS, timeout: float = 10, transmissions: int = 3):
        self._link = link
        self._timeout = timeout
        self._transmissions = transmissions
        self._free_channels = iter(channels)
        self._to_master, self._to_follower, self.node_channel = (self.new_channel() for _ in range(3))
        self._own = Subscriptions(ranges={channels})
        self._unread = deque(maxlen=UNREAD_FRAMES_KEPT)
        self._connected = False
        # Both are known once connected.
        self.peer_node_channel = None
        self.peer_subscriptions = Subscriptions()

    def new_channel(self) -> int:
        """A private channel of the host, on which the board can answer."""
        return next(self._free_channels)

    def connect(self):
        self._connected = False
        announcement = messages.RemoteNodeAdr(self._to_follower, self._to_master, self.node_channel)
        answer = self.ask(ANNOUNCEMENT_CHANNEL, announcement, self._to_master, messages.RemoteNodeAdrAck)
        if answer.pool_size != 0:
            self._send_to_peer(messages.SetupMim(messages.SetupMim.POOL_BAD_ALLOC, self._own))
            raise ProtocolError("the board asks for private channels, which this host does not assign")
        self.peer_node_channel = answer.node_channel

        setup = messages.SetupMim(messages.SetupMim.OK, self._own)
        self._take_list(self.ask(self._to_follower, setup, self._to_master, messages.ListOfSubscriptions))
        self._connected = True

    def subscribe(self, channel: int):
        """To a public channel."""
        self._own.singles.add(channel)
        if self._connected:
            self._send_to_peer(messages.Subscription(channel))

    def ship(self, channel: int, message: Message):
        self._link.send(Frame.of(channel, message).encode())

    def receive(self, channel: int, *kinds: type[Message], timeout: float | None = None) -> Message | None:
        """The oldest unread message of these kinds on the channel; None when the time is up."""
        deadline = time.monotonic() + (self._timeout if timeout is None else timeout)
        while True:
            for frame in self._unread:
                if frame.channel == channel and (message := frame.message(*kinds)) is not None:
                    self._unread.remove(frame)
                    return message
            remaining = deadline - time.monotonic()
            if remaining <= 0 or (pdu := self._link.receive(remaining)) is None:
                return None
            self._on_frame(Frame.decode(pdu))

    def ask(self, channel: int, question: Message, reply_channel: int, *kinds: type[Message]) -> Message:
        """Repeats the question until it is answered, so it must do no harm if it arrives twice."""
        for _ in range(self._transmissions):
            self.ship(channel, question)
            if (answer := self.receive(reply_channel, *kinds)) is not None:
                return answer
        raise ProtocolError(f"the board does not answer {type(question).__name__} on channel {channel}")

    def find_service(self, broker: int, request=messages.AreYouReady, answer=messages.ImReady) -> int:
        """The channel on which the service behind that broker channel takes its requests."""
        reply_channel = self.new_channel()
        return self.ask(broker, request(REPLY_ID, reply_channel), reply_channel, answer).service_channel

    def _send_to_peer(self, message: Message):
        self.ship(self._to_follower, message)

    def _take_list(self, message: messages.ListOfSubscriptions):
        self.peer_subscriptions = message.subscriptions
        self._send_to_peer(messages.ListOfSubscriptionsAck())

    def _on_frame(self, frame: Frame):
        if not self._connected or frame.channel != self._to_master:
            self._unread.append(frame)
        elif message := frame.message(messages.ListOfSubscriptions):
            self._take_list(message)
        elif message := frame.message(messages.ListOfSubscriptionsUpdate):
            self.peer_subscriptions.add(message.subscriptions)
        elif message := frame.message(messages.Subscription):
            self.peer_subscriptions.singles.add(message.channel)
            self._send_to_peer(messages.SubscriptionAck())
        elif frame.message(messages.RequestSubscriptions):
            self._send_to_peer(messages.ListOfSubscriptions(self._own))
