#!/usr/bin/python3
"""Activating with every directory slot blank shows the notice box and
nothing else: no tray icon, the window stays, the settings are not written."""

from desktop import check, poll
from program import APP_TITLE, Program, run


def test(session, desktop, exe):
    app = Program(session, desktop, exe)
    app.write_settings(dirs=[])
    app.start()
    app.wait_mapped()
    stamp = app.settings_stamp()

    # Twice: the second box shows the first activation changed nothing.
    for attempt in (1, 2):
        app.press("Return")
        box = poll(app.dialogs, f"the notice box (activation {attempt})")[0]
        title = desktop.x.run("xdotool", "getwindowname", str(box)).stdout.strip()
        check(title == APP_TITLE, f"the notice box is captioned {title!r}")
        check(f"{app.window:#x}" in desktop.x.prop(box, "WM_TRANSIENT_FOR"),
              "the notice box does not belong to the main window")
        check(not app.docked(), "a tray icon was docked")
        app.check_no_taskbar_entry("with the notice box up")
        desktop.x.activate(box)
        desktop.x.key("Return")
        poll(lambda: not desktop.x.is_viewable(box), "the notice box to close")
        check(desktop.x.is_viewable(app.window), "the main window went away")

    check(not app.docked(), "a tray icon was docked")
    check(app.settings_stamp() == stamp, "the settings file was written")
    check(app.running(), "the program ended")


if __name__ == "__main__":
    run(test, "blank_slots")
