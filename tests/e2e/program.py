"""The program under test, run from a folder of its own on a Desktop, and the
runner that every test script goes through."""

import os
import shutil
import signal
import subprocess
import sys
import traceback

from desktop import DEADLINE, Desktop, Failure, OutOfTime, Session, Skipped, check, poll
from slowfs import SlowFs, Unavailable

TITLE = "Vestrel 97 - monitor Windows 95 directories"
APP_TITLE = "vestrel"  # captions the program's message boxes

# Client-area points at 96 dpi: the middle of the report memo once the alert
# has moved its panel to 2, 2, and of the Activate/Reactivate button.
MEMO_CENTRE = (2 + 8 + 361 // 2, 2 + 64 + 255 // 2)
ACTIVATE_CENTRE = (202 + 75 // 2, 428 + 25 // 2)
EDIT1_CENTRE = (16 + 329 // 2, 32 + 21 // 2)
CLIENT_WIDTH = 373

SKIPPED = 77  # the exit status CTest takes for a skip (SKIP_RETURN_CODE)
NOBODY = 65534
AS_ROOT = os.geteuid() == 0
# The user of unprivileged runs: nobody when the tests run as root, else the
# ordinary user who runs them.
ORDINARY_UID = NOBODY if AS_ROOT else os.geteuid()


class Program:
    def __init__(self, session, desktop, exe, name="app", unprivileged=False, in_place=False,
                 folder=None):
        """A copy of the program in a folder of its own (folder, or one named
        after it in the session; in_place: the program where it is).
        Unprivileged, it runs as an ordinary user (ORDINARY_UID: nobody when
        the tests run as root) with a home, configuration and runtime folder
        of that user's; its own folder is one that user may not write until
        give_folder()."""
        self.session = session
        self.desktop = desktop
        self.x = desktop.x
        if in_place:
            self.folder, self.exe = os.path.dirname(exe), exe
        else:
            self.folder = folder or session.path(name)
            os.makedirs(self.folder)
            self.exe = os.path.join(self.folder, "vestrel")
            shutil.copy2(exe, self.exe)
        self.settings = os.path.join(self.folder, "vestrel.INI")
        self.name = name
        self.proc = None
        self.prefix = []
        self.own_env = {}
        self.unset_env = set()  # variables of the desktop the program must not get
        if unprivileged:
            self._run_unprivileged()

    def _run_unprivileged(self):
        home = self.session.path(f"{self.name}-home")
        runtime = self.session.path(f"{self.name}-runtime")
        for folder in (home, runtime):
            os.makedirs(folder, mode=0o700)
            give(folder)
        if AS_ROOT:
            self.prefix = ["setpriv", f"--reuid={NOBODY}", f"--regid={NOBODY}", "--clear-groups"]
        else:
            # Root's folder to nobody; to an ordinary user, a folder of its
            # own that it may not write.  Writable again at the end, so that
            # the session's folder can be removed.
            os.chmod(self.folder, 0o555)
            self.session.on_close(lambda: os.chmod(self.folder, 0o755))
        # The configuration folder does not exist yet: the program makes it.
        self.own_env = {"HOME": home, "XDG_RUNTIME_DIR": runtime,
                        "XDG_CONFIG_HOME": os.path.join(home, "config"),
                        "XDG_CACHE_HOME": os.path.join(home, ".cache")}

    def give_folder(self):
        """The program's own folder becomes one its user may write."""
        if AS_ROOT:
            give(self.folder)
        else:
            os.chmod(self.folder, 0o755)

    def write_settings(self, dirs=(), wav="", nsecs=5, ignore=""):
        slots = list(dirs) + [""] * (5 - len(dirs))
        lines = ["[Start]"] + [f"Dir{i}={d}" for i, d in enumerate(slots, 1)]
        lines += ["[Opts]", f"Wav={wav}", f"Nsecs={nsecs}", "AutoStart=0", f"Ignore={ignore}"]
        with open(self.settings, "w") as f:
            f.write("\n".join(lines) + "\n")

    def settings_stamp(self):
        st = os.stat(self.settings)
        return st.st_ino, st.st_mtime_ns

    def start(self, log=None, args=()):
        """Starts a copy of the program; answers its process."""
        env = {k: v for k, v in self.desktop.env.items() if k not in self.unset_env}
        proc = self.session.spawn(log or self.name, self.prefix + [self.exe, *args],
                                  env=dict(env, **self.own_env), cwd=self.folder)
        if self.proc is None or self.proc.poll() is not None:
            self.proc = proc
        return proc

    def wait_exit(self, proc=None, timeout=DEADLINE):
        proc = proc or self.proc
        try:
            return proc.wait(timeout=timeout)
        except subprocess.TimeoutExpired:
            raise Failure(f"the program (pid {proc.pid}) did not end within {timeout:.0f} s")

    def running(self):
        return self.proc.poll() is None

    @property
    def window(self):
        """The main window (mapped or not), once it exists.  Asked afresh each
        time: Qt may re-create the X window when its flags change."""
        pid = str(self.proc.pid)

        def found():
            check(self.running(), f"the program ended with status {self.proc.returncode}")
            windows = self.x.search("--all", "--pid", pid, "--name", f"^{TITLE}$")
            shown = [w for w in windows if self.x.is_viewable(w)]
            return (shown or windows)[-1:]

        return poll(found, "the main window")[0]

    def visible_windows(self):
        return self.x.search("--onlyvisible", "--pid", str(self.proc.pid))

    def wait_mapped(self, timeout=DEADLINE):
        poll(lambda: self.x.is_viewable(self.window), "the main window to be shown", timeout)

    def wait_unmapped(self):
        poll(lambda: not self.x.is_viewable(self.window), "the main window to go away")

    def scale(self):
        """Device pixels per 96-dpi pixel, from the window's real width."""
        return self.x.geometry(self.window)[2] / CLIENT_WIDTH

    def press(self, *keys):
        """Types keys into the main window once it has the focus."""
        self.x.activate(self.window)
        self.x.key(*keys)

    def click(self, centre):
        """Clicks at a 96-dpi client-area point of the main window."""
        s = self.scale()
        self.x.activate(self.window)
        self.x.click(self.window, round(centre[0] * s), round(centre[1] * s))

    def docked(self):
        return self.desktop.docked(self.proc.pid)

    def type_text(self, text):
        self.x.run("xdotool", "type", "--delay", "20", text)

    def slot_text(self):
        """The text of the first directory slot, through the clipboard."""
        self.click(EDIT1_CENTRE)
        self.x.key("ctrl+a", "ctrl+c")
        return poll(lambda: self.desktop.selections.text("CLIPBOARD"), "the copied slot")

    def report_text(self):
        """The report memo's text, through select-all and copy to the clipboard."""
        self.click(MEMO_CENTRE)
        self.x.key("ctrl+a", "ctrl+c")
        return poll(lambda: self.desktop.selections.text("CLIPBOARD"), "the copied report")

    def wait_report(self, lines, timeout=DEADLINE):
        """Waits until the report memo holds exactly lines.  Polled, since the
        clipboard keeps older text as long as the memo is empty."""
        seen = []

        def matches():
            seen[:] = self.report_text().splitlines()
            return seen == lines

        try:
            poll(matches, f"the report {lines!r}", timeout, interval=1)
        except Failure as e:
            raise Failure(f"{e}; it reads {seen!r}") from None

    def open_tray_menu(self):
        """Right-clicks the one docked icon; answers the menu's windows."""
        icons = self.docked()
        check(len(icons) == 1, f"expected one docked tray icon, found {len(icons)}")
        before = set(self.x.popups(self.proc.pid))
        self.x.click(icons[0], 8, 8, button=3)
        return poll(lambda: set(self.x.popups(self.proc.pid)) - before, "the tray icon's menu")

    def exit_from_tray(self):
        """Chooses "Exit", the last item of the tray icon's menu."""
        self.open_tray_menu()
        self.x.key("Up", "Return")

    def dialogs(self):
        """Mapped windows of the program other than the main window and the icon."""
        skip = {self.window} | set(self.docked())
        return [w for w in self.visible_windows()
                if w not in skip and self.x.info(w).get("Override Redirect State") != "yes"]

    def check_no_taskbar_entry(self, when):
        """The main window skips the taskbar and the pager; any other window
        of the program is a dialog that belongs to it (and so has no entry)."""
        state = self.x.net_wm_state(self.window)
        for wanted in ("_NET_WM_STATE_SKIP_TASKBAR", "_NET_WM_STATE_SKIP_PAGER"):
            check(wanted in state, f"{when}: the main window lacks {wanted} (state {sorted(state)})")
        for w in self.dialogs():
            if "_NET_WM_STATE_SKIP_TASKBAR" in self.x.net_wm_state(w):
                continue
            owner = self.x.prop(w, "WM_TRANSIENT_FOR")
            check(f"{self.window:#x}" in owner,
                  f"{when}: window {w:#x} of the program has a taskbar entry")

    def normal_stack(self):
        """Mapped managed windows, bottom to top, leaving out docks (the tray)."""
        return [w for w in self.x.stacking()
                if "_NET_WM_WINDOW_TYPE_DOCK" not in self.x.window_types(w)
                and self.x.is_viewable(w)]


def give(path):
    """Gives path to the user of unprivileged runs (ORDINARY_UID)."""
    if AS_ROOT:
        os.chown(path, NOBODY, NOBODY)


def started_watching(session, desktop, exe, folder="watched", **settings):
    """Makes a folder to watch, names it in the settings and starts the program
    up to its mapped window; answers the program and the folder."""
    watched = session.path(folder)
    os.makedirs(watched)
    app = Program(session, desktop, exe)
    app.write_settings(dirs=[watched + "/"], **settings)
    app.start()
    app.wait_mapped()
    return app, watched


def slow_mount(session, exe, backing, rules=()):
    """Mirrors backing through vestrel_slowfs at a mount point of the session
    until the session closes; answers the SlowFs.  The mount goes first at
    close: it lets any request still held go before the programs are
    stopped.  Skips the test where nothing can be mounted."""
    try:
        fs = SlowFs(backing, session.path("mnt"), rules=rules, program=exe)
    except Unavailable as e:
        raise Skipped(str(e)) from None
    session.on_close(fs.close, before_stop=True)
    return fs


def run(test, name, desktop_options=None, budget=None, desktop_kind=Desktop):
    """Runs test(session, desktop, exe) on a fresh desktop_kind; exits with its
    verdict: 0 passed, 1 failed, 77 skipped (Skipped raised).

    The program's path is the first argument.  The test stops itself (and
    cleans up) after VESTREL_E2E_BUDGET seconds, before CTest's own timeout
    would kill it.  VESTREL_E2E_KEEP=1 keeps a failed test's folder (logs,
    settings file, printout) for a look afterwards."""
    exe = os.path.abspath(sys.argv[1])
    budget = budget or int(os.environ.get("VESTREL_E2E_BUDGET", "240"))

    def out_of_time(signum, _frame):
        raise OutOfTime(f"stopped by signal {signum}"
                        + (f" after {budget} s" if signum == signal.SIGALRM else ""))

    for sig in (signal.SIGALRM, signal.SIGTERM, signal.SIGINT, signal.SIGHUP):
        signal.signal(sig, out_of_time)
    signal.alarm(budget)
    session = Session(name)
    status = 1
    try:
        desktop = desktop_kind(session, **(desktop_options or {}))
        test(session, desktop, exe)
        status = 0
        print(f"PASS {name}")
    except Skipped as e:
        status = SKIPPED
        print(f"SKIP {name}: {e}")
    except (Failure, OutOfTime) as e:
        print(f"FAIL {name}: {e}", file=sys.stderr)
        traceback.print_exc()
    except Exception:  # noqa: BLE001 - any error fails the test after cleanup
        print(f"FAIL {name}: error in the test", file=sys.stderr)
        traceback.print_exc()
    finally:
        signal.alarm(0)
        for sig in (signal.SIGTERM, signal.SIGINT, signal.SIGHUP):
            signal.signal(sig, signal.SIG_IGN)  # let the cleanup finish
        failed = status not in (0, SKIPPED)
        if failed:
            session.dump_logs()
        session.close(keep=bool(failed and os.environ.get("VESTREL_E2E_KEEP")))
    sys.exit(status)
