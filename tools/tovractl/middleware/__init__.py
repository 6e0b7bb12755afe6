"""The host's side of the board's message middleware (docs/middleware-wire-format.md, docs/middleware-routes.md)."""
