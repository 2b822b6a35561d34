#!/usr/bin/python3
"""rfstage design reading its DEVICE as a stream: devices, FIFOs and pipes
as DEVICE, the first error without reading on, memory bounded whatever the
input's size.

usage: device_stream_cases.py RFSTAGE SOURCE_DIR CASE
"""

import os
import resource
import shutil
import subprocess
import sys
import tempfile
import threading
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tests", "support"))
from case_runner import Failure, Skipped, check, run_case, with_example_device  # noqa: E402

RFSTAGE = ""
DEVICE = ""
DESIGN = ["--lmax", "500", "--rl", "1000", "--re", "10", "--c1", "2", "-q"]
# 64 MB: several times what a run on one thread needs, far less than any
# stream below.
ADDRESS_SPACE = 64 << 20


def sanitized():
    with open(RFSTAGE, "rb") as binary:
        content = binary.read()
    return b"__asan_init" in content or b"__tsan_init" in content


def start(device, args=(), stdin=subprocess.DEVNULL, address_space=None, pass_fds=()):
    def limit():
        if address_space:
            resource.setrlimit(resource.RLIMIT_AS, (address_space, address_space))

    return subprocess.Popen([RFSTAGE, "design", device] + DESIGN + list(args), stdin=stdin, stdout=subprocess.PIPE,
                            stderr=subprocess.PIPE, preexec_fn=limit, pass_fds=pass_fds)


def finish(process, seconds=30):
    """Status, stdout, stderr and peak resident kilobytes of a process
    started by start(); a Failure if it takes longer than `seconds`."""
    out, err = [], []
    readers = [threading.Thread(target=lambda: out.append(process.stdout.read())),
               threading.Thread(target=lambda: err.append(process.stderr.read()))]
    for reader in readers:
        reader.start()
    deadline = time.monotonic() + seconds
    while True:
        pid, status, usage = os.wait4(process.pid, os.WNOHANG)
        if pid:
            break
        if time.monotonic() > deadline:
            process.kill()
            os.wait4(process.pid, 0)
            raise Failure("still reading after %d s" % seconds)
        time.sleep(0.01)
    process.returncode = os.waitstatus_to_exitcode(status)
    for reader in readers:
        reader.join()
    return process.returncode, out[0].decode(), err[0].decode(), usage.ru_maxrss


def feed(sink, blocks, block):
    """Writes `block` `blocks` times into `sink` (a pipe) in the background
    until the reader leaves; the bytes written are in the returned list."""
    written = [0]

    def write():
        try:
            for _ in range(blocks):
                sink.write(block)
                written[0] += len(block)
            sink.close()
        except (BrokenPipeError, OSError):
            pass

    thread = threading.Thread(target=write, daemon=True)
    thread.start()
    return thread, written


def reference_output():
    status, out, err, _ = finish(start(DEVICE, ["-j", "4"]))
    check(status == 0 and out, "the example device: status %d %r" % (status, err))
    return out


def case_device_without_line_ends():
    """/dev/zero: refused at its first line at once, not read on."""
    status, out, err, peak = finish(start("/dev/zero"), seconds=10)
    check(status == 1, "status %d: %r" % (status, err))
    check(err.startswith("rfstage design: /dev/zero:1: "), "message: %r" % err)
    check(peak < 100000, "peak resident set %d kB" % peak)


def case_nul_bytes_on_standard_input():
    """3 GB of NUL bytes on standard input: refused at line 1 after a
    megabyte or two."""
    process = start("-", stdin=subprocess.PIPE)
    writer, written = feed(process.stdin, 3 * 1024, b"\0" * (1 << 20))
    status, out, err, peak = finish(process, seconds=20)
    writer.join(10)
    check(status == 1, "status %d: %r" % (status, err))
    check(err.startswith("rfstage design: <stdin>:1: "), "message: %r" % err)
    check(written[0] < (64 << 20), "%d bytes were read" % written[0])
    check(peak < 100000, "peak resident set %d kB" % peak)


def case_first_error_on_a_pipe_left_open():
    """A pipe whose writer keeps it open: the first error ends the run,
    as `-` and as /dev/stdin, on one thread and on several."""
    with open(DEVICE) as file:
        head = "".join(file.readlines()[:40])
    for text, line in (("garbage\n", 1), (head + "1e9 1 0 x\n", 41)):
        for device in ("-", "/dev/stdin"):
            for threads in ("1", "4"):
                process = start(device, ["-j", threads], stdin=subprocess.PIPE)
                process.stdin.write(text.encode())
                process.stdin.flush()
                try:
                    status, out, err, _ = finish(process, seconds=10)
                finally:
                    process.stdin.close()
                shown = "<stdin>" if device == "-" else device
                check(status == 1, "%s -j %s: status %d: %r" % (device, threads, status, err))
                check(err.startswith("rfstage design: %s:%d: " % (shown, line)), "%s: message %r" % (device, err))


def case_fifo_and_pipes_as_device():
    """A FIFO, /dev/stdin on a pipe and /dev/fd/N of a pipe (what <(cat f)
    gives) are read as `-` is: the same results as the file."""
    expected = reference_output()
    with open(DEVICE, "rb") as file:
        content = file.read()
    with tempfile.TemporaryDirectory() as directory:
        fifo = os.path.join(directory, "device.s2p")
        os.mkfifo(fifo)

        def fill_fifo():
            try:
                with open(fifo, "wb") as sink:
                    sink.write(content)
            except BrokenPipeError:
                pass  # the reader left: its status tells

        filler = threading.Thread(target=fill_fifo)
        filler.start()
        status, out, err, _ = finish(start(fifo, ["-j", "4"]))
        filler.join()
        check(status == 0 and out == expected, "FIFO: status %d: %r" % (status, err))

    process = start("/dev/stdin", ["-j", "4"], stdin=subprocess.PIPE)
    writer, _ = feed(process.stdin, 1, content)
    status, out, err, _ = finish(process)
    check(status == 0 and out == expected, "/dev/stdin on a pipe: status %d: %r" % (status, err))

    read_end, write_end = os.pipe()
    process = start("/dev/fd/%d" % read_end, ["-j", "4"], pass_fds=(read_end,))
    os.close(read_end)
    with os.fdopen(write_end, "wb") as sink:
        writer, _ = feed(sink, 1, content)
        status, out, err, _ = finish(process)
        writer.join()
    check(status == 0 and out == expected, "/dev/fd/N of a pipe: status %d: %r" % (status, err))


def start_with_input(text):
    process = start("-", stdin=subprocess.PIPE)
    feed(process.stdin, 1, text.encode())
    return process


def case_memory_bounded_on_a_long_stream():
    """300 MB on a pipe under a 64 MB address space: comments after the data
    are read through (the results as for the data alone); records without
    end, which need more room than the limit, end with status 4 and a
    message."""
    if sanitized():
        raise Skipped("a sanitizer needs far more address space than the limit tested here")
    data = "# MHZ S MA R 50\n" + "".join("%d 0.6 -120 4.0 100 0.05 40 0.5 -30\n" % (100 * i) for i in range(1, 6))
    status, expected, err, _ = finish(start_with_input(data))
    check(status == 0, "the data alone: status %d: %r" % (status, err))

    comments = ("! " + "x" * 60 + "\n").encode() * 16384  # 1 MB
    process = start("-", ["-j", "1"], stdin=subprocess.PIPE, address_space=ADDRESS_SPACE)
    process.stdin.write(data.encode())
    writer, written = feed(process.stdin, 300, comments)
    status, out, err, peak = finish(process)
    writer.join()
    check(status == 0 and out == expected, "comments after the data: status %d: %r" % (status, err))
    check(written[0] == 300 * len(comments), "not all of the stream was read")
    check(peak < 30000, "peak resident set %d kB for 300 MB of comments" % peak)

    process = start("-", ["-j", "1"], stdin=subprocess.PIPE, address_space=ADDRESS_SPACE)

    def write_records():
        try:
            process.stdin.write(b"# HZ S MA R 50\n")
            for block in range(300):  # about a megabyte each
                first = block * 25000 + 1
                process.stdin.write("".join("%d 0.6 -120 4.0 100 0.05 40 0.5 -30\n" % f
                                            for f in range(first, first + 25000)).encode())
            process.stdin.close()
        except (BrokenPipeError, OSError):
            pass

    writer = threading.Thread(target=write_records, daemon=True)
    writer.start()
    status, out, err, _ = finish(process, seconds=60)
    writer.join(10)
    check(status == 4 and "not enough memory" in err, "records without end: status %d: %r" % (status, err))


def case_large_file_on_threads():
    """A file of several read-ahead windows gives the same results on one
    thread and on several, read by place and from a FIFO (also under
    ThreadSanitizer)."""
    lines = ["! large device", "# MHZ S RI R 50"]
    for i in range(1, 90001):
        lines.append("%.4f 0.%04d -0.31 2.5 1.%03d 0.04 0.0%03d 0.4 -0.%04d" % (i * 0.05, i % 9973, i % 997, i % 991,
                                                                               i % 9967))
    content = ("\n".join(lines) + "\n").encode()
    frequencies = ["--freq", "10,1000.025,4499.95"]
    with tempfile.TemporaryDirectory() as directory:
        path = os.path.join(directory, "large.s2p")
        with open(path, "wb") as file:
            file.write(content)
        status, expected, err, _ = finish(start(path, frequencies + ["-j", "1"]), seconds=100)
        check(status == 0 and expected.count("\n") == 4, "one thread: status %d: %r" % (status, err))
        for threads in ("2", "8"):
            status, out, err, _ = finish(start(path, frequencies + ["-j", threads]), seconds=100)
            check(status == 0 and out == expected, "%s threads: status %d: %r" % (threads, status, err))
        fifo = os.path.join(directory, "large.fifo")
        os.mkfifo(fifo)
        process = start(fifo, frequencies + ["-j", "2"])
        with open(fifo, "wb") as sink:
            writer, _ = feed(sink, 1, content)
            status, out, err, _ = finish(process, seconds=100)
            writer.join()
        check(status == 0 and out == expected, "a FIFO on 2 threads: status %d: %r" % (status, err))


def case_one_port_file_under_a_two_port_name():
    """scikit-rf's short.s1p copied to a .s2p name is refused, naming the
    likely cause."""
    short = "/usr/lib/python3/dist-packages/skrf/data/short.s1p"
    if not os.path.exists(short):
        raise Skipped("no scikit-rf data (python3-scikit-rf)")
    with tempfile.TemporaryDirectory() as directory:
        copy = os.path.join(directory, "short.s2p")
        shutil.copy(short, copy)
        status, out, err, _ = finish(start(copy))
    check(status == 1, "status %d: %r" % (status, err))
    check("one-port data under a two-port name" in err and "short.s2p:4:" in err, "message: %r" % err)


if __name__ == "__main__":
    sys.exit(run_case(globals(), with_example_device(globals())))
