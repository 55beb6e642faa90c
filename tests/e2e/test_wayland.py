#!/usr/bin/python3
"""On a Wayland session that offers XWayland, the program chooses X11 by
itself, so that its alert can stay on top and keep out of the taskbar: its
window shows on the XWayland display."""

from desktop import WestonDesktop, check
from program import TITLE, Program, run


def test(session, desktop, exe):
    check("QT_QPA_PLATFORM" not in desktop.env, "the platform must be left to the program")
    app = Program(session, desktop, exe)
    app.write_settings()
    app.start()
    app.wait_mapped()
    name = desktop.x.prop(app.window, "WM_NAME")
    check(TITLE in name, f"the window on the X display is named {name!r}")


if __name__ == "__main__":
    run(test, "wayland", desktop_kind=WestonDesktop)
