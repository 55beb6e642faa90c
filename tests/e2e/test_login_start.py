#!/usr/bin/python3
"""Start at login: "Start watching when I log in" writes the XDG autostart
entry, naming this copy and --watch, and removes it again. The entry's
command goes straight to the tray, with no window; a second --watch leaves
quietly and shows nothing. Settings that cannot be watched (no directory, a
settings file the user may not write) bring the window up with the usual
message."""

import os
import shlex
import time

from desktop import DEADLINE, check, poll
from program import APP_TITLE, Program, give, run

INTERVAL = 5
# The check box's caption, at 96 dpi in the client area.
AUTOSTART_BOX = (16 + 6, 378 + 17 // 2)


def entry_path(desktop):
    return os.path.join(desktop.env["XDG_CONFIG_HOME"], "autostart",
                        "example.brenlow.Vestrel.desktop")


def read_exec(path):
    with open(path) as f:
        lines = [line for line in f.read().splitlines() if line.startswith("Exec=")]
    check(len(lines) == 1, f"{path} has {len(lines)} Exec lines")
    # The entry's quoting, for a path without backslashes, is the shell's.
    return shlex.split(lines[0][len("Exec="):])


def shows_nothing(app, grace=3.0):
    """No window of the program is mapped, for a while, but its tray icon."""
    end = time.monotonic() + grace
    while time.monotonic() < end:
        shown = [w for w in app.visible_windows() if w not in app.docked()]
        check(not shown, f"--watch showed windows {shown}")
        time.sleep(0.2)


def box_writes_and_removes_the_entry(session, desktop, exe, watched):
    app = Program(session, desktop, exe, name="My Copy")  # a blank in the path
    app.write_settings(dirs=[watched + "/"], nsecs=INTERVAL)
    app.start()
    app.wait_mapped()
    entry = entry_path(desktop)
    other = os.path.join(os.path.dirname(entry), "other.desktop")
    check(not os.path.exists(entry), "an autostart entry before the box was checked")

    app.click(AUTOSTART_BOX)
    poll(lambda: os.path.exists(entry), "the autostart entry")
    check(read_exec(entry) == [app.exe, "--watch"], f"the entry runs {read_exec(entry)}")
    with open(other, "w") as f:
        f.write("[Desktop Entry]\n")
    app.click(AUTOSTART_BOX)
    poll(lambda: not os.path.exists(entry), "the autostart entry to go")
    check(os.path.exists(other), "unchecking removed another program's entry")
    app.click(AUTOSTART_BOX)
    poll(lambda: os.path.exists(entry), "the autostart entry again")
    app.press("Escape")  # Exit: saves AutoStart=1
    check(app.wait_exit() == 0, "the program did not end cleanly")
    with open(app.settings) as f:
        check("AutoStart=1\n" in f.read(), "the box was not saved as AutoStart=1")
    return app, read_exec(entry)


def login_goes_to_the_tray(session, desktop, app, command):
    """The entry's command, as the session runs it at login."""
    proc = session.spawn("login", command, env=desktop.env)
    app.proc = proc
    poll(app.docked, "the tray icon to dock", DEADLINE)
    shows_nothing(app)
    check(app.running(), "the program ended")

    second = app.start(log="second", args=["--watch"])
    check(app.wait_exit(second) == 0, "a second --watch did not end with status 0")
    shows_nothing(app, grace=2.0)

    app.exit_from_tray()
    check(app.wait_exit() == 0, "Exit from the tray failed")


def read_only_settings(session, desktop, exe, watched):
    """An ordinary user whose settings file is read-only: the per-user one,
    since that user may not write the program's folder."""
    app = Program(session, desktop, exe, name="read-only", unprivileged=True)
    folder = os.path.join(app.own_env["XDG_CONFIG_HOME"], "vestrel")
    os.makedirs(folder)
    app.settings = os.path.join(folder, "vestrel.INI")
    app.write_settings(dirs=[watched + "/"], nsecs=INTERVAL)
    for path in (app.own_env["XDG_CONFIG_HOME"], folder, app.settings):
        give(path)
    os.chmod(app.settings, 0o444)
    return app, f"Unable to write to {app.settings}.", True


def no_directory(session, desktop, exe, _watched):
    app = Program(session, desktop, exe, name="blank")
    app.write_settings(dirs=[])
    return app, "You didn't select any directories.", False


def unusable_settings_show_the_window(session, desktop, exe, watched, make):
    app, message, save_fails = make(session, desktop, exe, watched)
    app.start(args=["--watch"])
    box = poll(app.dialogs, f"the box saying {message!r}")[0]
    title = desktop.x.run("xdotool", "getwindowname", str(box)).stdout.strip()
    check(title == APP_TITLE, f"the box is captioned {title!r}")
    check(desktop.x.is_viewable(app.window), "the main window is not shown with the box")
    desktop.x.activate(box)
    desktop.x.key("Return")
    poll(lambda: not desktop.x.is_viewable(box), "the box to close")
    check(desktop.x.is_viewable(app.window), "the main window went away")
    check(not app.docked(), "a tray icon was docked")
    app.press("Escape")
    if save_fails:  # the save at Exit fails too, with its box
        box = poll(app.dialogs, "the box of the save at Exit")[0]
        desktop.x.activate(box)
        desktop.x.key("Return")
    check(app.wait_exit() == 0, "the program did not end cleanly")


def test(session, desktop, exe):
    watched = session.path("watched")
    os.makedirs(watched)
    app, command = box_writes_and_removes_the_entry(session, desktop, exe, watched)
    login_goes_to_the_tray(session, desktop, app, command)
    for make in (no_directory, read_only_settings):
        unusable_settings_show_the_window(session, desktop, exe, watched, make)


if __name__ == "__main__":
    run(test, "login_start")
