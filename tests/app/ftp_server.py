#!/usr/bin/python3
"""A small FTP server on loopback for the FTP client and self-update tests.

Serves one folder to one user (the password comes from the environment variable
FTP_TEST_PASSWORD, so it never shows in a process list) and appends every command the client
sends, the password excepted, to a log file, so that a test can see logins, folder changes and
listings.

  ftp_server.py --port N --root DIR --user NAME --log FILE [--no-mlsd]

--no-mlsd makes the server refuse MLSD, as older servers do, so that the client falls back to
LIST.
"""

import argparse
import logging
import os
import sys

from pyftpdlib.authorizers import DummyAuthorizer
from pyftpdlib.handlers import FTPHandler
from pyftpdlib.servers import FTPServer


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--port", type=int, required=True)
    parser.add_argument("--root", required=True)
    parser.add_argument("--user", required=True)
    parser.add_argument("--log", required=True)
    parser.add_argument("--no-mlsd", action="store_true")
    args = parser.parse_args()

    logging.basicConfig(level=logging.ERROR, stream=sys.stderr)
    log = open(args.log, "a", encoding="utf-8", buffering=1)

    authorizer = DummyAuthorizer()
    authorizer.add_user(args.user, os.environ.get("FTP_TEST_PASSWORD", ""), args.root, perm="elr")

    class Handler(FTPHandler):
        def on_connect(self):
            log.write("CONNECT\n")

        def on_login(self, username):
            log.write("LOGIN %s\n" % username)

        def on_login_failed(self, username, password):
            log.write("LOGIN_FAILED %s\n" % username)

        def pre_process_command(self, line, cmd, arg):
            if cmd != "PASS":
                log.write(("%s %s" % (cmd, arg or "")).rstrip() + "\n")
            if cmd == "MLSD" and args.no_mlsd:
                self.respond("500 Command \"MLSD\" not understood.")
                return
            return super().pre_process_command(line, cmd, arg)

    Handler.authorizer = authorizer
    Handler.banner = "test server ready"
    Handler.passive_ports = None
    Handler.use_sendfile = False
    # A real server makes a failed login wait; the tests need no such wait.
    Handler.auth_failed_timeout = 0

    server = FTPServer(("127.0.0.1", args.port), Handler)
    server.serve_forever(handle_exit=True)


if __name__ == "__main__":
    main()
