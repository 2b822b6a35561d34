#!/usr/bin/env python3
"""rfstage as a process: odd standard inputs and outputs, line ends, Ctrl-Z,
over-long lines and endless streams.

usage: process_cases.py RFSTAGE FIXTURES_DIR CASE

Every case checks that the run ends with an exit status (never a signal),
writes nothing to standard error and ends within its time limit.
"""

import os
import re
import select
import signal
import subprocess
import sys
import tempfile
import threading
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tests", "support"))
from case_runner import Failure, Skipped, run_case  # noqa: E402

RFSTAGE = ""
FIXTURES = ""

HEADER = " ENTER MAG(NON-DB) AND PHASE(DEG) OF CE S-PARAMS\r\n"
FIRST_PROMPT = " INPUT S11 MAG AND PHASE\r\n"
STOP = b"Stop - Program terminated.\r\n"
LOCATION = rb"PC = [0-9A-F]{4}: [0-9A-F]{4}; SS = [0-9A-F]{4}, FP = [0-9A-F]{4}, SP = [0-9A-F]{4}\r\n"

DATA_FORMAT = ("Data format error in file USER", 1236, 14)
LINE_TOO_LONG = ("Data format error in file USER", 1273, 14)
END_OF_INPUT = ("Operation error in file USER", 1298, 3)
LIST_DIRECTED = ("List directed error in file USER", 1283, 17)

# Far below the 9.6 MB of text that the long-text case feeds.
MEMORY_GROWTH_LIMIT_KB = 2 * 1024


def fixture(name, extension):
    with open(os.path.join(FIXTURES, name + extension), "rb") as file:
        return file.read()


def visible(data):
    return data.decode("latin-1").replace("\r", "<CR>").replace("\n", "<LF>\n")


def report_pattern(fault):
    """The report after an input line: an empty line, then the report."""
    message, code, status = fault
    fixed = b"\r\n? Error: %s\r\n  Error Code%5d, Status  %04X\r\n" % (message.encode(), code, status)
    return re.escape(fixed) + LOCATION


def expect_output(output, expected):
    if output != expected:
        raise Failure("standard output differs\n--- expected\n%s\n--- actual\n%s" %
                      (visible(expected), visible(output)))


def expect_records_then_report(output, records, fault):
    pattern = re.escape(records.encode()) + report_pattern(fault)
    if not re.fullmatch(pattern, output):
        raise Failure("expected the records\n%s\nthen the report %r; got\n%s" %
                      (visible(records.encode()), fault, visible(output)))


class Run:
    """One rfstage process; wait() collects status, output and peak memory."""

    def __init__(self, stdin, stdout=subprocess.PIPE, preexec=None):
        self.process = subprocess.Popen([RFSTAGE], stdin=stdin, stdout=stdout, stderr=subprocess.PIPE,
                                        preexec_fn=preexec)
        self.output = b""
        self.errors = b""

    def wait(self, limit_seconds=20):
        readers = []
        for stream, name in ((self.process.stdout, "output"), (self.process.stderr, "errors")):
            if stream is None:
                continue
            thread = threading.Thread(target=self._drain, args=(stream, name), daemon=True)
            thread.start()
            readers.append(thread)
        deadline = time.monotonic() + limit_seconds
        while True:
            pid, wait_status, usage = os.wait4(self.process.pid, os.WNOHANG)
            if pid != 0:
                break
            if time.monotonic() > deadline:
                self.process.kill()
                os.wait4(self.process.pid, 0)
                raise Failure("no end within %d s" % limit_seconds)
            time.sleep(0.005)
        self.process.returncode = 0  # reaped above; keep Popen from waiting again
        for thread in readers:
            thread.join(5)
        if os.WIFSIGNALED(wait_status):
            raise Failure("ended by signal %d" % os.WTERMSIG(wait_status))
        self.status = os.WEXITSTATUS(wait_status)
        self.peak_kb = usage.ru_maxrss
        if self.errors:
            raise Failure("wrote to standard error: %r" % self.errors[:200])
        return self

    def _drain(self, stream, name):
        data = stream.read()
        setattr(self, name, data)


def expect_status(run, status):
    if run.status != status:
        raise Failure("exit status %d, expected %d\n%s" % (run.status, status, visible(run.output[-400:])))


def run_bytes(data, limit_seconds=20):
    """rfstage with standard input from a file holding `data`."""
    with tempfile.TemporaryFile() as file:
        file.write(data)
        file.seek(0)
        return Run(file).wait(limit_seconds)


def run_fed(feeder, limit_seconds=20):
    """rfstage with standard input from a pipe that `feeder(pipe)` writes."""
    run = Run(subprocess.PIPE)
    def feed():
        try:
            feeder(run.process.stdin)
        except BrokenPipeError:
            pass  # rfstage ended before the feed did: that is the point
        finally:
            try:
                run.process.stdin.close()
            except BrokenPipeError:
                pass
    thread = threading.Thread(target=feed, daemon=True)
    thread.start()
    run.wait(limit_seconds)
    return run


def run_from_command(command, limit_seconds=20):
    """rfstage at the end of a shell pipeline such as `yes |`."""
    source = subprocess.Popen(command, shell=True, stdout=subprocess.PIPE, start_new_session=True)
    try:
        run = Run(source.stdout)
        source.stdout.close()
        return run.wait(limit_seconds)
    finally:
        os.killpg(source.pid, signal.SIGKILL)
        source.wait()


def proc_field(pid, name, key):
    with open("/proc/%d/%s" % (pid, name)) as file:
        for line in file:
            if line.startswith(key):
                return int(line.split()[1])
    raise Failure("no %s in /proc/%d/%s" % (key, pid, name))


def wait_until_read(run, count, limit_seconds=20):
    """Waits until rfstage has read `count` bytes of its standard input."""
    deadline = time.monotonic() + limit_seconds
    while proc_field(run.process.pid, "io", "rchar:") < count:
        if run.process.poll() is not None or time.monotonic() > deadline:
            raise Failure("rfstage did not read its input")
        time.sleep(0.01)


WORKED_EXAMPLE = "0.6 -120\n0.05 40\n4.0 100\n0.5 -30\n500\n300\n1\n1000\n10\n2\n2\n2\n"


# --- the cases --------------------------------------------------------------

def case_stdin_dev_null():
    with open(os.devnull, "rb") as null:
        run = Run(null).wait()
    expect_status(run, 1)
    expect_records_then_report(run.output, HEADER + FIRST_PROMPT, END_OF_INPUT)


def case_stdin_closed():
    run = Run(None, preexec=lambda: os.close(0)).wait()
    expect_status(run, 1)
    expect_records_then_report(run.output, HEADER + FIRST_PROMPT, END_OF_INPUT)


def case_stdin_unreadable():
    # A directory opens but cannot be read: the input has ended.
    fd = os.open("/", os.O_RDONLY)
    try:
        run = Run(fd).wait()
    finally:
        os.close(fd)
    expect_status(run, 1)
    expect_records_then_report(run.output, HEADER + FIRST_PROMPT, END_OF_INPUT)


def case_stdout_dev_full():
    with open(os.devnull, "rb") as null, open("/dev/full", "wb") as full:
        run = Run(null, stdout=full).wait()
    expect_status(run, 1)
    with tempfile.TemporaryFile() as answers, open("/dev/full", "wb") as full:
        answers.write(WORKED_EXAMPLE.encode())
        answers.seek(0)
        run = Run(answers, stdout=full).wait()
    expect_status(run, 1)


def case_stdout_closed():
    with tempfile.TemporaryFile() as answers:
        answers.write(WORKED_EXAMPLE.encode())
        answers.seek(0)
        run = Run(answers, stdout=None, preexec=lambda: os.close(1)).wait()
    expect_status(run, 1)


def case_stdout_pipe_closed_at_start():
    # The reader is gone before the first record; the default action of
    # SIGPIPE is restored in the child, so only ignoring it keeps rfstage alive.
    read_end, write_end = os.pipe()
    os.close(read_end)
    with tempfile.TemporaryFile() as answers:
        answers.write(WORKED_EXAMPLE.encode())
        answers.seek(0)
        run = Run(answers, stdout=write_end)
        os.close(write_end)
        run.wait()
    expect_status(run, 1)


def case_stdout_pipe_closed_mid_session():
    # The reader leaves while rfstage waits for an answer; the next record
    # finds the pipe closed.
    read_end, write_end = os.pipe()
    run = Run(subprocess.PIPE, stdout=write_end)
    os.close(write_end)
    seen = b""
    deadline = time.monotonic() + 10
    while FIRST_PROMPT.encode() not in seen:
        if time.monotonic() > deadline or not select.select([read_end], [], [], 1)[0]:
            if time.monotonic() > deadline:
                run.process.kill()
                raise Failure("no first prompt")
            continue
        seen += os.read(read_end, 4096)
    os.close(read_end)
    run.process.stdin.write(b"0.6 -120\n")
    run.process.stdin.close()
    run.wait()
    expect_status(run, 1)


def case_yes_answers():
    # "y" is no number: the first read ends the run.
    run = run_from_command("yes")
    expect_status(run, 1)
    expect_records_then_report(run.output, HEADER + FIRST_PROMPT, DATA_FORMAT)


def case_endless_answers_until_the_reader_leaves():
    # "1" to every prompt repeats the overall report for ever; each answer is
    # read and answered, and the run ends when nobody reads any more.
    source = subprocess.Popen(["yes", "1"], stdout=subprocess.PIPE, start_new_session=True)
    read_end, write_end = os.pipe()
    try:
        run = Run(source.stdout, stdout=write_end)
        source.stdout.close()
        os.close(write_end)
        seen = 0
        deadline = time.monotonic() + 10
        while seen < 200000:
            if time.monotonic() > deadline:
                run.process.kill()
                raise Failure("only %d bytes of output" % seen)
            if select.select([read_end], [], [], 1)[0]:
                seen += len(os.read(read_end, 65536))
        os.close(read_end)
        run.wait()
    finally:
        os.killpg(source.pid, signal.SIGKILL)
        source.wait()
    expect_status(run, 1)


def case_endless_stream_without_line_end():
    run = run_from_command("yes | tr -d '\\n'", limit_seconds=10)
    expect_status(run, 1)
    expect_records_then_report(run.output, HEADER + FIRST_PROMPT, LINE_TOO_LONG)


def case_megabyte_line():
    megabyte = b"1" * (1 << 20) + b"\n"
    for answers_before in ("", "0.6 -120\n"):
        run = run_bytes(answers_before.encode() + megabyte)
        expect_status(run, 1)
        if not re.search(report_pattern(LINE_TOO_LONG) + rb"\Z", run.output):
            raise Failure("no line-length report:\n" + visible(run.output))
    # Through a pipe: rfstage gives up on the line long before its end, so
    # most of the megabyte is never even taken from the pipe.
    written = [0]
    def feed(pipe):
        for start in range(0, len(megabyte), 4096):
            pipe.write(megabyte[start:start + 4096])
            pipe.flush()
            written[0] += 4096
    run = run_fed(feed)
    expect_status(run, 1)
    if written[0] >= len(megabyte) // 2:
        raise Failure("rfstage took %d bytes of a line it cannot use" % written[0])


def case_quoted_text_over_many_lines():
    # A text between apostrophes runs on over every line until it closes;
    # only its length is kept, so memory does not grow with the text.
    line = b"a line of a text that goes on and on, 48 bytes\n"
    lines_per_chunk = 1000
    chunk = line * lines_per_chunk
    chunks = 200  # 200000 lines, 9.6 MB
    run = Run(subprocess.PIPE)
    pipe = run.process.stdin
    pipe.write(b"'" + chunk)
    pipe.flush()
    wait_until_read(run, 1 + len(chunk))
    peak_at_start = proc_field(run.process.pid, "status", "VmHWM:")
    for _ in range(chunks - 1):
        pipe.write(chunk)
    pipe.flush()
    wait_until_read(run, 1 + chunks * len(chunk))
    growth = proc_field(run.process.pid, "status", "VmHWM:") - peak_at_start
    pipe.write(b"' 5\n")
    pipe.close()
    run.wait()
    expect_status(run, 1)
    expect_records_then_report(run.output, HEADER + FIRST_PROMPT, LIST_DIRECTED)
    # AddressSanitizer's own bookkeeping grows the resident set by a few
    # megabytes at random; the bound is checked where the allocator is rfstage's.
    with open(RFSTAGE, "rb") as binary:
        sanitized = b"__asan_init" in binary.read()
    if growth > MEMORY_GROWTH_LIMIT_KB and not sanitized:
        raise Failure("peak resident set grew by %d kB over %d lines" % (growth, chunks * lines_per_chunk))


def case_crlf_and_lf_give_the_same_output():
    for name in ("worked_example", "repeat_tuning_prompts", "repeat_element_prompts", "free_form_answers",
                 "fault_kfactor_after_re_line", "end_of_input_inside_statement"):
        lf = fixture(name, ".in")
        if b"\r" in lf:
            raise Failure(name + ".in is expected to have LF line ends")
        expected = fixture(name, ".out")
        for data in (lf, lf.replace(b"\n", b"\r\n")):
            expect_output(run_bytes(data).output, expected)


def case_no_final_line_end():
    expected = fixture("worked_example", ".out")
    lf = fixture("worked_example", ".in")
    for data in (lf.rstrip(b"\n"), lf.replace(b"\n", b"\r\n").rstrip(b"\r\n")):
        run = run_bytes(data)
        expect_status(run, 0)
        expect_output(run.output, expected)


def case_ctrl_z_mid_line():
    expected = fixture("worked_example", ".out")
    # Ctrl-Z after the last answer: the answer counts, what follows is unread.
    run = run_bytes(WORKED_EXAMPLE[:-1].encode() + b"\x1a1\n1\n")
    expect_status(run, 0)
    expect_output(run.output, expected)
    # Ctrl-Z after the answer for RE: C1 is asked and meets the end of the input.
    answers = WORKED_EXAMPLE.split("\n")
    run = run_bytes(("\n".join(answers[:8]) + "\n10\x1a2\n2\n2\n2\n").encode())
    expect_status(run, 1)
    records = expected.decode().split("INPUT C1 (IN pF)\r\n")[0] + "INPUT C1 (IN pF)\r\n"
    expect_records_then_report(run.output, records, END_OF_INPUT)


def case_input_in_small_pieces():
    # Answers that arrive a byte at a time, CR and LF in separate reads, read
    # as the same lines.
    expected = fixture("worked_example", ".out")
    for data in (WORKED_EXAMPLE.encode(), WORKED_EXAMPLE.replace("\n", "\r\n").encode()):
        def feed(pipe, data=data):
            for byte in data:
                pipe.write(bytes([byte]))
                pipe.flush()
                time.sleep(0.0005)
        run = run_fed(feed)
        expect_status(run, 0)
        expect_output(run.output, expected)


def case_non_blocking_stdin():
    # Standard input left non-blocking by whoever started rfstage: an empty
    # pipe means "wait", not the end of the input.
    expected = fixture("worked_example", ".out")
    read_end, write_end = os.pipe()
    os.set_blocking(read_end, False)
    run = Run(read_end)
    os.close(read_end)
    def feed():
        time.sleep(0.3)
        os.write(write_end, WORKED_EXAMPLE.encode())
        os.close(write_end)
    thread = threading.Thread(target=feed, daemon=True)
    thread.start()
    run.wait()
    thread.join(5)
    expect_status(run, 0)
    expect_output(run.output, expected)


def default_signals():
    """Python ignores SIGXFSZ and SIGPIPE, and an ignored signal stays ignored
    across exec (a shell cannot even reset it): give the child the defaults a
    program started from a login shell gets."""
    for number in (signal.SIGXFSZ, signal.SIGPIPE):
        signal.signal(number, signal.SIG_DFL)


def run_under_limit(limit, input_path, output_path, limit_seconds=20):
    """rfstage started by `sh -c 'ulimit LIMIT; exec rfstage <in >out'`;
    returns (exit status, standard error). A signal is a Failure."""
    script = 'ulimit %s || exit 125; exec "$0" <"$1" >"$2"' % limit
    try:
        done = subprocess.run(["/bin/sh", "-c", script, RFSTAGE, input_path, output_path],
                              stderr=subprocess.PIPE, preexec_fn=default_signals, timeout=limit_seconds)
    except subprocess.TimeoutExpired:
        raise Failure("no end within %d s under ulimit %s" % (limit_seconds, limit))
    if done.returncode == 125:
        raise Skipped("the shell cannot set ulimit %s" % limit)
    if done.returncode < 0:
        raise Failure("ended by signal %d under ulimit %s" % (-done.returncode, limit))
    return done.returncode, done.stderr


def case_stdout_beyond_file_size_limit():
    # dash counts the limit in blocks of 512 bytes; the worked example writes
    # more than that. Past the limit a write fails (EFBIG) and rfstage stops
    # with status 1, having written the bytes that fit.
    expected = fixture("worked_example", ".out")
    with tempfile.TemporaryDirectory() as scratch:
        output_path = os.path.join(scratch, "out")
        status, errors = run_under_limit("-f 1", os.path.join(FIXTURES, "worked_example.in"), output_path)
        with open(output_path, "rb") as file:
            output = file.read()
    if status != 1 or errors:
        raise Failure("exit status %d, standard error %r; expected status 1 and nothing on it" % (status, errors))
    if len(output) >= len(expected) or not expected.startswith(output):
        raise Failure("the output is not a prefix of the worked example:\n%s" % visible(output))


OUT_OF_MEMORY = b"rfstage: not enough memory to run\n"


PAGE_KB = 4  # an address-space limit counts whole pages


def sanitized():
    with open(RFSTAGE, "rb") as binary:
        content = binary.read()
    return b"__asan_init" in content or b"__tsan_init" in content


def status_under_address_limit(kilobytes, arguments, input_path, output_path):
    """rfstage ARGUMENTS <input >output under ulimit -v KILOBYTES, started
    from a shell; returns (exit status or minus the signal, standard error)."""
    script = 'ulimit -v %d || exit 125; exec "$0" "$@" <"$INPUT" >"$OUTPUT"' % kilobytes
    environment = dict(os.environ, INPUT=input_path, OUTPUT=output_path)
    try:
        done = subprocess.run(["/bin/sh", "-c", script, RFSTAGE] + arguments, env=environment,
                              stderr=subprocess.PIPE, preexec_fn=default_signals, timeout=20)
    except subprocess.TimeoutExpired:
        raise Failure("no end within 20 s under ulimit -v %d" % kilobytes)
    if done.returncode == 125:
        raise Skipped("the shell cannot set ulimit -v")
    return done.returncode, done.stderr


def sweep_address_limits(arguments, input_path, output_path, judge, fine_kb, coarse_kb=0, coarse_step_kb=0,
                         clear=lambda: None):
    """Finds the smallest address-space limit at which rfstage's own code runs
    (the dynamic loader fails below it), then runs rfstage at every page of
    limit from just below it up FINE_KB more, and in COARSE_STEP_KB steps up
    to COARSE_KB beyond that, or until four of those complete in a row. JUDGE(kilobytes, status, errors) names the
    ending or raises Failure; a signal always fails. CLEAR() runs before each
    run. Returns the endings seen."""

    def status(kilobytes):
        clear()
        return status_under_address_limit(kilobytes, arguments, input_path, output_path)

    # With far too little room the loader itself dies by a signal, before any
    # code of rfstage runs; above that it fails cleanly with status 127 (so
    # does the C library's start-up). The search starts where it does.
    low = 1024
    while True:
        code, _ = status(low)
        if code == 127:
            break
        if code >= 0 or low > 64 * 1024:
            raise Skipped("no limit up to %d KB where the loader fails cleanly (status %d)" % (low, code))
        low += 256
    high = 256 * 1024
    code, errors = status(high)
    if code != 0:
        raise Failure("under ulimit -v %d: status %d, %r" % (high, code, errors[:200]))
    while high - low > PAGE_KB:
        middle = (low + high) // 2
        code, errors = status(middle)
        if code < 0:
            raise Failure("ended by signal %d under ulimit -v %d" % (-code, middle))
        if code == 127:
            low = middle
        else:
            high = middle
    fine = list(range(low - 16 * PAGE_KB, high + fine_kb, PAGE_KB))
    coarse = list(range(high + fine_kb, high + fine_kb + coarse_kb, coarse_step_kb)) if coarse_step_kb else []
    endings = set()
    completions = 0
    for kilobytes in fine + coarse:
        code, errors = status(kilobytes)
        if code < 0:
            raise Failure("ended by signal %d under ulimit -v %d (rfstage's code runs from %d KB); "
                          "standard error %r" % (-code, kilobytes, high, errors[:200]))
        ending = "not loaded" if code == 127 else judge(kilobytes, code, errors)
        endings.add(ending)
        # The coarse steps end once the run completes at a few in a row.
        completions = completions + 1 if ending == "completed" and kilobytes in coarse else 0
        if completions == 4:
            break
    return endings


def case_little_address_space():
    """From the smallest address-space limit at which rfstage's code runs at
    all upwards, in steps of one page, every run of the console program ends
    with the whole session or with status 1 and a one-line message, never by
    a signal."""
    if sanitized():
        raise Skipped("a sanitizer needs far more address space than any limit tested here")
    expected = fixture("worked_example", ".out")
    input_path = os.path.join(FIXTURES, "worked_example.in")
    with tempfile.TemporaryDirectory() as scratch:
        output_path = os.path.join(scratch, "out")

        def judge(kilobytes, code, errors):
            with open(output_path, "rb") as file:
                output = file.read()
            if code == 0 and output == expected and not errors:
                return "whole session"
            if code == 1 and output == b"" and errors == OUT_OF_MEMORY:
                return "out of memory"
            raise Failure("under ulimit -v %d: exit status %d, standard error %r, output\n%s" %
                          (kilobytes, code, errors[:200], visible(output[-400:])))

        endings = sweep_address_limits([], input_path, output_path, judge, fine_kb=1024)
    if "whole session" not in endings:
        raise Failure("no limit up to 1024 KB above loading ran the whole session")
    if "out of memory" not in endings:
        raise Skipped("every limit at which rfstage loads also runs the whole session")


def case_design_little_address_space():
    """The same sweep for `rfstage design` on the example device: one page
    at a time through its start-up (options, the device file, the results
    file), then in larger steps through the run until it completes. Every
    run ends with the complete results, or with status 1 or 4, a message and
    no file left; never by a signal."""
    if sanitized():
        raise Skipped("a sanitizer needs far more address space than any limit tested here")
    device = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "examples", "bjt-hybrid-pi.s2p")
    with tempfile.TemporaryDirectory() as scratch:
        results_dir = os.path.join(scratch, "results")
        os.mkdir(results_dir)
        results = os.path.join(results_dir, "points.csv")
        arguments = ["design", device, "--lmax", "500", "--rl", "1000", "--re", "10", "--c1", "2", "-j", "2", "-q", "-o",
                     results]
        standard_output = os.path.join(scratch, "stdout")

        def judge(kilobytes, code, errors):
            left = sorted(os.listdir(results_dir))
            with open(standard_output, "rb") as file:
                printed = file.read()
            if code == 0:
                with open(results) as file:
                    lines = file.read().splitlines()
                if len(lines) != 201 or left != ["points.csv"] or printed or errors:
                    raise Failure("under ulimit -v %d: status 0 with %d lines, files %r, printed %r %r"
                                  % (kilobytes, len(lines), left, printed[:100], errors[:200]))
                return "completed"
            if code in (1, 4) and errors.startswith(b"rfstage") and errors.count(b"\n") == 1:
                if left or printed:
                    raise Failure("under ulimit -v %d: status %d left %r, printed %r" % (kilobytes, code, left, printed))
                return "out of memory (%d)" % code
            raise Failure("under ulimit -v %d: exit status %d, standard error %r" % (kilobytes, code, errors[:300]))

        def clear():
            for name in os.listdir(results_dir):
                os.remove(os.path.join(results_dir, name))

        endings = sweep_address_limits(arguments, "/dev/null", standard_output, judge, fine_kb=1024,
                                       coarse_kb=32 * 1024, coarse_step_kb=128, clear=clear)
    if "completed" not in endings:
        raise Failure("no limit up to 33 MB above loading completed the run")


def configure(rfstage, fixtures):
    global RFSTAGE, FIXTURES
    RFSTAGE, FIXTURES = rfstage, fixtures
    # Python ignores SIGPIPE; the children get the default back, but this
    # script must not die when rfstage leaves a feeding pipe early.
    signal.signal(signal.SIGPIPE, signal.SIG_IGN)


if __name__ == "__main__":
    sys.exit(run_case(globals(), configure))
