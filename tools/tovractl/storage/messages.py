"""Requests and responses. What follows their codes depends on the function, and is left to the client."""
import enum
import struct
from dataclasses import dataclass

from tovractl.middleware.wire import Message, Reader


class Function(enum.IntEnum):
    """The response to a request has the next code, unless the request is refused as a whole."""

    SERVICE_CHANNEL = 0x01
    STATE_QUERY = 0x11
    PREPARE = 0x21
    FINALIZE = 0x31
    OPEN_WRITE = 0x41
    NEXT_WRITE = 0x43
    CLOSE_WRITE = 0x45
    OPEN_READ = 0x51
    NEXT_READ = 0x53
    CLOSE_READ = 0x55
    ERASE = 0x61
    LIST = 0x71
    FORMAT = 0x81


PROTOCOL_ERROR = 0x10
MORE_ENTRIES = 0x02
PROGRESS = range(0x10, 0x20)
FIRST_ERROR = 0x30


class State(enum.IntEnum):
    IDLE = 0x20
    IDLE_READING = 0x21
    UPDATABLE = 0x23
    UPDATABLE_READING = 0x24
    WRITING = 0x25
    UPDATED = 0x26


Error = enum.IntEnum(
    "Error",
    """UNEXPECTED_REQUEST_IN_CURRENT_STATE UNSUPPORTED_COMMAND ACTION_FAILED LACK_MEMORY_FOR_FILE TOO_MANY_FILES_OPEN
    INVALID_OFFSET INVALID_FORMAT ERASE_PERMISSION_DENIED FILE_NOT_FOUND NOT_SYNCRONISED REQUEST_IN_WRONG_CHANNEL
    FAILED_CHECKSUM_CALCULATION FILE_API_FAILED PATH_NOT_FOUND INVALID_PARTITION_COUNT INVALID_PARTITION_SIZE
    VERSION_MISMATCH INVALID_FILE_PATH_IDENTIFIER INVALID_FILE_INDEX UNSUPPORTED_FILE_EXTENSION FILE_CHECKSUM_MISMATCH
    FILE_HANDLE_MISMATCH UNEXPECTED_BUFFER_LENGTH PARTIALLY_READ_FILE INVALID_FILE_HEADER_LAYOUT INVALID_LISTING_OFFSET
    STORAGE_SIZE_MISMATCH MEDIA_CORRUPTION""",
    start=FIRST_ERROR,
)


@dataclass(frozen=True)
class Entry:
    """Names a file and describes its contents."""

    LAYOUT = "HxB4sII"
    fpi: int
    index: int
    extension: str = ""
    crc: int = 0
    size: int = 0

    def pack(self) -> bytes:
        return struct.pack("<" + self.LAYOUT, self.fpi, self.index, self.extension.encode(), self.crc, self.size)

    @classmethod
    def unpack(cls, body: Reader):
        fpi, index, extension, crc, size = body.unpack(cls.LAYOUT)
        return cls(fpi, index, extension.partition(b"\0")[0].decode("latin-1"), crc, size)


@dataclass
class Request(Message):
    TYPE_NAME = "ds::storagehandler::Request"
    function: int
    reply_channel: int
    body: bytes = b""

    def pack(self) -> bytes:
        return struct.pack("<BI", self.function, self.reply_channel) + self.body


@dataclass
class Response(Message):
    TYPE_NAME = "ds::storagehandler::Response"
    function: int
    code: int
    body: Reader

    @classmethod
    def unpack(cls, body: Reader):
        return cls(*body.unpack("BB"), body)
