#!/usr/bin/python3
"""About and Help after an alert: each opens in front of the main window,
which stops being stay-on-top for good; the next alert is on top again."""

import os

from desktop import DEADLINE, check, poll
from program import ACTIVATE_CENTRE, run, started_watching

INTERVAL = 5
WINDOWS = (("alt+b", "How to contact us"), ("alt+h", "Help for Vestrel 97"))


def above(desktop, window):
    return "_NET_WM_STATE_ABOVE" in desktop.x.net_wm_state(window)


def test(session, desktop, exe):
    app, watched = started_watching(session, desktop, exe, nsecs=INTERVAL)
    app.press("Return")
    app.wait_unmapped()
    open(os.path.join(watched, "first"), "w").close()
    app.wait_mapped(timeout=INTERVAL + DEADLINE)
    check(above(desktop, app.window), "the alerted window is not stay-on-top")

    for keys, title in WINDOWS:
        app.press(keys)

        def opened():
            return [w for w in app.dialogs()
                    if desktop.x.run("xdotool", "getwindowname", str(w),
                                     check_rc=False).stdout.strip() == title]

        window = poll(opened, f"the window {title!r}")[0]
        check(not above(desktop, app.window), f"{title!r}: the main window is still stay-on-top")
        check(app.normal_stack()[-1] == window, f"{title!r} is not in front")
        app.check_no_taskbar_entry(f"with {title!r} open")
        desktop.x.activate(window)
        desktop.x.key("Return")  # the first focus is on OK
        poll(lambda: not desktop.x.is_viewable(window), f"{title!r} to close")
        check(not above(desktop, app.window),
              f"the main window is stay-on-top again after {title!r} closed")

    app.click(ACTIVATE_CENTRE)  # "Reactivate"
    app.wait_unmapped()
    open(os.path.join(watched, "second"), "w").close()
    app.wait_mapped(timeout=INTERVAL + DEADLINE)
    check(above(desktop, app.window), "the next alert is not stay-on-top")
    check(app.normal_stack()[-1] == app.window, "the next alert is not in front")


if __name__ == "__main__":
    run(test, "about_help")
