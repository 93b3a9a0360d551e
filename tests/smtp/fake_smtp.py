#!/usr/bin/python3
"""A small misbehaving SMTP server for the client's failure tests.

Prints the port it listens on (127.0.0.1, chosen by the system) on its first
line, then serves connections one after the other until killed.

  fake_smtp.py DIR MODE [ARG]
    normal          behaves; saves each message as DIR/NNN.eml
    refuse ADDR     answers 550 to RCPT TO:<ADDR>, behaves otherwise
    slow SECONDS    waits SECONDS before every answer after the greeting
    drop_in_data    closes the connection after the first chunk of DATA
    garbage         answers the greeting, then only garbage
    silent          accepts connections and never says anything
    vrfy            knows the user "alice" and the list "staff"
"""
import os
import socket
import sys
import time


def serve(conn, outdir, mode, arg, counter):
    f = conn.makefile("rb")

    def say(line):
        if mode == "slow" and not line.startswith("220 fake"):
            time.sleep(float(arg))
        conn.sendall(line.encode() + b"\r\n")

    if mode == "silent":
        time.sleep(3600)
        return
    say("220 fake ESMTP ready")
    while True:
        raw = f.readline(100000)
        if not raw:
            return
        line = raw.decode("utf-8", "replace").rstrip("\r\n")
        verb = line.split(" ", 1)[0].upper()
        if mode == "garbage":
            conn.sendall(b"hello? \x00\xff not smtp at all\r\n")
            continue
        if verb == "EHLO":
            say("250-fake greets " + line[5:])
            say("250-8BITMIME")
            say("250 HELP")
        elif verb == "HELO":
            say("250 fake")
        elif verb == "MAIL":
            say("250 OK")
        elif verb == "RCPT":
            if mode == "refuse" and arg.lower() in line.lower():
                say("550 5.1.1 <%s>: Recipient address rejected: no such mailbox" % arg)
            else:
                say("250 OK")
        elif verb == "DATA":
            say("354 End data with <CR><LF>.<CR><LF>")
            if mode == "drop_in_data":
                f.readline(100000)
                conn.shutdown(socket.SHUT_RDWR)
                conn.close()
                return
            lines = []
            while True:
                d = f.readline(1000000)
                if not d:
                    return
                if d in (b".\r\n", b".\n"):
                    break
                if d.startswith(b".."):
                    d = d[1:]
                lines.append(d)
            counter[0] += 1
            with open(os.path.join(outdir, "%03d.eml" % counter[0]), "wb") as out:
                out.write(b"".join(lines))
            say("250 OK queued")
        elif verb == "RSET":
            say("250 OK")
        elif verb == "NOOP":
            say("250 OK")
        elif verb == "VRFY":
            if mode == "vrfy" and line[5:].strip() == "alice":
                say("250 Alice <alice@example.com>")
            else:
                say("550 unknown user")
        elif verb == "EXPN":
            if mode == "vrfy" and line[5:].strip() == "staff":
                say("250-<alice@example.com>")
                say("250 <bob@example.com>")
            else:
                say("550 no such list")
        elif verb == "QUIT":
            say("221 bye")
            return
        else:
            say("500 unknown command")


def main():
    outdir, mode = sys.argv[1], sys.argv[2]
    arg = sys.argv[3] if len(sys.argv) > 3 else ""
    srv = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    srv.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    srv.bind(("127.0.0.1", 0))
    srv.listen(5)
    print(srv.getsockname()[1], flush=True)
    counter = [0]
    while True:
        conn, _ = srv.accept()
        try:
            serve(conn, outdir, mode, arg, counter)
        except OSError:
            pass
        finally:
            try:
                conn.close()
            except OSError:
                pass


if __name__ == "__main__":
    main()
