#!/usr/bin/python3
"""Where the settings go, for a user who is not root (nobody when the tests
run as root, else the user who runs them): a copy in a folder that user may
not write keeps them in $XDG_CONFIG_HOME/vestrel, made on the first save and
read at the next start; a portable copy in a folder the user may write keeps
them beside itself, as always."""

import os
import stat

from desktop import check, poll
from program import ORDINARY_UID, Program, run


def activate_watching(app, folder):
    """Types the folder into the first slot and activates."""
    app.wait_mapped()
    app.press("ctrl+a")
    app.type_text(folder)
    app.press("Return")
    app.wait_unmapped()


def check_private_folder(path):
    info = os.stat(path)
    check(stat.S_IMODE(info.st_mode) == 0o700,
          f"{path} has mode {stat.S_IMODE(info.st_mode):o}, not 700")
    check(info.st_uid == ORDINARY_UID, f"{path} belongs to user {info.st_uid}")


def read(path):
    with open(path) as f:
        return f.read()


def installed_copy(session, desktop, exe, watched):
    app = Program(session, desktop, exe, name="installed", unprivileged=True)
    config = app.own_env["XDG_CONFIG_HOME"]
    per_user = os.path.join(config, "vestrel", "vestrel.INI")

    app.start()
    activate_watching(app, watched)
    poll(lambda: os.path.exists(per_user), f"the settings in {per_user}")
    check(f"Dir1={watched}\n" in read(per_user), f"{per_user} holds:\n{read(per_user)}")
    check_private_folder(config)
    check_private_folder(os.path.dirname(per_user))
    check(not os.path.exists(app.settings), "an installed copy wrote beside itself")

    # "Exit" from the tray saves nothing; the next start reads what the
    # activation saved.
    app.exit_from_tray()
    check(app.wait_exit() == 0, "the program did not end cleanly")
    app.start(log="installed again")
    app.wait_mapped()
    shown = app.slot_text()
    check(shown == watched, f"the first slot shows {shown!r} at the next start, not {watched!r}")
    app.press("Escape")
    check(app.wait_exit() == 0, "the program did not end cleanly")
    check(not os.path.exists(app.settings), "an installed copy wrote beside itself")


def portable_copy(session, desktop, exe, watched):
    app = Program(session, desktop, exe, name="portable", unprivileged=True)
    app.give_folder()
    app.start()
    activate_watching(app, watched)
    poll(lambda: os.path.exists(app.settings), "the settings beside the program")
    check(f"Dir1={watched}\n" in read(app.settings), f"beside the program:\n{read(app.settings)}")
    config = app.own_env["XDG_CONFIG_HOME"]
    check(not os.path.exists(config), f"a portable copy made {config}")
    app.exit_from_tray()
    check(app.wait_exit() == 0, "the program did not end cleanly")


def test(session, desktop, exe):
    watched = session.path("watched") + "/"
    os.makedirs(watched)
    installed_copy(session, desktop, exe, watched)
    portable_copy(session, desktop, exe, watched)


if __name__ == "__main__":
    run(test, "settings_location")
