"""Where a board keeps its key store, and how a test damages one."""
# The store of the hardware and enforced modes, and the factory's backup of it.
KEY_STORE = "/flash0/keystore/hwkeys.kdb"
BACKUP = "/flash1/hwkeys.kdb.backup"


def damage_header(board) -> bytes:
    """Flips a bit of the board's key-store header, which then no longer authenticates. Answers the sound store."""
    store = board.get(KEY_STORE)
    board.put(KEY_STORE, store[:10] + bytes([store[10] ^ 1]) + store[11:])
    return store
