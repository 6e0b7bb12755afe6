"""The host of the HS bus, as docs/hs-bus.md describes it."""
