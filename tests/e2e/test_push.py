#!/usr/bin/python3
"""Alerts pushed to a small HTTP endpoint of the test's own on 127.0.0.1:
"Send test" shows the endpoint's answer; an alert arrives as one POST in the
ntfy form; a 500 is tried again and a 404 given up (on standard error and in
the history, without the address's token); an endpoint down at the alert and
started 20 s later gets it exactly once; an alert kept in the outbox across a
restart of the program still arrives; and the json form."""

import json
import os
import ssl
import stat
import subprocess
import threading
import time
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer

from desktop import check, poll
from program import ACTIVATE_CENTRE, Program, run
from test_accessibility import find, read_tree, start_accessibility_bus

INTERVAL = 5
# The middle of "Send test", at 96 dpi.
SEND_TEST_CENTRE = (296 + 72 // 2, 287 + 23 // 2)
PUSH_URL_CENTRE = (96 + 196 // 2, 288 + 21 // 2)
TOKEN = "tok3n"


class Endpoint:
    """Saves each POST (path, headers, body) and answers with the next status
    of `answers`, 200 once they run out.  Stopped and started again on the
    same port, it plays a server that was down."""

    def __init__(self, tls=None):
        self.posts = []
        self.answers = []
        self.lock = threading.Lock()
        self.server = None
        self.port = 0
        self.tls = tls  # an ssl.SSLContext: https
        self.start()

    def start(self):
        endpoint = self

        class Handler(BaseHTTPRequestHandler):
            def do_POST(self):
                body = self.rfile.read(int(self.headers.get("Content-Length", 0)))
                with endpoint.lock:
                    endpoint.posts.append((self.path, dict(self.headers), body))
                    status = endpoint.answers.pop(0) if endpoint.answers else 200
                self.send_response(status)
                self.send_header("Content-Length", "0")
                self.end_headers()

            def log_message(self, *args):
                pass

        ThreadingHTTPServer.allow_reuse_address = True
        self.server = ThreadingHTTPServer(("127.0.0.1", self.port), Handler)
        self.port = self.server.server_address[1]
        if self.tls:
            self.server.socket = self.tls.wrap_socket(self.server.socket, server_side=True)
        threading.Thread(target=self.server.serve_forever, daemon=True).start()

    def stop(self):
        if self.server:
            self.server.shutdown()
            self.server.server_close()
            self.server = None

    def bodies(self):
        with self.lock:
            return [body.decode() for _, _, body in self.posts]

    def taken(self):
        """The POSTs so far, forgotten here."""
        with self.lock:
            posts, self.posts = self.posts, []
            return posts


def alert(app, watched, name):
    """Activates (or reactivates from the alerted window) and adds a file;
    answers its path once the alert shows."""
    app.click(ACTIVATE_CENTRE)
    app.wait_unmapped()
    path = os.path.join(watched, name)
    with open(path, "w") as f:
        f.write("x\n")
    app.wait_mapped(timeout=INTERVAL + 30)
    return path


def posted(endpoint, count, what, timeout=60):
    poll(lambda: len(endpoint.bodies()) >= count, what, timeout)
    return endpoint.taken()


def untrusted_tls(session):
    """A server context with a self-signed certificate, which nothing trusts."""
    key, cert = session.path("key.pem"), session.path("cert.pem")
    subprocess.run(["openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", key,
                    "-out", cert, "-days", "1", "-subj", "/CN=127.0.0.1",
                    "-addext", "subjectAltName=IP:127.0.0.1"], check=True, capture_output=True)
    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    context.load_cert_chain(cert, key)
    return context


def shown_outcome(desktop, app):
    """The text under "Send test" once it says how the test went."""
    def outcome():
        for entry in read_tree(desktop, app.proc.pid) or []:
            if entry["role"] == "label" and entry["name"].startswith(("Sent:", "Not sent:")):
                return entry["name"]
        return None
    return poll(outcome, "the outcome of \"Send test\"")


def type_address(app, url):
    app.click(PUSH_URL_CENTRE)
    app.x.key("ctrl+a", "BackSpace")
    app.type_text(url)


def outbox_files(folder):
    return sorted(os.listdir(folder)) if os.path.isdir(folder) else []


def test(session, desktop, exe):
    start_accessibility_bus(session, desktop)
    endpoint = Endpoint()
    session.on_close(endpoint.stop)
    url = f"http://127.0.0.1:{endpoint.port}/topic?auth={TOKEN}"
    shown_url = f"http://127.0.0.1:{endpoint.port}/topic"
    watched = session.path("watched")
    os.makedirs(watched)
    app = Program(session, desktop, exe)
    app.own_env["QT_LINUX_ACCESSIBILITY_ALWAYS_ON"] = "1"
    app.write_settings(dirs=[watched + "/"], nsecs=INTERVAL)
    with open(app.settings, "a") as f:
        f.write(f"PushUrl={url}\n")
    state = os.path.join(desktop.env["HOME"], ".local/state/vestrel")
    outbox = os.path.join(state, "outbox")
    app.start()
    app.wait_mapped()

    # "Send test": one POST, and the endpoint's answer in the window.
    endpoint.answers = [201]
    app.click(SEND_TEST_CENTRE)
    test_post = posted(endpoint, 1, "the test's POST")
    check(test_post[0][2].decode().startswith("Vestrel: test from "),
          f"the test sent {test_post[0][2]!r}")
    poll(lambda: find(read_tree(desktop, app.proc.pid) or [], "label", "Sent: 201 Created"),
         "\"Sent: 201 Created\" in the window")

    # https: a certificate nobody trusts is refused, and nothing is sent.
    secure = Endpoint(untrusted_tls(session))
    session.on_close(secure.stop)
    type_address(app, f"https://127.0.0.1:{secure.port}/topic")
    app.click(SEND_TEST_CENTRE)
    poll(lambda: shown_outcome(desktop, app) != "Sent: 201 Created", "a new outcome")
    refused = shown_outcome(desktop, app)
    check(refused.startswith("Not sent: "), f"to an untrusted certificate: {refused!r}")
    check(secure.bodies() == [], f"the untrusted endpoint got {secure.bodies()!r}")
    type_address(app, url)

    # The ntfy form: the report lines, the summary in the headers.
    first = alert(app, watched, "first.txt")
    [(path, headers, body)] = posted(endpoint, 1, "the alert's POST")
    check(path == f"/topic?auth={TOKEN}", f"the alert went to {path}")
    for name, value in (("Title", "Vestrel: 1 change"), ("Priority", "high"),
                        ("Tags", "warning"), ("Content-Type", "text/plain; charset=utf-8")):
        check(headers.get(name) == value, f"the header {name} is {headers.get(name)!r}")
    check(body == f"Added {first}\n".encode(), f"the alert's body is {body!r}")
    check(outbox_files(outbox) == [], f"the outbox still holds {outbox_files(outbox)}")

    # A 500 is tried again.
    endpoint.answers = [500]
    retried = alert(app, watched, "retried.txt")
    posts = posted(endpoint, 2, "the alert sent again after a 500")
    check([p[2] for p in posts] == [f"Added {retried}\n".encode()] * 2,
          f"after a 500 the endpoint got {posts!r}")

    # A 404 is given up at once, told without the token.
    endpoint.answers = [404]
    alert(app, watched, "refused.txt")
    posted(endpoint, 1, "the refused alert's POST")
    given_up = f"an alert was not sent to {shown_url}: 404 Not Found; given up"
    log = session.path("app.log")
    poll(lambda: given_up in open(log).read(), "the given-up line on standard error")
    history = os.path.join(state, "history.jsonl")
    poll(lambda: os.path.exists(history) and given_up in open(history).read(),
         "the given-up line in the history")
    check(TOKEN not in open(history).read(), "the history shows the address's token")

    # Down at the alert, up 20 s later: delivered exactly once.
    endpoint.stop()
    late = alert(app, watched, "late.txt")
    raised = time.monotonic()
    # The push goes out once the folder has settled.
    poll(lambda: len(outbox_files(outbox)) == 1, "the late alert in the outbox")
    time.sleep(max(0.0, raised + 20 - time.monotonic()))
    endpoint.start()
    posted(endpoint, 1, "the late alert once the endpoint is back")
    poll(lambda: outbox_files(outbox) == [], "the outbox to empty")
    time.sleep(3)  # time for a second copy to arrive, if one were sent
    check(endpoint.bodies() == [], f"the late alert came again: {endpoint.bodies()!r}")

    # Kept across a restart: the alert waits in a file of the user's only.
    endpoint.stop()
    kept = alert(app, watched, "kept.txt")
    [name] = poll(lambda: outbox_files(outbox), "the alert in the outbox")
    mode = stat.S_IMODE(os.stat(os.path.join(outbox, name)).st_mode)
    check(mode == 0o600, f"the outbox file's mode is {mode:o}")
    app.exit_from_tray()
    check(app.wait_exit() == 0, "Exit from the tray menu failed")
    check(outbox_files(outbox) == [name], f"after Exit the outbox holds {outbox_files(outbox)}")
    # Activate wrote the format beside the address; json for the next alert
    # (the kept one stays as it was made).
    with open(app.settings) as f:
        settings = f.read()
    check(f"PushUrl={url}\nPushFormat=ntfy\n" in settings, f"the settings hold {settings!r}")
    with open(app.settings, "w") as f:
        f.write(settings.replace("PushFormat=ntfy", "PushFormat=json"))
    app.start()
    app.wait_mapped()
    endpoint.start()
    [(_, headers, body)] = posted(endpoint, 1, "the kept alert after the restart")
    check(body == f"Added {kept}\n".encode(), f"after the restart the endpoint got {body!r}")
    poll(lambda: outbox_files(outbox) == [], "the outbox to empty after the restart")

    # The json form: time, count and the records with exact names.
    last = alert(app, watched, "json \"name\".txt")
    [(_, headers, body)] = posted(endpoint, 1, "the json alert")
    check(headers.get("Content-Type") == "application/json", f"json sent as {headers!r}")
    sent = json.loads(body)
    check(sent["count"] == 1 and
          [(r["kind"], r["path"], r["slot"]) for r in sent["records"]] == [("Added", last, 1)] and
          sent["records"][0]["after"]["size"] >= 0,
          f"the json alert is {sent!r}")
    check(sent["time"].endswith("Z") and len(sent["time"]) == 20, f"its time is {sent['time']!r}")

    check(TOKEN not in open(log).read(), "standard error shows the address's token")
    app.exit_from_tray()
    check(app.wait_exit() == 0, "Exit from the tray menu failed")


if __name__ == "__main__":
    run(test, "push")
