#!/usr/bin/python3
"""Reads a program through AT-SPI, as a screen reader does, on the bus in
DBUS_SESSION_BUS_ADDRESS.  Prints JSON lines.

  atspi_probe.py tree PID      every object of the program: role, name,
                               states, and value and range where it has one
  atspi_probe.py listen PID    the program's events, one line each, until ended
"""

import json
import sys

import pyatspi
from gi.repository import GLib


def application(pid):
    for app in pyatspi.Registry.getDesktop(0):
        if app is not None and app.get_process_id() == pid:
            return app
    return None


def describe(obj):
    entry = {"role": obj.getRoleName(), "name": obj.name,
             "states": sorted(pyatspi.stateToString(s) for s in obj.getState().getStates())}
    try:
        value = obj.queryValue()
        entry.update(value=value.currentValue, minimum=value.minimumValue,
                     maximum=value.maximumValue)
    except NotImplementedError:
        pass
    try:
        action = obj.queryAction()
        entry["actions"] = [action.getName(i) for i in range(action.nActions)]
    except NotImplementedError:
        pass
    return entry


def walk(obj, out, depth=0):
    if obj is None or depth > 20:
        return
    out.append(describe(obj))
    for child in obj:
        walk(child, out, depth + 1)


def tree(pid):
    app = application(pid)
    if app is None:
        print(json.dumps({"error": f"no application with process {pid}"}))
        return 1
    out = []
    walk(app, out)
    for entry in out:
        print(json.dumps(entry))
    return 0


def listen(pid):
    def heard(event):
        source = event.source
        try:
            if source.get_process_id() != pid:
                return
            print(json.dumps({"type": event.type, "detail": event.detail1,
                              "role": source.getRoleName(), "name": source.name,
                              "text": str(event.any_data or "")}), flush=True)
        except Exception:  # noqa: BLE001 - an object gone meanwhile is skipped
            pass

    pyatspi.Registry.registerEventListener(heard, "object:announcement", "object:state-changed",
                                           "object:property-change")
    print(json.dumps({"type": "listening"}), flush=True)
    pyatspi.Registry.start()
    return 0


if __name__ == "__main__":
    mode, pid = sys.argv[1], int(sys.argv[2])
    sys.exit(tree(pid) if mode == "tree" else listen(pid))
