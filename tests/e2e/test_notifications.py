#!/usr/bin/python3
"""With a session bus and a notification server (dunst): activation gives a
short notice of what is watched; the alert gives one critical notification
with the report's first lines, and its "Show" (or a click on it) brings the
window back to the front. Reactivate closes the alert's notification, so
the next alert's is a new one."""

import os

from desktop import DEADLINE, check, poll, run_command
from notifications import Dunst, NotifyMonitor, SessionBus
from program import ACTIVATE_CENTRE, run, started_watching

INTERVAL = 5
ABOUT = "How to contact us"


def prove_monitor(monitor, dunst, desktop):
    """notify-send's notification shows up in the monitor: it reads the bus."""
    run_command(["notify-send", "--app-name=probe", "probe"], desktop.env)
    poll(lambda: [n for n in monitor.notifications() if n["app_name"] == "probe"],
         "notify-send's call in dbus-monitor's output")
    dunst.ctl("close-all")


def alert_notifications(monitor):
    return [n for n in monitor.notifications() if n["summary"].startswith("Vestrel:")]


def check_alert_notification(n, lines, count):
    shown = lines[:5] + ([f"\u2026 and {count - 5} more"] if count > 5 else [])
    expected = {
        "app_name": "Vestrel", "app_icon": "example.brenlow.Vestrel",
        "summary": f"Vestrel: {count} change" + ("s" if count != 1 else ""),
        "body": "\n".join(shown), "actions": ["default", "Show", "show", "Show"],
        "expire_timeout": 0,
    }
    for key, value in expected.items():
        check(n[key] == value, f"the alert's notification has {key} {n[key]!r}, not {value!r}")
    check(n["hints"].get("urgency") == ("byte", 2),
          f"the alert's notification is not critical: hints {n['hints']!r}")
    check(n["hints"].get("desktop-entry") == "example.brenlow.Vestrel",
          f"the alert's notification names no desktop entry: hints {n['hints']!r}")


def put_out_of_sight(app, desktop):
    """Ends stay-on-top through About, then minimises the window."""
    app.press("alt+b")
    about = poll(lambda: [w for w in app.dialogs()
                          if desktop.x.run("xdotool", "getwindowname", str(w),
                                           check_rc=False).stdout.strip() == ABOUT],
                 "the About window")[0]
    desktop.x.activate(about)
    desktop.x.key("Return")
    poll(lambda: not desktop.x.is_viewable(about), "About to close")
    check("_NET_WM_STATE_ABOVE" not in desktop.x.net_wm_state(app.window),
          "the window is still stay-on-top after About")
    desktop.x.run("xdotool", "windowminimize", str(app.window))
    poll(lambda: desktop.x.wm_state(app.window) == "Iconic", "the window to be minimised")


def check_in_front(app, desktop, how):
    poll(lambda: desktop.x.is_viewable(app.window), f"{how} to show the window")
    poll(lambda: app.normal_stack()[-1:] == [app.window],
         f"{how} to bring the window to the top of the stacking order")
    check(desktop.x.wm_state(app.window) == "Normal", f"after {how} the window is not restored")


def test(session, desktop, exe):
    bus = SessionBus(session, desktop)
    monitor = NotifyMonitor(session, bus)
    dunst = Dunst(session, desktop)
    prove_monitor(monitor, dunst, desktop)

    app, watched = started_watching(session, desktop, exe, nsecs=INTERVAL)
    app.press("Return")
    app.wait_unmapped()
    # With a session bus but no StatusNotifierWatcher, Qt docks the icon in
    # the XEmbed tray.
    poll(app.docked, "the tray icon to dock")
    watch = poll(lambda: [n for n in monitor.notifications()
                          if n["summary"] == "Vestrel is watching 1 folder"],
                 "the notice of the watch")[0]
    check(watch["hints"].get("urgency") == ("byte", 1), f"the notice is not normal: {watch!r}")
    check(watch["expire_timeout"] > 0, f"the notice does not expire: {watch!r}")
    check(watch["body"] == "", f"the notice names unreadable folders: {watch['body']!r}")

    # Each round: an alert, its notification, the window put out of sight
    # and brought back by the notification. The first round picks "Show" in
    # dunst's context menu, as a user picks it; the second clicks the
    # notification's body, which dunst answers with the "default" action.
    rounds = (("Show in dunst's menu", "show", [f"new{i}.txt" for i in range(7)]),
              ("a click on the notification", "default", ["late.txt"]))
    previous = None
    for how, key, names in rounds:
        before = len(alert_notifications(monitor))
        for name in names:
            open(os.path.join(watched, name), "w").close()
        app.wait_mapped(timeout=INTERVAL + DEADLINE)
        lines = ["Added " + os.path.join(watched, name) for name in names]
        app.wait_report(lines)
        sent = poll(lambda: [n for n in alert_notifications(monitor)[before:] if n["id"]],
                    "the alert's notification and its id")
        check(len(sent) == 1, f"one alert gave {len(sent)} notifications: {sent!r}")
        check_alert_notification(sent[0], lines, len(names))
        # The previous alert's notification was closed at Reactivate.
        check(sent[0]["replaces_id"] == 0, f"replaces_id {sent[0]['replaces_id']}")
        previous = sent[0]

        put_out_of_sight(app, desktop)
        invoked = len(monitor.signals("ActionInvoked"))
        if key == "show":
            dunst.choose_from_menu("show")
        else:
            dunst.click_notification()
        check_in_front(app, desktop, how)
        signals = monitor.signals("ActionInvoked")[invoked:]
        check(signals == [[previous["id"], key]],
              f"dunst's ActionInvoked signals were {signals!r} (menu: {dunst.menu()!r})")
        check(app.running(), "the program ended")

        # dunst keeps a notification whose action was picked from its menu,
        # and takes away one whose body was clicked: Reactivate closes what
        # is still there.
        def closed():
            return [s for s in monitor.signals("NotificationClosed")
                    if s and s[0] == previous["id"]]

        still_shown = not closed()
        app.click(ACTIVATE_CENTRE)  # "Reactivate"
        app.wait_unmapped()
        poll(closed, "the alert's notification to go at Reactivate")
        closes = [c for c in monitor.calls("CloseNotification") if c["args"] == [previous["id"]]]
        check(len(closes) == (1 if still_shown else 0),
              f"{len(closes)} CloseNotification calls for a notification "
              + ("still shown" if still_shown else "already closed"))

    app.exit_from_tray()
    check(app.wait_exit() == 0, "Exit from the tray menu failed")


if __name__ == "__main__":
    run(test, "notifications")
