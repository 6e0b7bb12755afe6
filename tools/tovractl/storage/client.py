"""Lists, reads, writes and erases the files of a board, each named by a file path identifier (FPI) and an index."""
import struct
import zlib

from tovractl.errors import ToolError
from tovractl.middleware.route import MasterRoute
from tovractl.middleware.wire import MAX_FRAME_SIZE, Frame, ProtocolError
from tovractl.storage import messages
from tovractl.storage.messages import Entry, Error, Function, Request, Response, State

CHUNK_HEADER = struct.Struct("<IIH")
LARGEST_CHUNK = MAX_FRAME_SIZE - len(Frame.of(0, Request(0, 0, bytes(CHUNK_HEADER.size))).encode())
EEPROM_FPI = 410
# Seconds. A board at work says so every second, and each time the wait begins anew.
PATIENCE = 60


class Refused(ToolError):
    """The board answered with an error, and has dropped the transfer that was going on."""

    def __init__(self, function: Function, code: int):
        self.code = code
        reason = next((error.name for error in Error if error == code), f"code {code:#x}")
        super().__init__(f"the board refuses {function.name}: {reason}")


class StorageClient:
    def __init__(self, route: MasterRoute):
        self._route = route
        self._reply_channel = route.new_channel()
        question = Request(Function.SERVICE_CHANNEL, self._reply_channel, bytes(4))
        answer = route.ask(route.peer_node_channel, question, self._reply_channel, Response)
        (self._service_channel,) = answer.body.unpack("I")

    def state(self) -> State:
        return State(self.request(Function.STATE_QUERY).code)

    def prepare(self):
        """Allows changes. A transfer that an earlier host left open costs one refusal, which ends it."""
        try:
            self.request(Function.PREPARE)
        except Refused:
            self.request(Function.PREPARE)

    def finalize(self):
        """The board does not restart by itself."""
        self.request(Function.FINALIZE)

    def erase(self, fpi: int, index: int = 0):
        """Index 0 stands for all files of the FPI."""
        self.request(Function.ERASE, struct.pack("<HB", fpi, index))

    def format_eeprom(self, *sizes: int):
        self.request(Function.FORMAT, struct.pack("<HB5I", EEPROM_FPI, len(sizes), *(sizes + (0,) * 5)[:5]))

    def listing(self, fpi: int, index: int = 0, extension: str = "") -> list[Entry]:
        """Only the files with that index and extension, where one is given."""
        entries = []
        while True:
            answer = self.request(Function.LIST, struct.pack("<H", len(entries)) + Entry(fpi, index, extension).pack())
            (count,) = answer.body.unpack("B")
            entries += [Entry.unpack(answer.body) for _ in range(count)]
            if answer.code != messages.MORE_ENTRIES or count == 0:
                return entries

    def read(self, fpi: int, index: int) -> bytes:
        opened = self.request(Function.OPEN_READ, struct.pack("<HB", fpi, index)).body
        (handle,) = opened.unpack("Ix")
        entry = Entry.unpack(opened)
        data = bytearray()
        while len(data) < entry.size and (chunk := self._read_chunk(handle, len(data))):
            data += chunk
        self.request(Function.CLOSE_READ, struct.pack("<I", handle))
        if zlib.crc32(data) != entry.crc and entry.size != 0:
            raise ProtocolError(f"file {index} of FPI {fpi} does not match its CRC")
        return bytes(data)

    def write(self, fpi: int, index: int, extension: str, data: bytes, chunk_size: int | None = None,
              progress=lambda count: None):
        """Sends chunks no longer than the board asks for at the open, nor than `chunk_size`. `progress` is told the
        size of each chunk that the board has taken."""
        handle, announced = self.open_writing(Entry(fpi, index, extension, zlib.crc32(data), len(data)))
        # The board takes longer chunks than it announces, but a host keeps to what it was told.
        chunk_size = min(filter(None, (chunk_size, announced)), default=LARGEST_CHUNK)
        for offset in range(0, len(data), chunk_size):
            chunk = data[offset:offset + chunk_size]
            self.write_chunk(handle, offset, chunk)
            progress(len(chunk))
        self.request(Function.CLOSE_WRITE, struct.pack("<I", handle))

    def open_for_writing(self, entry: Entry) -> int:
        """Answers the handle."""
        return self.open_writing(entry)[0]

    def open_writing(self, entry: Entry) -> tuple[int, int]:
        """Answers the handle, and the longest chunk that the board asks for (`maxDataLength`; 0 for no limit)."""
        answer = self.request(Function.OPEN_WRITE, entry.pack()).body
        handle, longest, _ = answer.unpack("IxHB")
        return handle, min(longest, LARGEST_CHUNK)

    def write_chunk(self, handle: int, offset: int, chunk: bytes):
        self.request(Function.NEXT_WRITE, CHUNK_HEADER.pack(handle, offset, len(chunk)) + chunk)

    def request(self, function: Function, body: bytes = b"") -> Response:
        """Sent once only: the link repeats what is lost, and most requests must not be carried out twice."""
        self._route.ship(self._service_channel, Request(function, self._reply_channel, body))
        while answer := self._route.receive(self._reply_channel, Response, timeout=PATIENCE):
            if answer.code in messages.PROGRESS or answer.function not in (function + 1, messages.PROTOCOL_ERROR):
                continue
            if answer.code >= messages.FIRST_ERROR:
                raise Refused(function, answer.code)
            return answer
        raise ProtocolError(f"the board does not answer {function.name}")

    def _read_chunk(self, handle: int, offset: int) -> bytes:
        body = self.request(Function.NEXT_READ, struct.pack("<II", handle, offset)).body
        _, _, length = CHUNK_HEADER.unpack(body.take(CHUNK_HEADER.size))
        return body.take(length)
