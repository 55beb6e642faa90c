#!/usr/bin/python3
"""The settings folder on a share that stops answering: while Activate's
write of the settings hangs, the window answers the window manager's
_NET_WM_PING within 200 ms and does not go on to the watch; Exit then gives
the write 5 s and ends the program, saying on stderr which file it could not
save."""

import os
import time

from desktop import check, poll
from program import Program, run, slow_mount
from wm_pings import WmPings

PING_LIMIT_MS = 200
# How long the window is pinged with Activate's write hanging.
HUNG_FOR = 3.0
EXIT_WITHIN = 6.0


def test(session, desktop, exe):
    watched = session.path("watched")
    os.makedirs(watched)
    os.makedirs(session.path("backing"))
    fs = slow_mount(session, exe, session.path("backing"))
    # A portable copy on the share keeps its settings beside itself there.
    app = Program(session, desktop, exe, folder=os.path.join(fs.mount_point, "portable"))
    app.write_settings(dirs=[watched + "/"])
    app.start()
    app.wait_mapped()
    window = app.window
    desktop.x.activate(window)

    fs.command("hold /")
    check(fs.stats()["held"] == 0, "a request of the program hangs on the share before Activate")
    pings = WmPings(session, desktop, window)
    desktop.x.key("Return")  # "Activate"
    poll(lambda: fs.stats()["held"] >= 1, "Activate's write of the settings to hang")
    time.sleep(HUNG_FOR)
    figures = pings.stop()
    print(f"{figures['pings']:.0f} pings while the settings' write hung, worst answer "
          f"{figures['worst_ms']:.1f} ms, median {figures['median_ms']:.1f} ms")
    check(figures["worst_ms"] <= PING_LIMIT_MS,
          f"the window took {figures['worst_ms']:.0f} ms to answer a ping "
          f"{figures['worst_at_s']:.1f} s into Activate (limit {PING_LIMIT_MS} ms)")
    check(desktop.x.is_viewable(window) and not app.docked(),
          "Activate went on to the watch before the settings were written")

    desktop.x.activate(window)
    desktop.x.run("xdotool", "key", "alt+x")  # "Exit"
    pressed = time.monotonic()
    status = app.wait_exit(timeout=EXIT_WITHIN + 10)
    took = time.monotonic() - pressed
    print(f"ended {took:.2f} s after Exit")
    check(status == 0, f"Exit ended the program with status {status}")
    check(took <= EXIT_WITHIN, f"the program took {took:.2f} s to end after Exit")
    said = f"vestrel: the settings could not be saved to {app.settings}: no answer for 5 s\n"
    output = session.log_tail(app.name)
    check(said in output, f"no line {said.strip()!r} on stderr; the program wrote:\n{output}")


if __name__ == "__main__":
    run(test, "hung_settings_folder")
