"""The client's side of the recovery image's request server: file operations, in size-prefixed FlatBuffers messages."""

import enum
import os
import socket
import struct
from dataclasses import dataclass

import flatbuffers
from flatbuffers import number_types

from tovractl.network.stream import receive_exactly

PORT = 2020
MAX_MESSAGE = 0x4800
MAX_READ = 0x2000
READ_MODE, WRITE_MODE = 0, 0x20
# The first file of an update may have to wait until a whole volume is erased.
PATIENCE_SECONDS = 300

_MAX_REPLY = 1 << 20


class Kind(enum.IntEnum):
    """In a request's item and in a reply's, the table of kind K is field K + 1."""

    OPEN = 0
    CLOSE = 1
    READ = 2
    WRITE = 3
    RESERVED = 4
    PATH_OPERATION = 5


class Refused(Exception):
    """The board has answered with an error."""


class Table:
    """A received table, read by field number."""

    def __init__(self, data: bytes, reference=0):
        """`reference` is where the offset that leads to the table lies."""
        self._table = flatbuffers.Table(data, reference + struct.unpack_from("<I", data, reference)[0])

    def number(self, field: int, kind=number_types.Int32Flags) -> int:
        return self._table.GetSlot(4 + 2 * field, 0, kind)

    def data(self, field: int) -> bytes:
        offset = self._offset(field)
        return self._table.String(self._table.Pos + offset) if offset else b""

    def table(self, field: int):
        offset = self._offset(field)
        return Table(self._table.Bytes, self._table.Pos + offset) if offset else None

    def tables(self, field: int) -> list:
        if not (offset := self._offset(field)):
            return []
        first = self._table.Vector(offset)
        return [Table(self._table.Bytes, first + 4 * index) for index in range(self._table.VectorLen(offset))]

    def _offset(self, field: int) -> int:
        return self._table.Offset(4 + 2 * field)


@dataclass
class Result:
    error: int = 0
    value: int = 0  # The descriptor, or the count of bytes.
    data: bytes = b""


@dataclass
class Reply:
    id: int
    refused: bool
    results: list  # None for an item that has no result.


def _add_table(builder, fields) -> int:
    """A field is a 32-bit number, a text, bytes, a table (a tuple), a list of tables, or None when it is absent."""
    offsets = [None if field is None or isinstance(field, int) else _add(builder, field) for field in fields]
    builder.StartObject(len(fields))
    for number, (field, offset) in enumerate(zip(fields, offsets)):
        if offset is not None:
            builder.PrependUOffsetTRelativeSlot(number, offset, 0)
        elif field is not None:
            builder.PrependUint32Slot(number, field & 0xFFFFFFFF, 0)
    return builder.EndObject()


def _add(builder, value) -> int:
    if isinstance(value, str):
        return builder.CreateString(value)
    if isinstance(value, bytes):
        return builder.CreateByteVector(value)
    if isinstance(value, tuple):
        return _add_table(builder, value)
    tables = [_add_table(builder, fields) for fields in value]
    builder.StartVector(4, len(tables), 4)
    for table in reversed(tables):
        builder.PrependUOffsetTRelative(table)
    return builder.EndVector()


def item(kind: Kind, *parameters) -> tuple:
    """Open takes path and mode; Close a descriptor; Read and Write a descriptor, the length or the data, and the offset."""
    return (kind, *(parameters if slot == kind else None for slot in Kind))


def request(identifier: int, items) -> bytes:
    builder = flatbuffers.Builder()
    builder.FinishSizePrefixed(_add_table(builder, (identifier, items)))
    return bytes(builder.Output())


def _decode_result(answer: Table):
    result = answer.table(answer.number(0) + 1)
    return result and Result(result.number(0), result.number(1), result.data(2))


def decode_reply(message: bytes) -> Reply:
    try:
        root = Table(message)
        results = [_decode_result(answer) for answer in root.tables(2)]
        return Reply(root.number(0, number_types.Uint32Flags), root.number(1) != 0, results)
    except (struct.error, TypeError) as error:
        raise ConnectionError("the board's reply is malformed") from error


class Client:
    """One connection, which is one file session on the board. A connection that fails raises OSError."""

    # Leaves room for the tables around the data.
    _CHUNK = MAX_MESSAGE - 0x200

    def __init__(self, connection: socket.socket):
        connection.settimeout(PATIENCE_SECONDS)
        connection.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
        self.connection = connection
        self._identifier = 0

    def __enter__(self):
        return self

    def __exit__(self, *_):
        self.connection.close()

    def write_file(self, path: str, data: bytes, progress=lambda count: None):
        descriptor = self._perform(Kind.OPEN, path, WRITE_MODE).value
        for offset in range(0, len(data), self._CHUNK):
            chunk = data[offset : offset + self._CHUNK]
            if self._perform(Kind.WRITE, descriptor, chunk, offset).value != len(chunk):
                raise Refused("a write was cut short")
            progress(len(chunk))
        self._perform(Kind.CLOSE, descriptor)

    def read_file(self, path: str) -> bytes:
        descriptor = self._perform(Kind.OPEN, path, READ_MODE).value
        data = piece = self._perform(Kind.READ, descriptor, MAX_READ, 0).data
        while len(piece) == MAX_READ:
            piece = self._perform(Kind.READ, descriptor, MAX_READ, len(data)).data
            data += piece
        self._perform(Kind.CLOSE, descriptor)
        return data

    def ask(self, *items) -> list:
        """The results of the items, errors included."""
        self._identifier += 1
        self.connection.sendall(request(self._identifier, list(items)))
        reply = self.receive()
        if reply.refused:
            raise Refused("the request was not understood")
        if reply.id != self._identifier or len(reply.results) != len(items):
            raise ConnectionError("the board's reply does not match the request")
        return reply.results

    def receive(self) -> Reply:
        (length,) = struct.unpack("<I", receive_exactly(self.connection, 4))
        if length > _MAX_REPLY:
            raise ConnectionError(f"the board announces a reply of {length} bytes")
        return decode_reply(receive_exactly(self.connection, length))

    def _perform(self, kind: Kind, *parameters) -> Result:
        (result,) = self.ask(item(kind, *parameters))
        if result is None:
            raise ConnectionError("the board's reply has no result")
        if result.error:
            raise Refused(f"{kind.name.lower()} failed with {result.error} ({os.strerror(abs(result.error))})")
        return result
