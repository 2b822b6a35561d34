"""tools/prerequisites.sh with stand-ins for dpkg-query, id and apt-get at
the front of PATH, so that no package of this machine is looked up or
installed: which packages each command checks, what a user is told, and
what is installed as root."""

import os
import subprocess
import sys
import tempfile

SCRIPT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tools", "prerequisites.sh")
LIST = os.path.join(os.path.dirname(SCRIPT), "prerequisites.txt")
README = os.path.join(os.path.dirname(SCRIPT), "..", "README.md")

# Each stand-in writes its arguments to a log; dpkg-query calls a package
# installed unless it is named in ABSENT.
STAND_INS = {
    "dpkg-query": """#!/bin/sh
echo "dpkg-query $*" >>"$LOG"
for package; do :; done
case " $ABSENT " in *" $package "*) exit 1 ;; esac
printf installed
""",
    "id": """#!/bin/sh
echo "$USER_ID"
""",
    "apt-get": """#!/bin/sh
echo "apt-get $*" >>"$LOG"
exit "${APT_STATUS:-0}"
""",
}


def listed(stages):
    packages = []
    with open(LIST) as file:
        for line in file:
            words = line.split()
            if words and not words[0].startswith("#") and words[1] in stages:
                packages.append(words[0])
    return packages


def run(stage, absent, user_id, apt_status=0):
    with tempfile.TemporaryDirectory() as directory:
        for name, text in STAND_INS.items():
            path = os.path.join(directory, name)
            with open(path, "w") as file:
                file.write(text)
            os.chmod(path, 0o755)
        log = os.path.join(directory, "log")
        open(log, "w").close()
        environment = dict(os.environ, PATH=directory + ":/usr/bin:/bin", LOG=log, ABSENT=" ".join(absent),
                           USER_ID=str(user_id), APT_STATUS=str(apt_status))
        done = subprocess.run(["/bin/sh", SCRIPT, stage], env=environment, stdout=subprocess.PIPE,
                              stderr=subprocess.PIPE, text=True, timeout=60)
        with open(log) as file:
            calls = file.read().splitlines()
    return done.returncode, done.stdout, done.stderr, calls


def main():
    failures = []

    def check(condition, message):
        if not condition:
            failures.append(message)

    run_packages, test_packages, ci_packages = listed({"run"}), listed({"test"}), listed({"ci"})
    check("libcli11-dev" in run_packages, "the console program cannot be built without CLI11")
    check(set(run_packages) >= {"g++", "cmake", "make"}, "the build tools are not in the run list")
    for package in ["libgtest-dev", "pybind11-dev", "python3-pandas", "python3-pytest", "python3-numpy"]:
        check(package in test_packages, "%s is not in the test list" % package)

    # The README's install command is the list of `make run` and `make test`.
    with open(README) as file:
        readme = file.read()
    start = readme.index("sudo apt-get install ")
    command = readme[start:readme.index("```", start)].replace("\\\n", " ").split()[3:]
    check(command == run_packages + test_packages, "the README installs %r, the list holds %r"
          % (command, run_packages + test_packages))

    # Each command checks its own packages and those of the commands before it.
    for stage, expected in [("run", run_packages), ("test", run_packages + test_packages),
                            ("ci", run_packages + test_packages + ci_packages)]:
        status, out, err, calls = run(stage, absent=[], user_id=1000)
        asked = [call.split()[-1] for call in calls if call.startswith("dpkg-query")]
        check(status == 0 and out == "" and err == "", "%s with nothing missing: status %d, %r %r"
              % (stage, status, out, err))
        check(asked == expected, "%s checked %r, not %r" % (stage, asked, expected))

    # A missing package as another user: the one command to run, status 1,
    # nothing installed. A package of a later command is not asked for.
    status, out, err, calls = run("run", absent=["libcli11-dev", "chromium"], user_id=1000)
    check(status == 1, "missing package as a user: status %d" % status)
    check("sudo apt-get install libcli11-dev\n" in err and "chromium" not in err,
          "missing package as a user: %r" % err)
    check(out == "", "messages on standard output: %r" % out)
    check(not [call for call in calls if call.startswith("apt-get")], "apt-get ran for a user: %r" % calls)

    # As root: named, then installed with apt-get, all on standard error.
    status, out, err, calls = run("test", absent=["libcli11-dev", "chromium"], user_id=0)
    check(status == 0, "install as root: status %d, %r" % (status, err))
    check("installing" in err and "libcli11-dev chromium" in err, "install as root not named: %r" % err)
    check(out == "", "messages on standard output: %r" % out)
    installs = [call for call in calls if call.startswith("apt-get install")]
    check(len(installs) == 1 and installs[0].split()[-2:] == ["libcli11-dev", "chromium"],
          "apt-get calls: %r" % calls)

    # A failed install fails the command that needed it.
    status, _, _, _ = run("test", absent=["chromium"], user_id=0, apt_status=100)
    check(status != 0, "a failed apt-get still gave status 0")

    status, _, err, _ = run("all", absent=[], user_id=0)
    check(status == 2 and "usage" in err, "unknown stage: status %d, %r" % (status, err))

    for failure in failures:
        print("FAILED: " + failure)
    if failures:
        return 1
    print("passed")
    return 0


if __name__ == "__main__":
    sys.exit(main())
