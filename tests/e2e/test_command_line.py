#!/usr/bin/python3
"""--help and --version on a machine with no display: they answer on standard
output with status 0, leave no lock and no settings file behind; an unknown
option gets a short error and status 2; Qt's own options still reach Qt.

Arguments: the program, the project's version."""

import os
import resource
import shutil
import subprocess
import sys
import tempfile

from desktop import Failure, check

USAGE = "Usage: vestrel "


def no_core_file():
    resource.setrlimit(resource.RLIMIT_CORE, (0, 0))


def test(exe, version, scratch):
    folder = os.path.join(scratch, "app")
    runtime = os.path.join(scratch, "runtime")
    os.makedirs(folder)
    os.makedirs(runtime, mode=0o700)
    program = os.path.join(folder, "vestrel")
    shutil.copy2(exe, program)
    # No DISPLAY and no WAYLAND_DISPLAY: a window could not open.
    env = {"PATH": os.environ.get("PATH", "/usr/bin:/bin"), "LANG": "C.UTF-8",
           "HOME": scratch, "XDG_RUNTIME_DIR": runtime}

    def answer(*arguments):
        done = subprocess.run([program, *arguments], env=env, cwd=folder, capture_output=True,
                              text=True, timeout=60, stdin=subprocess.DEVNULL,
                              preexec_fn=no_core_file)
        return done.returncode, done.stdout, done.stderr

    settings = f"Settings: {folder}/vestrel.INI\n"
    unknown = "vestrel: unknown option '--bogus'\nTry 'vestrel --help' for more information.\n"
    cases = [
        (["--help"], 0, lambda out: out.startswith(USAGE) and settings in out, ""),
        (["-h"], 0, lambda out: out.startswith(USAGE) and settings in out, ""),
        (["--version"], 0, lambda out: out == f"vestrel {version}\n", ""),
        (["-v"], 0, lambda out: out == f"vestrel {version}\n", ""),
        (["--bogus"], 2, lambda out: out == "", unknown),
    ]
    for arguments, status, output_ok, error in cases:
        got = answer(*arguments)
        check(got[0] == status, f"{arguments}: status {got[0]}, not {status}; {got[2]!r}")
        check(output_ok(got[1]), f"{arguments}: printed {got[1]!r}")
        check(got[2] == error, f"{arguments}: said {got[2]!r} on standard error")
        left = os.listdir(runtime)
        check(left == [], f"{arguments}: left {left} in the runtime folder")
        check(os.listdir(folder) == ["vestrel"], f"{arguments}: wrote {os.listdir(folder)}")

    # A platform that does not exist: Qt, not the program, refuses it.
    status, _, error = answer("-platform", "vestrel-no-such-platform")
    check(status not in (0, 2), f"an unknown Qt platform ended with status {status}")
    check('"vestrel-no-such-platform"' in error, f"Qt did not get the platform: {error!r}")


def main():
    exe, version = os.path.abspath(sys.argv[1]), sys.argv[2]
    scratch = tempfile.mkdtemp(prefix="vestrel-e2e-command-line-")
    try:
        test(exe, version, scratch)
    except (Failure, subprocess.TimeoutExpired) as e:
        print(f"FAIL command_line: {e}", file=sys.stderr)
        return 1
    finally:
        shutil.rmtree(scratch, ignore_errors=True)
    print("PASS command_line")
    return 0


if __name__ == "__main__":
    sys.exit(main())
