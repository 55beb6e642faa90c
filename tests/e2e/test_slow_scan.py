#!/usr/bin/python3
"""A long scan of a slow share never makes the window unresponsive: all
through the activation's baseline (taken while the window shows) and the
first tick's scan, the program answers the window manager's _NET_WM_PING
within 200 ms."""

import os
import resource
import time

from desktop import DEADLINE, Skipped, check, poll
from program import Program, run, slow_mount
from wm_pings import WmPings

INTERVAL = 5
ENTRIES = 10_000
DELAY_US = 1000  # every request to the share
# A server slow to list a big folder: each scan lasts seconds.
READDIR_DELAY_US = 200_000
PING_LIMIT_MS = 200
# Pings go on this long after the tick's scan has had its last answer: the
# program still has its result to take in.
AFTER_SCAN = 1.0


def test(session, desktop, exe):
    # The share pins each entry it has shown with a descriptor.
    most = resource.getrlimit(resource.RLIMIT_NOFILE)[1]
    if most != resource.RLIM_INFINITY and most < ENTRIES + 1000:
        raise Skipped(f"a process may have only {most} descriptors; the slow share "
                      f"needs one for each of its {ENTRIES} entries")
    share_backing = session.path("backing", "share")
    os.makedirs(share_backing)
    for n in range(ENTRIES):
        open(os.path.join(share_backing, f"entry{n:05}.dat"), "w").close()
    fs = slow_mount(session, exe, session.path("backing"),
                    rules=[f"delay / {DELAY_US}", f"delay /share {READDIR_DELAY_US} readdir"])
    share = os.path.join(fs.mount_point, "share")

    app = Program(session, desktop, exe)
    app.write_settings(dirs=[share + "/"], nsecs=INTERVAL)
    app.start()
    app.wait_mapped()
    window = app.window
    desktop.x.activate(window)

    pings = WmPings(session, desktop, window)
    lookups = fs.stats()["lookup"]
    started = time.monotonic()
    desktop.x.key("Return")  # "Activate": the baseline is taken with the window shown
    app.wait_unmapped()
    baseline = time.monotonic() - started
    after_baseline = fs.stats()["lookup"]
    check(after_baseline - lookups >= ENTRIES,
          f"the baseline looked up {after_baseline - lookups} entries of {ENTRIES}")

    # The first tick scans the share again: its last request answered, it is over.
    poll(lambda: fs.stats()["lookup"] > after_baseline, "the tick's scan",
         timeout=INTERVAL + DEADLINE / 2, interval=0.02)
    tick_started = time.monotonic()

    def tick_scanned():
        stats = fs.stats()
        return stats["lookup"] - after_baseline >= ENTRIES and stats["inflight"] == 0

    poll(tick_scanned, "the tick's scan to end", timeout=DEADLINE / 2, interval=0.05)
    tick = time.monotonic() - tick_started
    time.sleep(AFTER_SCAN)
    check(pings.running(), "wm_ping ended before the tick's scan did:\n"
          + session.log_tail("wm_ping"))
    figures = pings.stop()
    print(f"baseline {baseline:.1f} s, tick's scan {tick:.1f} s of {ENTRIES} entries; "
          f"{figures['pings']:.0f} pings, worst answer "
          f"{figures['worst_ms']:.1f} ms ({figures['worst_at_s']:.1f} s in), median "
          f"{figures['median_ms']:.1f} ms")
    check(figures["worst_ms"] <= PING_LIMIT_MS,
          f"the window took {figures['worst_ms']:.0f} ms to answer a ping "
          f"{figures['worst_at_s']:.1f} s into the scans (limit {PING_LIMIT_MS} ms)")
    check(app.running(), "the program ended")


if __name__ == "__main__":
    run(test, "slow_scan")
