"""A private D-Bus session bus, the notification server dunst on it, and a
reader of the notification calls that travel over it (dbus-monitor).

The bus lists no services to start on demand: dunst's package installs one
for org.freedesktop.Notifications, and a bus with the standard service
folders would start dunst by itself at the first call, so that "no
notification server" could not be had.
"""

import os
import re
import signal

from desktop import check, poll, run_command

BUS_CONFIG = """<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <listen>unix:path={socket}</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
"""

# dunst opens its context menu through this program: it keeps the menu's
# lines and picks the one whose action key is in the file "choice".
PICK_ACTION = """#!/bin/sh
tee "{folder}/menu.txt" | grep -F ",$(cat "{folder}/choice")]" | head -n 1
"""

DUNSTRC = """[global]
    dmenu = {pick}
    mouse_left_click = do_action, close_current
    font = Liberation Sans 9
"""


class SessionBus:
    """dbus-daemon on a socket in the test's folder; the desktop's programs
    (and so the program under test) are pointed at it."""

    def __init__(self, session, desktop, name="bus"):
        self.session = session
        self.name = name
        folder = session.path(name)
        os.makedirs(folder)
        config = os.path.join(folder, "session.conf")
        with open(config, "w") as f:
            f.write(BUS_CONFIG.format(socket=os.path.join(folder, "socket")))
        log = f"{name}-daemon"
        self.proc = session.spawn(log, ["dbus-daemon", "--config-file", config, "--nofork",
                                        "--print-address=1"], env=desktop.env)

        def address():
            check(self.proc.poll() is None, "dbus-daemon ended:\n" + session.log_tail(log))
            lines = session.log_tail(log).splitlines()
            return next((line for line in lines if line.startswith("unix:")), None)

        self.address = poll(address, "dbus-daemon to give its address")
        desktop.env["DBUS_SESSION_BUS_ADDRESS"] = self.address
        # A stopped daemon ignores SIGTERM: let it go on before the end.
        session.on_close(self.resume, before_stop=True)

    def stop_answering(self):
        """The bus keeps its connections but answers nothing until resume()."""
        os.kill(self.proc.pid, signal.SIGSTOP)

    def resume(self):
        if self.proc.poll() is None:
            os.kill(self.proc.pid, signal.SIGCONT)


class Dunst:
    """dunst on the desktop's display and bus."""

    def __init__(self, session, desktop):
        self.session = session
        self.desktop = desktop
        self.folder = session.path("dunst")
        os.makedirs(self.folder)
        pick = os.path.join(self.folder, "pick-action")
        with open(pick, "w") as f:
            f.write(PICK_ACTION.format(folder=self.folder))
        os.chmod(pick, 0o755)
        config = os.path.join(self.folder, "dunstrc")
        with open(config, "w") as f:
            f.write(DUNSTRC.format(pick=pick))
        self.proc = session.spawn("dunst", ["dunst", "-config", config], env=desktop.env)

        def answers():
            check(self.proc.poll() is None, "dunst ended:\n" + session.log_tail("dunst"))
            return self.ctl("is-paused", check_rc=False).returncode == 0

        poll(answers, "dunst to own org.freedesktop.Notifications")

    def ctl(self, *args, check_rc=True):
        return run_command(["dunstctl", *args], self.desktop.env, check_rc=check_rc)

    def choose_from_menu(self, key):
        """Opens dunst's context menu and picks the action with this key, as
        the user picks a line of it."""
        with open(os.path.join(self.folder, "choice"), "w") as f:
            f.write(key)
        self.ctl("context")

    def menu(self):
        try:
            with open(os.path.join(self.folder, "menu.txt")) as f:
                return f.read()
        except OSError:
            return ""

    def click_notification(self):
        """A left click near the top of dunst's window, on the first
        notification: dunst sorts them by urgency, critical first."""
        x = self.desktop.x
        windows = poll(lambda: [w for w in x.search("--onlyvisible", "--class", "^Dunst$")],
                       "dunst's window")
        _, _, width, height = x.geometry(windows[0])
        x.click(windows[0], width // 2, min(height // 2, 20))


_HEADER = re.compile(r"^(method call|method return|error|signal) time=\S+ (.*)$", re.M)
_SCALAR = re.compile(r"\s*(u?int(?:16|32|64)|byte|boolean|double) (\S+)")
_SPACE = re.compile(r"\s*")
_ARRAY_END = re.compile(r"\s*\]")
_ENTRY_END = re.compile(r"\s*\)")


def _parse_value(text, pos):
    """One value of dbus-monitor's printout at pos: (value, next pos)."""
    pos = _SPACE.match(text, pos).end()
    for prefix in ("string \"", "object path \"", "signature \""):
        if text.startswith(prefix, pos):
            # Strings are printed as they are, line breaks and all; the names
            # the tests use hold no '"'.
            start = pos + len(prefix)
            end = text.find("\"\n", start)
            end = end if end >= 0 else text.rindex("\"")
            return text[start:end], end + 1
    if text.startswith("array [", pos):
        items, pos = [], pos + len("array [")
        while not _ARRAY_END.match(text, pos):
            item, pos = _parse_value(text, pos)
            items.append(item)
        return items, _ARRAY_END.match(text, pos).end()
    if text.startswith("dict entry(", pos):
        key, pos = _parse_value(text, pos + len("dict entry("))
        value, pos = _parse_value(text, pos)
        return ("entry", key, value), _ENTRY_END.match(text, pos).end()
    if text.startswith("variant", pos):
        return _parse_value(text, pos + len("variant"))
    m = _SCALAR.match(text, pos)
    if not m:
        raise ValueError(f"cannot read dbus-monitor's output at: {text[pos:pos + 60]!r}")
    kind, raw = m.groups()
    value = raw == "true" if kind == "boolean" else float(raw) if kind == "double" else int(raw)
    # Bytes keep their type: the urgency must be one.
    return (kind, value) if kind == "byte" else value, m.end()


def _parse_arguments(text):
    values, pos = [], 0
    while text[pos:].strip():
        value, pos = _parse_value(text, pos)
        values.append(value)
    return values


class NotifyMonitor:
    """dbus-monitor on the bus, keeping the notification calls and their answers."""

    def __init__(self, session, bus):
        self.session = session
        self.log = session.path(f"{bus.name}-monitor.log")
        session.spawn(f"{bus.name}-monitor", [
            "dbus-monitor", "--address", bus.address,
            "type='method_call',interface='org.freedesktop.Notifications'",
            "type='signal',interface='org.freedesktop.Notifications'",
            "type='method_return'", "type='error'"])
        poll(lambda: "NameAcquired" in self.text(), "dbus-monitor to watch the bus")

    def text(self):
        with open(self.log, errors="replace") as f:
            return f.read()

    def messages(self):
        """Every message seen: dicts of the header's fields, 'kind' and 'args'."""
        text = self.text()
        heads = list(_HEADER.finditer(text))
        found = []
        for i, head in enumerate(heads):
            end = heads[i + 1].start() if i + 1 < len(heads) else len(text)
            body = text[head.end():end]
            if i + 1 == len(heads) and not body.endswith("\n"):
                break  # still being written
            fields = dict(re.findall(r"(\w+)=([^\s;]+)", head.group(2)))
            fields["kind"] = head.group(1)
            fields["args"] = _parse_arguments(body)
            found.append(fields)
        return found

    def calls(self, member):
        """The calls of member, each with the answer's arguments under 'reply'."""
        messages = self.messages()
        replies = {(m["destination"], m["reply_serial"]): m for m in messages
                   if m["kind"] in ("method return", "error")}
        calls = []
        for m in messages:
            if m["kind"] == "method call" and m.get("member") == member:
                reply = replies.get((m["sender"], m["serial"]))
                m["reply"] = reply["args"] if reply and reply["kind"] == "method return" else None
                calls.append(m)
        return calls

    def notifications(self):
        """The Notify calls as dicts of their named arguments and the id answered."""
        found = []
        for call in self.calls("Notify"):
            app, replaces, icon, summary, body, actions, hints, timeout = call["args"]
            found.append({
                "sender": call["sender"], "app_name": app, "replaces_id": replaces,
                "app_icon": icon, "summary": summary, "body": body, "actions": actions,
                "hints": {entry[1]: entry[2] for entry in hints}, "expire_timeout": timeout,
                "id": call["reply"][0] if call["reply"] else None})
        return found

    def signals(self, member):
        return [m["args"] for m in self.messages()
                if m["kind"] == "signal" and m.get("member") == member]
