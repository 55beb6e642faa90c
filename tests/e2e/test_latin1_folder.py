#!/usr/bin/python3
"""A folder whose name is not UTF-8 (Latin-1 "café") named in vestrel.INI is
watched under its own bytes: a new file in it raises the alert, and neither
Activate nor Exit changes a byte of the settings file."""

import os

from desktop import DEADLINE, check
from program import Program, run

INTERVAL = 5


def test(session, desktop, exe):
    watched = os.fsencode(session.path()) + b"/caf\xe9"
    os.makedirs(watched)
    app = Program(session, desktop, exe)
    settings = (b"[Start]\nDir1=" + watched + b"/\nDir2=\nDir3=\nDir4=\nDir5=\n"
                b"[Opts]\nWav=\nNsecs=" + str(INTERVAL).rjust(10).encode() +
                b"\nAutoStart=0\nIgnore=\n")
    with open(app.settings, "wb") as f:
        f.write(settings)

    def settings_kept(when):
        with open(app.settings, "rb") as f:
            content = f.read()
        check(content == settings, f"{when}, the settings file reads {content!r}")

    app.start()
    app.wait_mapped()
    app.press("Return")  # "Activate"
    app.wait_unmapped()
    settings_kept("after Activate")

    added = watched + b"/new.txt"
    with open(added, "w") as f:
        f.write("new\n")
    app.wait_mapped(timeout=INTERVAL + DEADLINE)
    # The report shows the byte it cannot show as U+FFFD.
    app.wait_report(["Added " + added.decode("utf-8", "replace")])

    app.press("Escape")  # the window's Exit saves the settings once more
    check(app.wait_exit() == 0, "the program did not end cleanly")
    settings_kept("after Exit")


if __name__ == "__main__":
    run(test, "latin1_folder")
