"""A private desktop for driving the real program: an X server (Xvfb), a
window manager (openbox), a tray host (trayer) and, when asked, a sound server
(pulseaudio) and a printer (cupsd with a queue that prints to a PDF file).  Or a Wayland
session instead: weston, headless, with XWayland.

Every process is started in a session (and so a process group) of its own and
is stopped by that group's id, also when a test fails or runs out of time; the
kernel kills whatever is left should the test itself be killed.
"""

import array
import ctypes
import ctypes.util
import grp
import os
import pwd
import select
import shutil
import signal
import subprocess
import sys
import tempfile
import time
import traceback

HERE = os.path.dirname(os.path.abspath(__file__))
# CI is a loaded two-core machine: every wait is a poll with a generous deadline.
DEADLINE = 60.0

_libc = ctypes.CDLL(None, use_errno=True)
_PR_SET_PDEATHSIG = 1



def _wait_unreaped(pid, timeout):
    """True once pid has ended, within timeout seconds, leaving it unreaped."""
    deadline = time.monotonic() + timeout
    while True:
        try:
            info = os.waitid(os.P_PID, pid, os.WEXITED | os.WNOWAIT | os.WNOHANG)
        except ChildProcessError:  # reaped elsewhere
            return True
        if info is not None:
            return True
        if time.monotonic() >= deadline:
            return False
        time.sleep(0.02)

class Failure(Exception):
    """A check of the test did not hold."""


class Skipped(Exception):
    """The machine cannot give the test what it needs; the message says what."""


class OutOfTime(BaseException):
    """The test's own time budget ran out (or it was told to stop)."""


def check(condition, message):
    if not condition:
        raise Failure(message)


def poll(probe, what, timeout=DEADLINE, interval=0.1):
    """Calls probe() until it answers something true, and answers that."""
    end = time.monotonic() + timeout
    while True:
        value = probe()
        if value:
            return value
        if time.monotonic() > end:
            raise Failure(f"timed out after {timeout:.0f} s waiting for {what}")
        time.sleep(interval)


def _die_with_parent():
    # Runs in the child between fork and exec: should the test be killed
    # outright, the kernel ends its servers too.
    _libc.prctl(_PR_SET_PDEATHSIG, signal.SIGKILL)


class Session:
    """A temporary folder and the processes started for one test."""

    def __init__(self, name):
        self.dir = tempfile.mkdtemp(prefix=f"vestrel-e2e-{name}-")
        # cupsd runs its filters as user lp: the folder must be searchable.
        os.chmod(self.dir, 0o755)
        self.env = {
            "PATH": os.environ.get("PATH", "/usr/bin:/bin"),
            "LANG": "C.UTF-8",
            "HOME": self.path("home"),
            "XDG_RUNTIME_DIR": self.path("runtime"),
            "XDG_CONFIG_HOME": self.path("home/.config"),
            "XDG_CACHE_HOME": self.path("home/.cache"),
        }
        os.makedirs(self.env["XDG_CONFIG_HOME"])
        os.makedirs(self.env["XDG_RUNTIME_DIR"], mode=0o700)
        os.chmod(self.env["XDG_RUNTIME_DIR"], 0o700)
        self._procs = []  # (name, Popen), in start order
        self._cleanups = []
        self._before_stop = []
        self._logs = {}

    def path(self, *parts):
        return os.path.join(self.dir, *parts)

    def spawn(self, name, argv, env=None, cwd=None, pass_fds=()):
        log = open(self.path(f"{name}.log"), "ab")
        self._logs[name] = log.name
        proc = subprocess.Popen(
            argv,
            env=env if env is not None else self.env,
            cwd=cwd or self.dir,
            stdin=subprocess.DEVNULL,
            stdout=log,
            stderr=subprocess.STDOUT,
            start_new_session=True,
            preexec_fn=_die_with_parent,
            pass_fds=pass_fds,
        )
        log.close()
        self._procs.append((name, proc))
        return proc

    def on_close(self, action, before_stop=False):
        """Runs action at close: before the processes stop, or after."""
        (self._before_stop if before_stop else self._cleanups).append(action)

    @staticmethod
    def stop(proc, grace=10.0):
        """Ends the process group of proc: SIGTERM, then SIGKILL after grace.

        The group is signalled only while its leader is unreaped (alive or a
        zombie): once reaped, its number may belong to another run's group."""
        if proc.returncode is not None:
            return
        for sig, wait in ((signal.SIGTERM, grace), (signal.SIGKILL, grace)):
            try:
                os.killpg(proc.pid, sig)
            except ProcessLookupError:
                pass
            if _wait_unreaped(proc.pid, wait):
                # The leader has ended but is not reaped yet, so the group's
                # number is still ours: sweep what is left in it, then reap.
                try:
                    os.killpg(proc.pid, signal.SIGKILL)
                except ProcessLookupError:
                    pass
                proc.wait()
                return

    def log_tail(self, name, lines=30):
        try:
            with open(self._logs[name], errors="replace") as f:
                return "".join(f.readlines()[-lines:])
        except (KeyError, OSError):
            return ""

    def close(self, keep=False):
        self._run_all(self._before_stop)
        for _, proc in reversed(self._procs):
            self.stop(proc)
        self._run_all(self._cleanups)
        if keep:
            print(f"kept {self.dir}", file=sys.stderr)
        else:
            shutil.rmtree(self.dir, ignore_errors=True)

    @staticmethod
    def _run_all(actions):
        for action in reversed(actions):
            try:
                action()
            except Exception:  # noqa: BLE001 - cleanup goes on regardless
                traceback.print_exc()

    def dump_logs(self):
        for name in self._logs:
            tail = self.log_tail(name)
            if tail.strip():
                print(f"--- {name} (last lines)\n{tail}", file=sys.stderr)


def run_command(argv, env, timeout=DEADLINE, check_rc=True):
    done = subprocess.run(argv, env=env, capture_output=True, text=True, timeout=timeout,
                          stdin=subprocess.DEVNULL)
    if check_rc and done.returncode != 0:
        raise Failure(f"{' '.join(argv)} failed ({done.returncode}): {done.stderr.strip()}")
    return done


class X:
    """Queries and input on one X display, through xprop, xwininfo, xdotool."""

    def __init__(self, env):
        self.env = env

    def run(self, *argv, check_rc=True):
        return run_command(list(argv), self.env, check_rc=check_rc)

    def search(self, *args):
        """xdotool search; answers the window ids found (none is no error)."""
        done = self.run("xdotool", "search", *args, check_rc=False)
        return [int(w) for w in done.stdout.split()]

    def prop(self, window, name):
        done = self.run("xprop", "-id", str(window), name, check_rc=False)
        return done.stdout.strip() if done.returncode == 0 else ""

    def net_wm_state(self, window):
        text = self.prop(window, "_NET_WM_STATE")
        return set(a.strip() for a in text.partition("=")[2].split(",") if a.strip())

    def window_types(self, window):
        text = self.prop(window, "_NET_WM_WINDOW_TYPE")
        return set(a.strip() for a in text.partition("=")[2].split(",") if a.strip())

    def wm_state(self, window):
        """'Normal', 'Iconic', 'Withdrawn' or '' from the ICCCM WM_STATE."""
        for line in self.prop(window, "WM_STATE").splitlines():
            if "window state:" in line:
                return line.split(":", 1)[1].strip()
        return ""

    def info(self, window):
        done = self.run("xwininfo", "-id", str(window), check_rc=False)
        fields = {}
        for line in done.stdout.splitlines():
            key, sep, value = line.strip().partition(":")
            if sep:
                fields[key.strip()] = value.strip()
        return fields

    def popups(self, pid):
        """Mapped override-redirect windows of the process pid but tooltips:
        its menus, and any tray icon."""
        return [w for w in self.search("--onlyvisible", "--pid", str(pid))
                if self.info(w).get("Override Redirect State") == "yes"
                and "_NET_WM_WINDOW_TYPE_TOOLTIP" not in self.window_types(w)]

    def has_root_parent(self, window):
        text = self.run("xwininfo", "-children", "-id", str(window), check_rc=False).stdout
        return "(the root window)" in text.partition("Parent window id:")[2].split("\n")[0]

    def is_viewable(self, window):
        return self.info(window).get("Map State") == "IsViewable"

    def geometry(self, window):
        f = self.info(window)
        return (int(f["Absolute upper-left X"]), int(f["Absolute upper-left Y"]),
                int(f["Width"]), int(f["Height"]))

    def stacking(self):
        """Managed windows from bottom to top."""
        return self._root_windows("_NET_CLIENT_LIST_STACKING")

    def client_list(self):
        """Managed windows in the order the window manager took them on."""
        return self._root_windows("_NET_CLIENT_LIST")

    def _root_windows(self, name):
        text = run_command(["xprop", "-root", name], self.env).stdout
        return [int(w.strip(), 16) for w in text.partition("#")[2].split(",") if w.strip()]

    def minimise(self, window):
        """Asks the window manager to minimise the window, as its menu or a
        taskbar would, and waits until it has."""
        self.run("xdotool", "windowminimize", str(window))
        poll(lambda: self.wm_state(window) == "Iconic", f"window {window:#x} to be minimised")

    def active_window(self):
        done = self.run("xdotool", "getactivewindow", check_rc=False)
        return int(done.stdout) if done.returncode == 0 and done.stdout.strip() else None

    def activate(self, window):
        """Gives window the input focus and waits until the WM says it has it."""

        def focused():
            if self.active_window() == window:
                return True
            self.run("xdotool", "windowactivate", str(window), check_rc=False)
            return False

        poll(focused, f"window {window:#x} to take the focus", interval=0.3)

    def key(self, *keys):
        self.run("xdotool", "key", "--delay", "60", *keys)

    def click(self, window, x, y, button=1):
        """Moves the pointer to x, y inside window and clicks there for real."""
        self.run("xdotool", "mousemove", "--window", str(window), str(x), str(y))
        self.run("xdotool", "click", str(button))


class Selections:
    """Reads X selections (CLIPBOARD, PRIMARY) and their owners through Xlib."""

    _SelectionNotify = 31

    def __init__(self, display):
        self.lib = ctypes.CDLL(ctypes.util.find_library("X11"))
        lib = self.lib
        lib.XOpenDisplay.restype = ctypes.c_void_p
        lib.XOpenDisplay.argtypes = [ctypes.c_char_p]
        lib.XInternAtom.restype = ctypes.c_ulong
        lib.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
        lib.XGetSelectionOwner.restype = ctypes.c_ulong
        lib.XGetSelectionOwner.argtypes = [ctypes.c_void_p, ctypes.c_ulong]
        lib.XDefaultRootWindow.restype = ctypes.c_ulong
        lib.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
        lib.XCreateSimpleWindow.restype = ctypes.c_ulong
        lib.XCreateSimpleWindow.argtypes = [ctypes.c_void_p, ctypes.c_ulong] + [ctypes.c_int] * 2 + \
            [ctypes.c_uint] * 3 + [ctypes.c_ulong] * 2
        lib.XConvertSelection.argtypes = [ctypes.c_void_p] + [ctypes.c_ulong] * 5
        lib.XPending.argtypes = [ctypes.c_void_p]
        lib.XNextEvent.argtypes = [ctypes.c_void_p, ctypes.c_void_p]
        lib.XFlush.argtypes = [ctypes.c_void_p]
        lib.XGetWindowProperty.argtypes = [
            ctypes.c_void_p, ctypes.c_ulong, ctypes.c_ulong, ctypes.c_long, ctypes.c_long,
            ctypes.c_int, ctypes.c_ulong, ctypes.POINTER(ctypes.c_ulong),
            ctypes.POINTER(ctypes.c_int), ctypes.POINTER(ctypes.c_ulong),
            ctypes.POINTER(ctypes.c_ulong), ctypes.POINTER(ctypes.c_void_p)]
        lib.XFree.argtypes = [ctypes.c_void_p]
        lib.XCloseDisplay.argtypes = [ctypes.c_void_p]
        self.dpy = lib.XOpenDisplay(display.encode())
        if not self.dpy:
            raise Failure(f"cannot open display {display}")
        self.window = lib.XCreateSimpleWindow(self.dpy, lib.XDefaultRootWindow(self.dpy),
                                              0, 0, 1, 1, 0, 0, 0)

    def atom(self, name):
        return self.lib.XInternAtom(self.dpy, name.encode(), 0)

    def owner(self, selection):
        return self.lib.XGetSelectionOwner(self.dpy, self.atom(selection))

    def text(self, selection="CLIPBOARD", timeout=10.0):
        """The selection's text as UTF-8, or None when nobody answers."""
        lib = self.lib
        prop = self.atom("VESTREL_E2E_SELECTION")
        lib.XConvertSelection(self.dpy, self.atom(selection), self.atom("UTF8_STRING"), prop,
                              self.window, 0)
        lib.XFlush(self.dpy)
        event = (ctypes.c_long * 24)()
        end = time.monotonic() + timeout
        while time.monotonic() < end:
            if lib.XPending(self.dpy) == 0:
                time.sleep(0.05)
                continue
            lib.XNextEvent(self.dpy, event)
            if ctypes.c_int.from_buffer(event).value != self._SelectionNotify:
                continue
            # XSelectionEvent: type, serial, send_event, display, requestor,
            # selection, target, property, time; property is the 8th long.
            if event[7] == 0:
                return None
            return self._read_property(prop)
        return None

    def _read_property(self, prop):
        kind, fmt = ctypes.c_ulong(), ctypes.c_int()
        count, after, data = ctypes.c_ulong(), ctypes.c_ulong(), ctypes.c_void_p()
        self.lib.XGetWindowProperty(self.dpy, self.window, prop, 0, 1 << 20, 1, 0,
                                    ctypes.byref(kind), ctypes.byref(fmt), ctypes.byref(count),
                                    ctypes.byref(after), ctypes.byref(data))
        if not data.value:
            return ""
        raw = ctypes.string_at(data.value, count.value)
        self.lib.XFree(data)
        return raw.decode("utf-8", errors="replace")

    def close(self):
        if self.dpy:
            self.lib.XCloseDisplay(self.dpy)
            self.dpy = None


class Recording:
    """A raw 16-bit recording that is still being written, read as it grows."""

    def __init__(self, path):
        self.path = path
        self.offset = 0
        self.peak = 0

    def loudest(self):
        """The largest sample recorded so far."""
        with open(self.path, "rb") as f:
            f.seek(self.offset)
            data = f.read()
        data = data[:len(data) // 2 * 2]
        self.offset += len(data)
        self.peak = max([self.peak] + [abs(v) for v in array.array("h", data)])
        return self.peak


class Desktop:
    """Xvfb + openbox (+ trayer) (+ pulseaudio) (+ cupsd) for one test."""

    def __init__(self, session, tray=True):
        self.session = session
        self.env = dict(session.env)
        # No session bus, so Qt docks its icon through XEmbed.  An address that
        # leads nowhere rather than none: with none, libdbus would try to
        # autolaunch a bus daemon that outlives the test.
        self.env["DBUS_SESSION_BUS_ADDRESS"] = "unix:path=" + session.path("no-session-bus")
        self._start_x()
        self.x = X(self.env)
        self.selections = Selections(self.env["DISPLAY"])
        session.on_close(self.selections.close, before_stop=True)
        self._start_window_manager()
        self.tray = None
        if tray:
            self.start_tray()

    def _start_x(self):
        read_end, write_end = os.pipe()
        # -displayfd lets the server pick a free display and tell us its number.
        self.session.spawn("xvfb", [
            "sh", "-c",
            f'exec Xvfb -displayfd 3 -screen 0 1280x800x24 -nolisten tcp '
            f'3>&{write_end} {write_end}>&-'], pass_fds=(write_end,))
        os.close(write_end)
        number = b""
        end = time.monotonic() + DEADLINE
        while not number.endswith(b"\n"):
            left = end - time.monotonic()
            ready, _, _ = select.select([read_end], [], [], max(left, 0))
            chunk = os.read(read_end, 64) if ready else b""
            if not chunk:
                os.close(read_end)
                raise Failure("Xvfb did not start:\n" + self.session.log_tail("xvfb"))
            number += chunk
        os.close(read_end)
        self.env["DISPLAY"] = ":" + number.decode().strip()

    def _start_window_manager(self):
        self.session.spawn("openbox", ["openbox", "--config-file",
                                       os.path.join(HERE, "openbox-rc.xml")], env=self.env)
        poll(self._wm_running, "openbox to manage the screen")

    def _wm_running(self):
        text = run_command(["xprop", "-root", "_NET_SUPPORTING_WM_CHECK"], self.env,
                           check_rc=False).stdout
        return "window id" in text

    def start_tray(self):
        self.tray = self.session.spawn("trayer", [
            "trayer", "--edge", "top", "--align", "right", "--widthtype", "request",
            "--height", "32", "--SetDockType", "true", "--transparent", "false"], env=self.env)

        def owned():
            check(self.tray.poll() is None, "trayer ended:\n" + self.session.log_tail("trayer"))
            return self.selections.owner("_NET_SYSTEM_TRAY_S0")

        poll(owned, "trayer to own the tray")

    def docked(self, pid):
        """Tray icons of the process pid that a tray host has embedded and shown:
        windows that bypass the window manager yet have a parent below root."""
        return [w for w in self.x.search("--onlyvisible", "--pid", str(pid))
                if self.x.info(w).get("Override Redirect State") == "yes"
                and not self.x.has_root_parent(w)]

    def start_sound(self):
        """A user-level pulseaudio with one null sink 'e2e'; answers its socket."""
        runtime = self.session.path("pulse")
        os.makedirs(runtime, mode=0o700)
        socket = os.path.join(runtime, "native")
        env = dict(self.env, PULSE_RUNTIME_PATH=runtime, PULSE_STATE_PATH=runtime,
                   PULSE_COOKIE=os.path.join(runtime, "cookie"))
        self.session.spawn("pulseaudio", [
            "pulseaudio", "--daemonize=no", "--exit-idle-time=-1", "--disallow-exit", "-n",
            "--use-pid-file=no", "--log-target=stderr",
            f"--load=module-native-protocol-unix socket={socket} auth-anonymous=1",
            "--load=module-null-sink sink_name=e2e",
            "--load=module-always-sink"], env=env)
        self.env.update(PULSE_SERVER=f"unix:{socket}", PULSE_COOKIE=env["PULSE_COOKIE"],
                        PULSE_RUNTIME_PATH=runtime)
        poll(lambda: run_command(["pactl", "info"], self.env, check_rc=False).returncode == 0,
             "pulseaudio to answer")
        # An idle null sink renders ahead; a low-latency reader keeps it honest.
        self.session.spawn("parec-keepalive", [
            "parec", "-d", "e2e.monitor", "--latency-msec=20", "--raw", "/dev/null"], env=self.env)

    def record(self, name):
        """Starts recording the sink; answers the Recording."""
        out = self.session.path(f"{name}.raw")
        self.session.spawn(name, ["parec", "-d", "e2e.monitor", "--latency-msec=20",
                                  "--format=s16le", "--rate=44100", "--channels=2",
                                  "--raw", out], env=self.env)
        poll(lambda: os.path.exists(out), "the recorder to start")
        return Recording(out)
    def start_printer(self, queue):
        """A private cupsd on a unix socket whose default queue prints to a PDF
        file in the folder it answers.  Its queue writes the file itself (a
        file: device through the pdftopdf filter), so that nothing outside the
        test's folder is read or written, and root is not needed."""
        root = self.session.path("cups")
        out = self.session.path("pdf")
        for sub in ("etc", "spool/tmp", "cache", "state", "log"):
            os.makedirs(os.path.join(root, sub), exist_ok=True)
        os.makedirs(out)
        if os.geteuid() == 0:
            # cupsd runs its filters as lp: they must reach the spool and the output.
            for folder, _, _ in os.walk(self.session.dir):
                os.chmod(folder, 0o755)
            os.chmod(self.env["XDG_RUNTIME_DIR"], 0o700)
            os.chmod(out, 0o777)
            user, group, system_group = "lp", "lp", "root"
        else:
            # An ordinary user's cupsd runs everything as that user.
            user = pwd.getpwuid(os.getuid()).pw_name
            group = system_group = grp.getgrgid(os.getgid()).gr_name
        socket = os.path.join(root, "cups.sock")
        with open(os.path.join(root, "cupsd.conf"), "w") as f:
            f.write(f"Listen {socket}\nLogLevel info\nWebInterface No\nBrowsing No\n"
                    "DefaultAuthType None\n"
                    "<Location />\n  Order allow,deny\n  Allow all\n</Location>\n"
                    "<Policy default>\n  <Limit All>\n    Order allow,deny\n    Allow all\n"
                    "  </Limit>\n</Policy>\n")
        with open(os.path.join(root, "cups-files.conf"), "w") as f:
            f.write(f"ServerRoot {root}/etc\nRequestRoot {root}/spool\nTempDir {root}/spool/tmp\n"
                    f"CacheDir {root}/cache\nStateDir {root}/state\nErrorLog {root}/log/error_log\n"
                    f"AccessLog {root}/log/access_log\nPageLog {root}/log/page_log\n"
                    "ServerBin /usr/lib/cups\nDataDir /usr/share/cups\nFileDevice Yes\n"
                    f"SystemGroup {system_group}\nUser {user}\nGroup {group}\n")
        self.session.spawn("cupsd", ["cupsd", "-f", "-c", os.path.join(root, "cupsd.conf"),
                                     "-s", os.path.join(root, "cups-files.conf")], env=self.env)
        self.env["CUPS_SERVER"] = socket
        poll(lambda: run_command(["lpstat", "-r"], self.env, check_rc=False).stdout.startswith(
            "scheduler is running"), "cupsd to answer")
        run_command(["lpadmin", "-p", queue, "-E", "-v", f"file://{out}/printout.pdf",
                     "-P", os.path.join(HERE, "pdf-printer.ppd")], self.env)
        run_command(["lpadmin", "-d", queue], self.env)
        self.queue = queue
        return out

    def printed_text(self, out):
        """The text of the first PDF that the queue finished in out, by pdftotext."""

        def finished():
            pending = run_command(["lpstat", "-o", self.queue], self.env, check_rc=False)
            if pending.stdout.strip():
                return None
            for name in sorted(os.listdir(out)):
                path = os.path.join(out, name)
                if name.endswith(".pdf"):
                    done = run_command(["pdftotext", "-layout", path, "-"], self.env,
                                       check_rc=False)
                    if done.returncode == 0:
                        return done.stdout
            return None

        return poll(finished, "the printed PDF", timeout=180, interval=0.5)


class WestonDesktop:
    """A Wayland session that offers XWayland, as GNOME's or Plasma's do:
    weston on its headless backend, its X display for X11 clients."""

    SOCKET = "wayland-e2e"

    def __init__(self, session):
        self.session = session
        self.env = dict(session.env)
        self.env["DBUS_SESSION_BUS_ADDRESS"] = "unix:path=" + session.path("no-session-bus")
        self.weston = session.spawn("weston", [
            "weston", "--backend=headless-backend.so", "--xwayland", "--no-config",
            f"--socket={self.SOCKET}", "--idle-time=0"], env=self.env)
        self.env.update(XDG_SESSION_TYPE="wayland", WAYLAND_DISPLAY=self.SOCKET,
                        DISPLAY=self._x_display())
        self.x = X(self.env)

    def _x_display(self):
        """The display XWayland listens on, as weston logs it."""
        marker = "xserver listening on display "

        def logged():
            check(self.weston.poll() is None,
                  "weston ended:\n" + self.session.log_tail("weston"))
            with open(self.session.path("weston.log"), errors="replace") as f:
                for line in f:
                    if marker in line:
                        return line.split(marker, 1)[1].split()[0]
            return None

        return poll(logged, "weston to offer an X display")
