"""Kermit, as the board speaks it on the HS bus (docs/kermit.md)."""
