"""tools/wm_ping run on a window for a while: it asks the window's program
for an answer to the window manager's _NET_WM_PING every few tens of
milliseconds, and times the answers.

    pings = WmPings(session, desktop, window)
    ...  # whatever must not keep the program from answering
    figures = pings.stop()  # pings, answered, worst_ms, worst_at_s, median_ms
"""

import os
import re
import signal

from desktop import DEADLINE, Failure, check


class WmPings:
    def __init__(self, session, desktop, window, name="wm_ping"):
        path = os.environ.get("VESTREL_WM_PING", "")
        check(os.access(path, os.X_OK), f"wm_ping not found (VESTREL_WM_PING={path!r})")
        self.session = session
        self.name = name
        # Pinged until stop(); DEADLINE only bounds a run that is never stopped.
        self.proc = session.spawn(name, [os.path.abspath(path), str(window), str(DEADLINE)],
                                  env=desktop.env)

    def running(self):
        return self.proc.poll() is None

    def stop(self):
        """Ends the run; answers its figures by name.  Fails when the window
        went away or a ping had no answer."""
        self.proc.send_signal(signal.SIGINT)
        status = self.proc.wait(timeout=DEADLINE)
        figures = self._figures()
        if status == 3:
            raise Failure("the window went away while it was pinged:\n"
                          + self.session.log_tail(self.name))
        check(status == 0, f"{figures['pings'] - figures['answered']:.0f} of "
              f"{figures['pings']:.0f} pings got no answer")
        return figures

    def _figures(self):
        with open(self.session.path(f"{self.name}.log"), errors="replace") as f:
            text = f.read()
        line = re.search(r"^pings=.*$", text, re.MULTILINE)
        check(line is not None, f"wm_ping printed no result:\n{text}")
        return {k: float(v) for k, v in re.findall(r"(\w+)=([\d.]+)", line.group(0))}
