"""Send a release to the boards that boot from the network.

The release is checked first as the board would check it before it starts it, and one that it would not is not
served. Broadcasts the beacon and serves every board that connects, until it is interrupted.
"""
import socket
import sys
import threading
from pathlib import Path

from tovractl.errors import ToolError, UsageError
from tovractl.network import beacon, boot_server, presence
from tovractl.security import release_check
from tovractl.security.secrets_folder import Secrets


def add_arguments(parser):
    parser.add_argument("release", metavar="RELEASE", type=Path)
    parser.add_argument("--port", type=int, default=boot_server.DEFAULT_PORT, help="of the server; 0 takes a free one")
    parser.add_argument("--interface", metavar="NAME", help="send the beacon on this one only")
    parser.add_argument("--once", action="store_true", help="end after the first board, with status 1 unless it booted")


def serve_board(connection, address: str, context, files: dict):
    from tqdm import tqdm

    size = sum(map(len, files.values()))
    try:
        with boot_server.Session(connection, context) as session:
            with tqdm(desc=address, total=size, unit="B", unit_scale=True, leave=False, disable=None) as bar:
                session.boot(files, bar.update)
    except boot_server.Refused as refusal:
        raise ToolError(f"{address} refused the release: {' '.join(str(refusal).split())}") from None
    except OSError as error:
        raise ToolError(f"lost {address}: {error}") from None
    print(f"{address} has loaded the release", flush=True)


def serve_and_report(*arguments):
    try:
        serve_board(*arguments)
    except ToolError as error:
        print(f"tovractl: {error}", file=sys.stderr, flush=True)


def run(arguments):
    if not 0 <= arguments.port <= 0xFFFF:
        raise UsageError(f"{arguments.port} is no port")
    try:
        files = boot_server.release_files(arguments.release)
        secrets = Secrets()
        release_check.check_for_any_board(
            arguments.release, "would not start on a board, so it is not served", network=True
        )
        context = boot_server.tls_context(secrets.root().issue("Tovra Boot Server"))
    except ValueError as error:
        raise UsageError(error) from None
    presence.require_network("serve boards", arguments.interface)

    with socket.create_server(("", arguments.port)) as listener:
        port = listener.getsockname()[1]
        print(f"serving {arguments.release} on port {port}", flush=True)
        with beacon.broadcasting(port, arguments.interface):
            while True:
                connection, (address, _) = listener.accept()
                if arguments.once:
                    return serve_board(connection, address, context, files)
                threading.Thread(target=serve_and_report, args=[connection, address, context, files], daemon=True).start()
