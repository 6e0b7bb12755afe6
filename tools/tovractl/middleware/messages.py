"""The messages of the route protocol, and the probe that finds a service."""
import struct
from dataclasses import dataclass, field

from tovractl.middleware.wire import VERSION, Message, Reader, pack_counted


@dataclass
class Subscriptions:
    ranges: set[range] = field(default_factory=set)
    singles: set[int] = field(default_factory=set)

    def __contains__(self, channel: int) -> bool:
        return channel in self.singles or any(channel in ids for ids in self.ranges)

    def add(self, other: "Subscriptions"):
        self.ranges |= other.ranges
        self.singles |= other.singles

    def pack(self) -> bytes:
        ranges = sorted((ids.start, ids.stop) for ids in self.ranges)
        return VERSION + pack_counted("II", ranges) + pack_counted("I", zip(sorted(self.singles)))

    @classmethod
    def unpack(cls, body: Reader):
        body.take(len(VERSION))
        return cls({range(*ends) for ends in body.counted("II")}, {single for (single,) in body.counted("I")})


@dataclass
class RemoteNodeAdr(Message):
    TYPE_NAME = "cmb::core::mim::MsgRemoteNodeAdr"
    LAYOUT = "III"
    to_follower: int
    to_master: int
    node_channel: int


@dataclass
class RemoteNodeAdrAck(Message):
    TYPE_NAME = "cmb::core::mim::MsgRemoteNodeAdrAck"
    LAYOUT = "II"
    node_channel: int
    pool_size: int


@dataclass
class SetupMim(Message):
    """The host only sends it, and assigns no pool."""

    TYPE_NAME = "cmb::core::mim::MsgSetupMim"
    OK = 0
    POOL_BAD_ALLOC = 2
    error_code: int
    subscriptions: Subscriptions

    def pack(self) -> bytes:
        no_range, no_pool = struct.pack("<II", 0, 0), pack_counted("I", [])
        return struct.pack("<I", self.error_code) + no_range + no_pool + self.subscriptions.pack()


class RequestSubscriptions(Message):
    TYPE_NAME = "cmb::core::mim::MsgRequestSubscriptions"


@dataclass
class ListOfSubscriptions(Message):
    TYPE_NAME = "cmb::core::mim::MsgListOfSubscriptions"
    subscriptions: Subscriptions

    def pack(self) -> bytes:
        return self.subscriptions.pack()

    @classmethod
    def unpack(cls, body: Reader):
        return cls(Subscriptions.unpack(body))


class ListOfSubscriptionsUpdate(ListOfSubscriptions):
    TYPE_NAME = "cmb::core::mim::MsgListOfSubscriptionsUpdate"


class ListOfSubscriptionsAck(Message):
    TYPE_NAME = "cmb::core::mim::MsgListOfSubscriptionsAck"


@dataclass
class Subscription(Message):
    TYPE_NAME = "cmb::core::mim::MsgSubscription"
    LAYOUT = "I"
    channel: int


class SubscriptionAck(Message):
    TYPE_NAME = "cmb::core::mim::MsgSubscriptionAck"


@dataclass
class AreYouReady(Message):
    """A service's own request and answer are subclasses of this and the next, with another TYPE_NAME."""

    TYPE_NAME = "cmb::mim::MsgAreYouReady"
    LAYOUT = "HI"
    reply_id: int
    reply_channel: int


@dataclass
class ImReady(Message):
    TYPE_NAME = "cmb::mim::MsgImReady"
    LAYOUT = "HI"
    reply_id: int
    service_channel: int
