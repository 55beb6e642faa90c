#!/usr/bin/python3
"""Without XDG_RUNTIME_DIR, the single-instance lock and the channel between
copies live in a folder of the user's own in the temporary folder.  Another
user who made that folder first, and put a lock and a listening socket in it
and at the old shared names, neither keeps the program from starting nor
takes the place of its first copy: the window starts as usual, with one line
on stderr.  A folder of the user's own keeps one copy at a time.

As root, the program runs as nobody and root is the other user.  As an
ordinary user, the program runs in a user namespace of its own (it is user 0
there) and finds the system's /usr laid over its folder: a folder of another
user, whose owner is unmapped there (65534), and in which nobody but root
could have put a lock or a socket."""

import os
import shutil
import socket
import stat

from desktop import check, poll
from program import AS_ROOT, NOBODY, ORDINARY_UID, Program, run

REFUSAL = "belongs to another user (user ID {}), so it cannot hold the single-instance lock"


def listening(path):
    """A socket of root's listening at path, as a first copy's would."""
    server = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
    server.bind(path)
    server.listen(4)
    server.setblocking(False)
    return server


def called(server):
    try:
        server.accept()[0].close()
        return True
    except BlockingIOError:
        return False


def unprivileged_copy(session, desktop, exe, temporary, name):
    app = Program(session, desktop, exe, name=name, unprivileged=True)
    app.unset_env.add("XDG_RUNTIME_DIR")
    del app.own_env["XDG_RUNTIME_DIR"]
    app.own_env["TMPDIR"] = temporary
    app.give_folder()
    app.write_settings()
    if AS_ROOT:
        os.chown(app.settings, NOBODY, NOBODY)
    return app


def another_users_folder(session, desktop, exe, temporary):
    """Another user made the folder first, with a lock and a socket in it
    where root can; root and an ordinary user both leave a lock and a socket
    at the old shared names."""
    servers = [listening(os.path.join(temporary, "Vestrel.socket"))]
    with open(os.path.join(temporary, "Vestrel"), "w") as lock:
        lock.write(f"{os.getpid()}\nvestrel\n")
    app = unprivileged_copy(session, desktop, exe, temporary, "beside-another-user")
    if AS_ROOT:
        folder, owner = os.path.join(temporary, f"vestrel-{NOBODY}"), 0
        os.mkdir(folder, 0o755)
        with open(os.path.join(folder, "Vestrel"), "w") as lock:
            lock.write(f"{os.getpid()}\nvestrel\n")
        servers.append(listening(os.path.join(folder, "Vestrel.socket")))
    else:
        folder, owner = os.path.join(temporary, "vestrel-0"), NOBODY
        os.mkdir(folder, 0o700)
        app.prefix = ["unshare", "--user", "--map-root-user", "--mount", "sh", "-c",
                      'mount --rbind /usr "$0" && exec "$@"', folder]
    refusal = REFUSAL.format(owner)

    app.start()
    app.wait_mapped()
    poll(lambda: refusal in session.log_tail(app.name), "the refusal on stderr")
    check(f"{folder} {refusal}" in session.log_tail(app.name),
          f"stderr reads:\n{session.log_tail(app.name)}")
    check(not any(called(s) for s in servers), "the program called another user's socket")
    app.press("Escape")
    check(app.wait_exit() == 0, "the program did not end cleanly")
    for server in servers:
        server.close()
    shutil.rmtree(folder)


def own_folder(session, desktop, exe, temporary):
    folder = os.path.join(temporary, f"vestrel-{ORDINARY_UID}")
    app = unprivileged_copy(session, desktop, exe, temporary, "own-folder")
    app.start()
    app.wait_mapped()
    info = os.lstat(folder)
    check(stat.S_ISDIR(info.st_mode) and info.st_uid == ORDINARY_UID
          and stat.S_IMODE(info.st_mode) == 0o700,
          f"{folder}: owner {info.st_uid}, mode {stat.S_IMODE(info.st_mode):o}")
    check("single-instance" not in session.log_tail(app.name),
          f"stderr reads:\n{session.log_tail(app.name)}")
    second = app.start(log="second copy")
    check(app.wait_exit(second) == 0, "the second copy did not leave with status 0")
    check(app.running(), "the first copy ended too")
    app.press("Escape")
    check(app.wait_exit() == 0, "the program did not end cleanly")


def test(session, desktop, exe):
    temporary = session.path("tmp")
    os.mkdir(temporary)
    os.chmod(temporary, 0o1777)  # like /tmp
    another_users_folder(session, desktop, exe, temporary)
    own_folder(session, desktop, exe, temporary)


if __name__ == "__main__":
    run(test, "private_rendezvous")
