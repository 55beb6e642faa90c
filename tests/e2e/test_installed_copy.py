#!/usr/bin/python3
"""A copy installed by `cmake --install` (into a prefix of the test's) keeps
its settings in $XDG_CONFIG_HOME/vestrel even when root runs it, though root
may write its folder: nothing is ever written beside the installed program.
Its --help says so. The same program copied into a folder of its own stays
portable.

Arguments: the built program, the build folder."""

import os
import subprocess
import sys

from desktop import check, poll
from program import Program, run

BUILD = os.path.abspath(sys.argv[2]) if len(sys.argv) > 2 else ""


def install(session):
    """`cmake --install` of the program's component into a fresh prefix. By
    component, so that the build's install_manifest.txt (the README's
    uninstall list) is left alone."""
    prefix = session.path("prefix")
    done = subprocess.run(["cmake", "--install", BUILD, "--prefix", prefix,
                           "--component", "vestrel"], capture_output=True, text=True)
    check(done.returncode == 0, f"cmake --install failed:\n{done.stdout}{done.stderr}")
    return prefix


def test(session, desktop, exe):
    prefix = install(session)
    program = os.path.join(prefix, "bin", "vestrel")
    bin_before = sorted(os.listdir(os.path.dirname(program)))
    check(bin_before == ["vestrel"], f"the install put {bin_before} in bin")
    config = desktop.env["XDG_CONFIG_HOME"]
    per_user = os.path.join(config, "vestrel", "vestrel.INI")

    helped = subprocess.run([program, "--help"], capture_output=True, text=True,
                            env=desktop.env, timeout=60)
    check(f"Settings: {per_user}\n" in helped.stdout and "This copy is installed" in helped.stdout,
          f"--help of the installed copy:\n{helped.stdout}")

    watched = session.path("watched") + "/"
    os.makedirs(watched)
    app = Program(session, desktop, program, in_place=True)
    check(os.access(app.folder, os.W_OK), "the installed program's folder is not writable here")
    app.start()
    app.wait_mapped()
    app.press("ctrl+a")
    app.type_text(watched)
    app.press("Return")  # Activate: saves the settings
    app.wait_unmapped()
    poll(lambda: os.path.exists(per_user), f"the settings in {per_user}")
    with open(per_user) as f:
        check(f"Dir1={watched}\n" in f.read(), f"{per_user} lacks the watched folder")
    app.exit_from_tray()
    check(app.wait_exit() == 0, "the program did not end cleanly")

    # Started again and closed with Exit, which saves once more.
    app.start(log="again")
    app.wait_mapped()
    app.press("Escape")
    check(app.wait_exit() == 0, "the program did not end cleanly")
    after = sorted(os.listdir(os.path.dirname(program)))
    check(after == bin_before, f"the installed copy wrote beside itself: {after}")

    # The same executable in a folder of its own is portable.
    portable = Program(session, desktop, exe, name="portable")
    helped = subprocess.run([portable.exe, "--help"], capture_output=True, text=True,
                            env=desktop.env, timeout=60)
    check(f"Settings: {portable.settings}\n" in helped.stdout
          and "This copy is portable" in helped.stdout,
          f"--help of the portable copy:\n{helped.stdout}")


if __name__ == "__main__":
    run(test, "installed_copy")
