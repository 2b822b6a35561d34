"""The exceptions and warnings of rfstage (raised by the compiled engine too)."""


class Error(Exception):
    """The base of rfstage's own exceptions."""


class UsageError(Error, ValueError):
    """A bad argument or a request the run cannot meet, with the CLI's message.

    `problem` is what is wrong (as the CLI says it, naming its option:
    "--re: -1 ohm is negative"), `hint` what helps on ('' for none).
    """

    def __init__(self, problem, hint=""):
        super().__init__(problem, hint)
        self.problem = problem
        self.hint = hint

    def __str__(self):
        return self.problem + ("\nHint: " + self.hint if self.hint else "")


class DeviceError(Error):
    """The device is unreadable or invalid: the reader's "PATH:LINE: ..." message.

    For a Network or arrays the place is the frequency's, counted from 1
    ("<Network 'bjt'>:3: negative frequency -1").
    """


class DeviceWarning(UserWarning):
    """Something the reader noted about the device that did not stop it."""
