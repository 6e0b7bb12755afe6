"""Finds the boards that announce themselves by mDNS."""

import time
from dataclasses import dataclass

SERVICE = "_ludrin._tcp.local."
# The TXT item "fr" of a board that waits for a boot server, and takes no update.
NOT_IN_FALLBACK = "0"

_LISTENING_SECONDS = 1.5


@dataclass(frozen=True)
class Announcement:
    name: str
    addresses: list
    port: int
    fallback_reason: str


def browse() -> list[Announcement]:
    """Everyone who answers within a moment, on the interfaces that exist now."""
    import zeroconf

    names = set()
    with zeroconf.Zeroconf() as mdns:
        browser = zeroconf.ServiceBrowser(mdns, SERVICE, [lambda name, **_: names.add(name)])
        time.sleep(_LISTENING_SECONDS)
        browser.cancel()
        services = [mdns.get_service_info(SERVICE, name) for name in sorted(names)]
    return [
        Announcement(
            name=service.name.removesuffix(f".{SERVICE}"),
            addresses=service.parsed_addresses(zeroconf.IPVersion.V4Only),
            port=service.port,
            fallback_reason=(service.properties.get(b"fr") or b"0").decode(errors="replace"),
        )
        for service in services
        if service
    ]
