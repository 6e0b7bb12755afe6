"""Images of the controller EEPROM, as production would write them (docs/eeprom.md)."""
import dataclasses
import json
import secrets
import struct
import zlib

FILE = "eeprom.bin"
CAPACITY = 16384
LOCAL_PARTITION_SIZE = 2048

USINT, UINT, STRING, ANY = 6, 7, 16, 21
STAR_PORTS_AVAILABLE, HS_BUS_DOWN_LINK_SPEED, MAC0, NODE_UID = 0x707AA654, 0x6494B190, 0x535F45AB, 0x5D289921

ABOUT_GROUP, MDNS_GROUP = 1, 2


@dataclasses.dataclass
class Identity:
    mac: str
    node_uid: bytes
    star_ports: int = 8
    down_link_speed: int = 100

    @classmethod
    def random(cls):
        locally_administered = b"\x02"
        return cls(mac=(locally_administered + secrets.token_bytes(5)).hex(":"), node_uid=secrets.token_bytes(12))


def block(tag, data):
    return struct.pack("<4sII", tag, zlib.crc32(data), len(data)) + data


def entry(identifier, type_code, value):
    return struct.pack("<IBxH", identifier, type_code, len(value)) + value + bytes(len(value) % 2)


def identity_block(identity):
    return block(b"tbdm",
                 entry(STAR_PORTS_AVAILABLE, USINT, struct.pack("<B", identity.star_ports))
                 + entry(HS_BUS_DOWN_LINK_SPEED, UINT, struct.pack("<H", identity.down_link_speed))
                 + entry(MAC0, STRING, identity.mac.encode() + b"\0")
                 + entry(NODE_UID, ANY, identity.node_uid))


def version_manifest(identity):
    """The compact form: each entry is [Value, Code, Groups, Name]."""
    entries = [["Tovra-", 710101004, [ABOUT_GROUP, MDNS_GROUP], "Product Name"],
               [identity.node_uid[:4].hex().upper(), 710101005, [ABOUT_GROUP, MDNS_GROUP], "Serial Number"],
               ["1.0", 710101006, [ABOUT_GROUP, MDNS_GROUP], "Hardware Version"]]
    return json.dumps([[["Manifest", "Static", entries]]], separators=(",", ":")).encode()


def partitioned(local_blocks, global_blocks):
    """Erased bytes are the end marker of the forward blocks and the terminator of the reverse ones."""
    table_size = 12
    table = struct.pack("<2sBxII", b"PL", 2, table_size, table_size + LOCAL_PARTITION_SIZE)
    local = b"".join(local_blocks).ljust(LOCAL_PARTITION_SIZE, b"\xff")
    return (table + local + b"".join(global_blocks)).ljust(CAPACITY, b"\xff")


def image(identity, manifest=None):
    return partitioned([identity_block(identity)], [block(b"json", manifest or version_manifest(identity))])
