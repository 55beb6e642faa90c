#!/usr/bin/python3
"""Watching a directory from the tray, the alert when a file is added, and
"Exit" from the tray icon's menu."""

import array
import math
import os
import wave

from desktop import DEADLINE, check, poll
from program import ACTIVATE_CENTRE, Program, run

INTERVAL = 5


def write_tone(path, seconds=0.6, rate=44100):
    with wave.open(path, "wb") as w:
        w.setnchannels(1)
        w.setsampwidth(2)
        w.setframerate(rate)
        samples = array.array("h", (int(12000 * math.sin(2 * math.pi * 880 * i / rate))
                                    for i in range(int(seconds * rate))))
        w.writeframes(samples.tobytes())


def alert_shows(app, desktop, other_window, report):
    """Waits for the alert; checks it is in front, stays there, and shows report."""
    app.wait_mapped(timeout=INTERVAL + DEADLINE)
    state = desktop.x.net_wm_state(app.window)
    check("_NET_WM_STATE_ABOVE" in state, f"the alerted window is not stay-on-top: {sorted(state)}")
    check(app.normal_stack()[-1] == app.window, "the alerted window is not in front")
    app.check_no_taskbar_entry("after the alert")

    # Stay-on-top: giving the other window the focus leaves ours in front.
    desktop.x.activate(other_window)
    check(app.normal_stack()[-1] == app.window,
          "the alerted window fell behind another window that took the focus")

    app.wait_report(report)


def test(session, desktop, exe):
    desktop.start_sound()
    watched = session.path("watched")
    os.makedirs(watched)
    open(os.path.join(watched, "old.txt"), "w").close()
    tone = session.path("alarm.wav")
    write_tone(tone)

    app = Program(session, desktop, exe)
    app.write_settings(dirs=[watched + "/"], wav=tone, nsecs=INTERVAL)
    app.start()
    app.wait_mapped()
    app.check_no_taskbar_entry("at start")

    app.press("Return")  # "Activate" is the default button
    app.wait_unmapped()
    stamp = app.settings_stamp()
    poll(app.docked, "the tray icon to dock")
    check(len(app.docked()) == 1, f"{len(app.docked())} tray icons docked")
    check(set(app.visible_windows()) == set(app.docked()),
          "while watching, the program shows more than its tray icon")

    # A left click and a double click on the icon do nothing; Escape closes
    # its menu, and the watch goes on.
    icon = app.docked()[0]
    desktop.x.click(icon, 8, 8)
    desktop.x.run("xdotool", "click", "--repeat", "2", "--delay", "80", "1")
    menu = app.open_tray_menu()
    desktop.x.key("Escape")
    poll(lambda: not any(desktop.x.is_viewable(w) for w in menu), "the menu to close")
    check(not desktop.x.is_viewable(app.window), "a click on the tray icon showed the window")
    check(app.running(), "the program ended")

    # Another program's window is in front when the change comes.
    other = session.spawn("xmessage", ["xmessage", "-center", "another program"],
                          env=desktop.env)
    other_window = poll(lambda: desktop.x.search("--onlyvisible", "--class", "^Xmessage$"),
                        "the other program's window")[0]
    desktop.x.activate(other_window)
    check(other.poll() is None, "xmessage ended")

    recording = desktop.record("alarm")
    added = os.path.join(watched, "report.doc")
    with open(added, "w") as f:
        f.write("new\n")

    alert_shows(app, desktop, other_window, ["Added " + added])

    # "Reactivate" takes a new baseline that includes the first file; the
    # next alert reports only what changed since, and there is still one icon.
    app.click(ACTIVATE_CENTRE)
    app.wait_unmapped()
    stamp = app.settings_stamp()
    check(len(app.docked()) == 1, f"{len(app.docked())} tray icons docked after reactivating")
    os.remove(added)
    alert_shows(app, desktop, other_window, ["Deleted " + added])

    app.exit_from_tray()
    status = app.wait_exit()
    check(status == 0, f"Exit from the tray menu ended the program with status {status}")
    check(app.settings_stamp() == stamp, "the settings file changed after the activation")

    # The recording holds whatever the alert played, also after the program ended.
    poll(lambda: recording.loudest() > 3000, "the alarm on the sound server")


if __name__ == "__main__":
    run(test, "alert")
