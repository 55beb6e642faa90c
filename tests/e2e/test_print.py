#!/usr/bin/python3
"""Printing the change report after an alert through the print dialog to a
real CUPS queue (a private cupsd printing to a PDF file), read back from the PDF."""

import os

from desktop import DEADLINE, check, poll
from program import run, started_watching

INTERVAL = 5
HEADER = "Vestrel 97 - listing of added, changed and deleted files."


def indent(line):
    return len(line) - len(line.lstrip())


def test(session, desktop, exe):
    out = desktop.start_printer(f"vestrel_e2e_{os.getpid()}")
    # Short names: the memo wraps a line wider than itself, and so would the printout.
    app, watched = started_watching(session, desktop, exe, "w", nsecs=INTERVAL)
    app.press("Return")
    app.wait_unmapped()

    added = os.path.join(watched, "a.doc")
    open(added, "w").close()
    app.wait_mapped(timeout=INTERVAL + DEADLINE)
    check("_NET_WM_STATE_ABOVE" in desktop.x.net_wm_state(app.window), "no alert")

    app.press("alt+p")
    dialog = poll(app.dialogs, "the print dialog")[0]
    app.check_no_taskbar_entry("with the print dialog up")
    check("_NET_WM_STATE_ABOVE" not in desktop.x.net_wm_state(app.window),
          "the main window is still stay-on-top over the print dialog")
    desktop.x.activate(dialog)
    desktop.x.key("Return")
    poll(lambda: not desktop.x.is_viewable(dialog), "the print dialog to close")

    text = desktop.printed_text(out)
    print(f"printout:\n{text}")
    lines = [line for line in text.splitlines() if line.strip()]
    stripped = [line.strip() for line in lines]
    check(HEADER in stripped, f"no header in the printout:\n{text}")
    check(any(s.startswith("Courtesy of Brenlow Corporation") for s in stripped),
          f"no courtesy line in the printout:\n{text}")
    report = [line for line in lines if line.strip() == "Added " + added]
    check(report, f"the report line is missing from the printout:\n{text}")
    header = lines[stripped.index(HEADER)]
    check(indent(report[0]) > indent(header), f"the report line is not indented:\n{text}")
    check(stripped[-1].startswith("Printed on "), f"no footer at the end:\n{text}")
    check("_NET_WM_STATE_ABOVE" not in desktop.x.net_wm_state(app.window),
          "the main window is stay-on-top again after printing")


if __name__ == "__main__":
    run(test, "print")
