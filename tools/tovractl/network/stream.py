"""Reading from a board's TCP connection."""


def receive_exactly(connection, count: int) -> bytes:
    data = b""
    while len(data) < count:
        if not (more := connection.recv(count - len(data))):
            raise ConnectionError("the board has closed the connection")
        data += more
    return data
