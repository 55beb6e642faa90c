"""A directory mirrored through vestrel_slowfs, the FUSE daemon of
tests/support/slowfs: slow, failing or hanging on command, like a network
share whose server is slow or stops answering.

    with SlowFs(backing, mount_point, rules=["delay / 1000"],
                program=sys.argv[1]) as fs:
        fs.command("hold /held")
        print(fs.stats()["held"])

Commands: delay PREFIX MICROSECONDS [OPERATION], fail PREFIX ERRNO, hold PREFIX,
release PREFIX, owner PREFIX UID, clear [PREFIX], stats, reset-stats, ping, ready (see
`vestrel_slowfs --help`).

The daemon is the `daemon` argument if given, else $VESTREL_SLOWFS, else
tests/support/vestrel_slowfs in the CMake build tree that holds `program`
(the built program, argv[1] of the end-to-end scripts).

SlowFs() raises Unavailable, with the reason, when nothing can be mounted
here (no /dev/fuse, no fusermount3, the daemon refused): a test may skip.
close() (also on leaving the with block) lets every held request go,
unmounts (lazily when something is still inside) and ends the daemon, killing
it when it no longer answers; no mount outlives it.  A held or delayed
request whose caller gets a signal (is killed, say) is answered at once with
EINTR, as on a share mounted so that its callers can be killed; still, close the SlowFs before
stopping processes that use the mount, so that they end as they would once
the share answers again (Session.on_close(fs.close, before_stop=True)).
"""

import ctypes
import os
import shutil
import signal
import socket
import subprocess
import tempfile
import time

FUSE_TYPE = "fuse.vestrel_slowfs"
START_TIMEOUT = 20.0  # a loaded two-core machine starts slowly

_libc = ctypes.CDLL(None, use_errno=True)
_PR_SET_PDEATHSIG = 1
_MNT_DETACH = 2
_UMOUNT_NOFOLLOW = 8


class Unavailable(Exception):
    """No slow mount can be made here; the message says why."""


class CommandFailed(Exception):
    """The daemon refused a command, or did not answer it."""


def find_daemon(program=None):
    """The path of vestrel_slowfs, or None."""
    path = os.environ.get("VESTREL_SLOWFS")
    if path:
        return path
    if program:
        folder = os.path.dirname(os.path.realpath(program))
        while folder != os.path.dirname(folder):
            if os.path.exists(os.path.join(folder, "CMakeCache.txt")):
                return os.path.join(folder, "tests", "support", "vestrel_slowfs")
            folder = os.path.dirname(folder)
    return None


def _unescape(field):
    """Mount points in mountinfo escape space, tab, newline and backslash."""
    out, i = [], 0
    while i < len(field):
        if field[i] == "\\" and i + 3 < len(field):
            out.append(chr(int(field[i + 1:i + 4], 8)))
            i += 4
        else:
            out.append(field[i])
            i += 1
    return "".join(out)


def mount_device(mount_point):
    """"major:minor" of the vestrel_slowfs mount at mount_point, or "".  Read
    from the kernel's table: a stat could hang on a held mount."""
    device = ""
    with open("/proc/self/mountinfo") as table:
        for line in table:
            fields = line.split()
            if len(fields) < 5 or _unescape(fields[4]) != mount_point:
                continue
            _, _, rest = line.partition(" - ")
            if rest.split(" ", 1)[0] == FUSE_TYPE:
                device = fields[2]  # the last one is on top
    return device


def _die_with_parent():
    # Runs in the child before exec: should the test die, the daemon hears
    # SIGTERM and unmounts by itself.
    _libc.prctl(_PR_SET_PDEATHSIG, signal.SIGTERM)


class SlowFs:
    def __init__(self, backing, mount_point, rules=(), daemon=None, program=None):
        self.daemon = daemon or find_daemon(program)
        self.proc = None
        self.device = ""
        self.workdir = None
        if not self.daemon or not os.access(self.daemon, os.X_OK):
            raise Unavailable(f"vestrel_slowfs not found (got {self.daemon!r}; "
                              "set VESTREL_SLOWFS or pass daemon= or program=)")
        if not os.access("/dev/fuse", os.R_OK | os.W_OK):
            # Debian's udev gives it mode 0666; a container may leave it root's.
            raise Unavailable("FUSE is not available to this user: /dev/fuse cannot be opened "
                              "for reading and writing (Debian gives it mode 0666)")
        if not shutil.which("fusermount3"):
            raise Unavailable("fusermount3 is missing (Debian package fuse3)")
        os.makedirs(mount_point, exist_ok=True)
        self.mount_point = os.path.realpath(mount_point)
        # Under /tmp: a socket path longer than 107 bytes cannot be bound.
        self.workdir = tempfile.mkdtemp(prefix="vestrel-slowfs-", dir="/tmp")
        self.socket = os.path.join(self.workdir, "control")
        self.log = os.path.join(self.workdir, "daemon.log")
        argv = [self.daemon, "--backing", os.path.realpath(backing),
                "--mount", self.mount_point, "--control", self.socket]
        for rule in rules:
            argv += ["--rule", rule]
        with open(self.log, "wb") as log:
            # A session of its own: a signal to the test's process group must
            # not kill the daemon before it can unmount.
            self.proc = subprocess.Popen(argv, stdin=subprocess.DEVNULL, stdout=log,
                                         stderr=subprocess.STDOUT, start_new_session=True,
                                         preexec_fn=_die_with_parent)
        try:
            self._wait_ready()
        except BaseException:
            self.close()
            raise

    def _wait_ready(self):
        end = time.monotonic() + START_TIMEOUT
        while True:
            if self.proc.poll() is not None:
                raise Unavailable(f"vestrel_slowfs could not mount: {self.daemon_log()}")
            # Mounted is not enough: until the kernel has had the daemon's
            # answer to its INIT, a lookup would still lock its directory.
            self.device = mount_device(self.mount_point)
            if self.device and self._exchange("ready", 2.0) == "ok":
                return
            if time.monotonic() > end:
                raise Unavailable(f"vestrel_slowfs did not mount within {START_TIMEOUT:.0f} s: "
                                  f"{self.daemon_log()}")
            time.sleep(0.01)

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()
        return False

    def daemon_log(self):
        try:
            with open(self.log, errors="replace") as f:
                return f.read()
        except (OSError, TypeError):
            return ""

    def running(self):
        return self.proc is not None and self.proc.poll() is None

    def mounted(self):
        return bool(mount_device(self.mount_point))

    def command(self, line, timeout=10.0):
        """Sends one control line; answers the reply ("ok" or "ok k=v ...").
        Raises CommandFailed on "error ..." or no answer."""
        reply = self._exchange(line, timeout)
        if reply != "ok" and not reply.startswith("ok "):
            raise CommandFailed(f"{line!r}: {reply}")
        return reply

    def stats(self):
        """The counters of "stats" by name: requests, inflight, max_inflight,
        held, held_total, delayed, failed, interrupted (answered EINTR: the
        caller got a signal), lookup, getattr, opendir, readdir."""
        fields = self.command("stats").split()[1:]
        return {k: int(v) for k, _, v in (f.partition("=") for f in fields)}

    def _exchange(self, line, timeout):
        if not self.running():
            return "no answer: the daemon is not running"
        try:
            with socket.socket(socket.AF_UNIX, socket.SOCK_STREAM) as s:
                s.settimeout(timeout)
                s.connect(self.socket)
                s.sendall(line.encode() + b"\n")
                reply = b""
                while not reply.endswith(b"\n"):
                    chunk = s.recv(4096)
                    if not chunk:
                        return "no answer: closed"
                    reply += chunk
                return reply.decode(errors="replace").rstrip("\n")
        except OSError as e:
            return f"no answer: {e}"

    def close(self):
        """Releases, unmounts and stops everything; later calls do nothing."""
        if self.proc is not None:
            # Held requests first: a stat blocked inside keeps the mount busy.
            answering = self._exchange("clear", 2.0) == "ok"
            self._detach(5.0 if answering else 0.0)
            self._stop(answering)
            self.proc = None
        # The daemon died before it could unmount.
        if self.workdir and self.mounted():
            self._detach(0.0)
        if self.workdir:
            shutil.rmtree(self.workdir, ignore_errors=True)
            self.workdir = None

    def _umount(self, flags):
        return _libc.umount2(self.mount_point.encode(), flags | _UMOUNT_NOFOLLOW) == 0

    def _detach(self, patience):
        """umount2 rather than umount(8): that one stats the mount point, and
        so hangs on a daemon that no longer answers."""
        end = time.monotonic() + patience
        while self.mounted():
            if self._umount(0):
                return
            if ctypes.get_errno() != 16 or time.monotonic() >= end:  # EBUSY
                break
            time.sleep(0.02)
        if not self.mounted():
            return
        # Something is still inside: detach it now; the kernel lets the mount
        # go once the last request in it has been answered.
        if self._umount(_MNT_DETACH):
            return
        # Not root: the setuid helper may.
        subprocess.run(["fusermount3", "-u", "-z", self.mount_point], stdin=subprocess.DEVNULL,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=10,
                       check=False)

    def _stop(self, answering):
        proc = self.proc
        # Unmounted, it ends by itself; detached with requests inside, it waits.
        for sig, wait in ((None, 2.0 if answering else 0.2),
                          (signal.SIGTERM, 5.0 if answering else 1.0)):
            if sig is not None:
                proc.send_signal(sig)
            try:
                proc.wait(timeout=wait)
                return
            except subprocess.TimeoutExpired:
                pass
        # Stopped or stuck: end every request it owes, then the daemon itself;
        # its death alone also ends them, when it can die.
        minor = self.device.partition(":")[2]
        try:
            with open(f"/sys/fs/fuse/connections/{minor}/abort", "w") as f:
                f.write("1")
        except OSError:
            pass
        proc.kill()
        proc.wait()
