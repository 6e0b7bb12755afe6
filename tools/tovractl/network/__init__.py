"""The board's Ethernet: its TAP device, and the boot server."""
