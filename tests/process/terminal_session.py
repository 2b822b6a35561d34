#!/usr/bin/env python3
"""rfstage at a terminal, driven as a person would: each answer is typed
once its prompt is on the screen, Enter ends the line, the terminal echoes
what is typed. The screen that results is compared line by line, echo
included.

usage: terminal_session.py RFSTAGE FIXTURES_DIR SESSION
"""

import os
import re
import select
import signal
import subprocess
import sys
import termios
import time

WAIT_SECONDS = 20  # for any one prompt; a session needs well under a second

ENTER = b"\r"  # what the Enter key sends; the terminal turns it into LF
END_OF_FILE = b"\x04"  # Ctrl-D at the start of a line: the terminal's end of input


class Failure(Exception):
    pass


class Screen:
    """Just enough of a terminal: printable characters, CR, LF and tab."""

    def __init__(self):
        self.rows = [""]
        self.column = 0

    def show(self, data):
        for byte in data:
            if byte == 0x0D:
                self.column = 0
            elif byte == 0x0A:
                self.rows.append("")  # down one row, same column
            elif byte == 0x09:
                self.column = (self.column // 8 + 1) * 8
            elif 0x20 <= byte < 0x7F:
                row = self.rows[-1].ljust(self.column)
                self.rows[-1] = row[:self.column] + chr(byte) + row[self.column + 1:]
                self.column += 1
            else:
                raise Failure("unexpected byte %#04x on the screen" % byte)

    def text(self):
        return "\n".join(self.rows)


class Terminal:
    def __init__(self, program):
        master, slave = os.openpty()
        # A terminal as a shell leaves it: canonical input with echo, CR typed
        # becomes LF, LF written becomes CR LF.
        attributes = termios.tcgetattr(slave)
        attributes[0] = (attributes[0] | termios.ICRNL) & ~(termios.INLCR | termios.IGNCR)
        attributes[1] |= termios.OPOST | termios.ONLCR
        attributes[3] |= termios.ICANON | termios.ECHO | termios.ISIG
        termios.tcsetattr(slave, termios.TCSANOW, attributes)
        self.process = subprocess.Popen([program], stdin=slave, stdout=slave, stderr=subprocess.PIPE,
                                        start_new_session=True)
        os.close(slave)
        self.master = master
        self.screen = Screen()
        self.closed = False

    def read_some(self, deadline):
        remaining = deadline - time.monotonic()
        if remaining <= 0:
            return False
        ready, _, _ = select.select([self.master], [], [], remaining)
        if not ready:
            return False
        try:
            data = os.read(self.master, 4096)
        except OSError:  # EIO: the program has gone and the terminal hung up
            data = b""
        if not data:
            self.closed = True
            return False
        self.screen.show(data)
        return True

    def wait_for_line(self, line):
        """Waits until `line` is the last complete row and the cursor stands
        at the start of the next one, where the answer will be typed."""
        deadline = time.monotonic() + WAIT_SECONDS
        while not (len(self.screen.rows) >= 2 and self.screen.rows[-2] == line and self.screen.rows[-1] == ""):
            if self.closed or not self.read_some(deadline):
                raise Failure("the prompt %r did not appear; the screen shows\n%s" % (line, self.screen.text()))

    def type(self, keys):
        os.write(self.master, keys)

    def finish(self):
        """Reads the rest of the screen and the exit status."""
        deadline = time.monotonic() + WAIT_SECONDS
        while not self.closed and self.read_some(deadline):
            pass
        try:
            status = self.process.wait(max(0.1, deadline - time.monotonic()))
        except subprocess.TimeoutExpired:
            self.kill()
            raise Failure("the program did not end; the screen shows\n" + self.screen.text())
        errors = self.process.stderr.read()
        os.close(self.master)
        if errors:
            raise Failure("wrote to standard error: %r" % errors[:200])
        if status < 0:
            raise Failure("ended by signal %d" % -status)
        return status

    def kill(self):
        if self.process.poll() is None:
            os.killpg(self.process.pid, signal.SIGKILL)
            self.process.wait()


def fixture_lines(fixtures, name):
    with open(os.path.join(fixtures, name + ".out"), "rb") as file:
        output = file.read().decode("ascii")
    if not output.endswith("\r\n"):
        raise Failure(name + ".out does not end with a line break")
    return output[:-2].split("\r\n")


WORKED_EXAMPLE_ANSWERS = [
    (" INPUT S11 MAG AND PHASE", "0.6 -120"),
    (" INPUT S12 MAG AND PHASE", "0.05 40"),
    (" INPUT S21 MAG AND PHASE", "4.0 100"),
    (" INPUT S22 MAG AND PHASE", "0.5 -30"),
    ("INPUT FREQ (IN MHz)", "500"),
    ("INPUT MAXIMUM ALLOWABLE VALUE FOR L (IN nH)", "300"),
    ("INPUT NOMINAL VALUE FOR TUNING CAPACITOR (IN pF)", "1"),
    ("INPUT LOAD RESISTANCE (IN Ohms)", "1000"),
    ("INPUT RE (IN Ohms)", "10"),
    ("INPUT C1 (IN pF)", "2"),
    ("  TRY ANOTHER C1 OR RE?  (YES=1,NO=2)", "2"),
    ("TRY ANOTHER RE, RL OR C1? (YES=1,NO=2)", "2"),
]


def play(program, answers, last_keys=None):
    """Types each answer after its prompt; returns the screen rows and the
    exit status."""
    terminal = Terminal(program)
    try:
        for prompt, answer in answers:
            terminal.wait_for_line(prompt)
            terminal.type(answer.encode() + ENTER)
        if last_keys is not None:
            prompt, keys = last_keys
            terminal.wait_for_line(prompt)
            terminal.type(keys)
        status = terminal.finish()
    finally:
        terminal.kill()
    return terminal.screen.rows, status


def expect_screen(rows, expected):
    # The terminal hangs up after the last line break, leaving an empty row.
    if rows != expected + [""]:
        shown = "\n".join("  %-3s %r" % ("" if i < len(rows) and rows[i] == want else "!=", want)
                          for i, want in enumerate(expected))
        raise Failure("the screen differs; expected\n%s\nshown\n%s" % (shown, "\n".join(map(repr, rows))))


def with_echo(lines, answers):
    """The program's lines with each typed answer on the row after its prompt."""
    screen = []
    pending = list(answers)
    for line in lines:
        screen.append(line)
        if pending and line == pending[0][0]:
            screen.extend(pending.pop(0)[1].split("\r"))  # one row per Enter
    if pending:
        raise Failure("prompt %r is not in the expected output" % pending[0][0])
    return screen


def session_worked_example(program, fixtures):
    rows, status = play(program, WORKED_EXAMPLE_ANSWERS)
    expect_screen(rows, with_echo(fixture_lines(fixtures, "worked_example"), WORKED_EXAMPLE_ANSWERS))
    if status != 0:
        raise Failure("exit status %d after a normal end" % status)


def session_answers_over_several_lines(program, fixtures):
    # A statement short of values waits on the next line without a prompt;
    # an empty line or a line of blanks only moves the cursor down.
    answers = list(WORKED_EXAMPLE_ANSWERS)
    answers[0] = (" INPUT S11 MAG AND PHASE", "0.6\r-120")
    answers[4] = ("INPUT FREQ (IN MHz)", "\r   \r500")
    answers[11] = ("TRY ANOTHER RE, RL OR C1? (YES=1,NO=2)", "\t2")
    rows, status = play(program, answers)
    expected = with_echo(fixture_lines(fixtures, "worked_example"), answers)
    expected[expected.index("\t2")] = "        2"  # the terminal shows a tab as blanks to the next stop
    expect_screen(rows, expected)
    if status != 0:
        raise Failure("exit status %d after a normal end" % status)


def session_bad_answer(program, fixtures):
    # The report follows the echoed answer after one empty row.
    answers = WORKED_EXAMPLE_ANSWERS[:1] + [(" INPUT S12 MAG AND PHASE", "0.05 4O")]
    rows, status = play(program, answers)
    lines = [" ENTER MAG(NON-DB) AND PHASE(DEG) OF CE S-PARAMS", " INPUT S11 MAG AND PHASE",
             " INPUT S12 MAG AND PHASE"]
    expected = with_echo(lines, answers) + ["", "? Error: Data format error in file USER",
                                            "  Error Code 1236, Status  000E"]
    expect_report(rows, expected, status)


def session_end_of_input(program, fixtures):
    # Ctrl-D on an empty line is the end of the input at a terminal.
    answers = WORKED_EXAMPLE_ANSWERS[:4]
    rows, status = play(program, answers, ("INPUT FREQ (IN MHz)", END_OF_FILE))
    lines = [" ENTER MAG(NON-DB) AND PHASE(DEG) OF CE S-PARAMS"] + [prompt for prompt, _ in answers]
    expected = with_echo(lines, answers) + ["INPUT FREQ (IN MHz)", "", "? Error: Operation error in file USER",
                                            "  Error Code 1298, Status  0003"]
    expect_report(rows, expected, status)


def expect_report(rows, expected, status):
    # The location line's numbers belong to the program; its form is fixed.
    location = re.compile(r"PC = [0-9A-F]{4}: [0-9A-F]{4}; SS = [0-9A-F]{4}, FP = [0-9A-F]{4}, SP = [0-9A-F]{4}")
    if len(rows) >= 2 and location.fullmatch(rows[-2]):
        rows = rows[:-2] + rows[-1:]
    expect_screen(rows, expected)
    if status != 1:
        raise Failure("exit status %d after an error report" % status)


SESSIONS = {name[len("session_"):]: function for name, function in globals().items()
            if name.startswith("session_")}


def main():
    if len(sys.argv) != 4 or sys.argv[3] not in SESSIONS:
        sys.stderr.write("usage: terminal_session.py RFSTAGE FIXTURES_DIR SESSION\nsessions: %s\n" %
                         " ".join(SESSIONS))
        return 2
    try:
        SESSIONS[sys.argv[3]](sys.argv[1], sys.argv[2])
    except Failure as failure:
        print("FAILED %s: %s" % (sys.argv[3], failure))
        return 1
    print("ok %s" % sys.argv[3])
    return 0


if __name__ == "__main__":
    sys.exit(main())
