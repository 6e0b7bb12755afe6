"""The command line of tovractl."""
import argparse
import importlib
import signal
import sys

from tovractl.errors import ToolError, UsageError

GROUPS = {
    "board": "make, fill and run a virtual board",
    "release": "make a signed release",
}

# The module of "board new" is commands/board_new.py.
COMMANDS = [
    "board new",
    "board put",
    "board get",
    "board run",
    "release new",
    "serve",
    "install",
]


class Parser(argparse.ArgumentParser):
    def error(self, message):
        raise UsageError(f"{message} (see {self.prog} --help)")


def make_parser() -> Parser:
    parser = Parser(prog="tovractl", description="The equipment around a Tovra board.")
    choices = {"": parser.add_subparsers(required=True, metavar="COMMAND")}
    for group, summary in GROUPS.items():
        choices[group] = choices[""].add_parser(group, help=summary).add_subparsers(required=True, metavar="COMMAND")
    for command in COMMANDS:
        module = importlib.import_module("tovractl.commands." + command.replace(" ", "_"))
        group, _, name = command.rpartition(" ")
        subparser = choices[group].add_parser(name, help=module.__doc__.splitlines()[0], description=module.__doc__)
        module.add_arguments(subparser)
        subparser.set_defaults(run=module.run)
    return parser


def fail(message, status: int) -> int:
    print(f"tovractl: {message}", file=sys.stderr)
    return status


def main() -> int:
    signal.signal(signal.SIGTERM, signal.default_int_handler)
    try:
        arguments = make_parser().parse_args()
        return arguments.run(arguments) or 0
    except ToolError as error:
        return fail(error, error.status)
    except ModuleNotFoundError as error:
        return fail(f"the Python package {error.name} is missing: run make", UsageError.status)
    except OSError as error:
        return fail(f"{error.filename}: {error.strerror}" if error.filename else error, UsageError.status)
    except KeyboardInterrupt:
        return 130
