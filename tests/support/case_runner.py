"""What the process-test scripts share: a failed check, a skipped case, and
running `SCRIPT ARGUMENTS... CASE` as the script's function case_CASE.

A script imports it with its own folder's path two levels below the source
root, so that it also runs by hand, outside CTest."""

import os
import sys

SKIPPED = 77  # the tests' SKIP_RETURN_CODE


class Failure(Exception):
    pass


class Skipped(Exception):
    pass


def check(condition, message):
    if not condition:
        raise Failure(message)


def with_example_device(script_globals):
    """The configure of a script run as SCRIPT RFSTAGE SOURCE_DIR CASE: it
    sets the script's RFSTAGE, and DEVICE to the example device."""
    def configure(rfstage, source):
        script_globals["RFSTAGE"] = rfstage
        script_globals["DEVICE"] = os.path.join(source, "examples", "bjt-hybrid-pi.s2p")
    return configure


def run_case(script_globals, configure):
    """Calls configure(*ARGUMENTS), then case_CASE; returns the exit status."""
    arguments, case = sys.argv[1:-1], sys.argv[-1] if len(sys.argv) > 1 else ""
    function = script_globals.get("case_" + case)
    if function is None:
        cases = sorted(name[len("case_"):] for name in script_globals if name.startswith("case_"))
        sys.stderr.write("usage: %s ARGUMENTS... CASE\ncases: %s\n" % (sys.argv[0], " ".join(cases)))
        return 2
    configure(*arguments)
    try:
        function()
    except Skipped as reason:
        print("skipped %s: %s" % (case, reason))
        return SKIPPED
    except Failure as failure:
        print("FAILED %s: %s" % (case, failure))
        return 1
    print("passed", case)
    return 0
