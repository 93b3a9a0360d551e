#!/usr/bin/python3
"""The relay bench_monthend sends to: aiosmtpd on 127.0.0.1 that answers every
message and keeps none, but the first KEEP, saved as the Mailbox handler saves
them (X-MailFrom / X-RcptTo lines first), for the smtplib baseline.

    discard_smtpd.py PORT FOLDER KEEP

Prints "ready" once it listens; when its standard input closes, prints the
number of messages it took and ends."""
import os
import sys

from aiosmtpd.controller import Controller

port, folder, keep = int(sys.argv[1]), sys.argv[2], int(sys.argv[3])


class Discard:
    def __init__(self):
        self.count = 0

    async def handle_DATA(self, server, session, envelope):
        self.count += 1
        if self.count <= keep:
            head = f"X-MailFrom: {envelope.mail_from}\nX-RcptTo: {', '.join(envelope.rcpt_tos)}\n".encode()
            with open(os.path.join(folder, f"{self.count:06d}.eml"), "wb") as fh:
                fh.write(head + envelope.original_content.replace(b"\r\n", b"\n"))
        return "250 OK"


handler = Discard()
controller = Controller(handler, hostname="127.0.0.1", port=port, data_size_limit=0)
controller.start()
print("ready", flush=True)
sys.stdin.read()
controller.stop()
print(handler.count, flush=True)
