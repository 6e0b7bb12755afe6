"""The host's side of a board's storage handler (docs/storage-protocol.md)."""
