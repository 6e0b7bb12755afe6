"""Failures that reach the user as one line, without a traceback."""


class ToolError(Exception):
    """The command could not do its job."""

    status = 1


class UsageError(ToolError):
    """The command was given something that it cannot work with."""

    status = 2


class InUse(ToolError):
    """Another tovractl runs the board, or changes its chips."""

    status = 4


class Interrupted(ToolError):
    """The user stopped the command (Ctrl-C, or SIGTERM)."""

    status = 130
