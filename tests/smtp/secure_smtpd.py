#!/usr/bin/python3
"""aiosmtpd with TLS and logins, for the tests of secure mail servers.

Prints the port it listens on (127.0.0.1) on its first line, then serves
until killed. Messages go to DIR/maildir/new; every login attempt is written
to DIR/auth.log (mechanism and login, never the password) so a test can see
whether a password was offered at all.

  secure_smtpd.py DIR CERT KEY MODE [LOGIN PASSWORD]
    starttls        STARTTLS required before anything else; no login
    starttls-auth   STARTTLS, then a login (PLAIN or LOGIN) required
    implicit-auth   TLS from the first byte (as on port 465), login required
    plain-auth      no TLS at all, yet a login is offered and required
    other-auth      STARTTLS, then only XOAUTH2: the access token is PASSWORD;
                    a wrong one is refused the way hosted services do (a 334
                    challenge holding a JSON reason, then 535)
"""
import base64
import os
import socket
import warnings
import ssl
import sys
import time

from aiosmtpd.controller import Controller
from aiosmtpd.handlers import Mailbox
from aiosmtpd.smtp import SMTP, AuthResult


def free_port():
    s = socket.socket()
    s.bind(("127.0.0.1", 0))
    port = s.getsockname()[1]
    s.close()
    return port


def main():
    warnings.simplefilter("ignore")
    outdir, cert, key, mode = sys.argv[1:5]
    login = sys.argv[5].encode() if len(sys.argv) > 5 else b""
    password = sys.argv[6].encode() if len(sys.argv) > 6 else b""
    maildir = os.path.join(outdir, "maildir")
    for sub in ("tmp", "new", "cur"):
        os.makedirs(os.path.join(maildir, sub), exist_ok=True)
    context = ssl.create_default_context(ssl.Purpose.CLIENT_AUTH)
    context.load_cert_chain(cert, key)

    def authenticator(server, session, envelope, mechanism, data):
        with open(os.path.join(outdir, "auth.log"), "a") as log:
            log.write("%s %s\n" % (mechanism, getattr(data, "login", b"").decode(errors="replace")))
        ok = getattr(data, "login", None) == login and getattr(data, "password", None) == password
        return AuthResult(success=ok, handled=False)

    class OtherAuthSMTP(SMTP):
        async def auth_XOAUTH2(self, server, args):
            given = base64.b64decode(args[1]) if len(args) > 1 else b""
            fields = dict(f.split(b"=", 1) for f in given.split(b"\x01") if b"=" in f)
            with open(os.path.join(outdir, "auth.log"), "a") as log:
                log.write("XOAUTH2 %s\n" % fields.get(b"user", b"").decode(errors="replace"))
            if given == b"user=" + login + b"\x01auth=Bearer " + password + b"\x01\x01":
                return AuthResult(success=True, handled=False)
            await self.challenge_auth('{"status":"401","schemes":"bearer","scope":"mail"}')
            return AuthResult(success=False, handled=False)

    class Secure(Controller):
        def factory(self):
            cls = OtherAuthSMTP if mode == "other-auth" else SMTP
            return cls(self.handler, **self.SMTP_kwargs)

    kwargs = {}
    if mode in ("starttls", "starttls-auth", "other-auth"):
        kwargs.update(tls_context=context, require_starttls=True)
    if mode in ("starttls-auth", "implicit-auth", "plain-auth", "other-auth"):
        kwargs.update(auth_required=True, authenticator=authenticator)
    if mode in ("plain-auth", "implicit-auth"):
        # plain-auth: the unsafe server under test. implicit-auth: the
        # connection is TLS from the start, which aiosmtpd does not see.
        kwargs.update(auth_require_tls=False)
    if mode == "other-auth":
        kwargs.update(auth_exclude_mechanism=["PLAIN", "LOGIN"])
    port = free_port()
    controller = Secure(Mailbox(maildir), hostname="127.0.0.1", port=port,
                        ssl_context=context if mode == "implicit-auth" else None,
                        server_hostname="127.0.0.1", **kwargs)
    controller.start()
    print(port, flush=True)
    while True:
        time.sleep(3600)


if __name__ == "__main__":
    main()
