#!/usr/bin/python3
"""The plain sender bench_mail compares with: Python's smtplib sending the
given saved messages (files of aiosmtpd's maildir) over one connection.

    smtplib_send.py PORT LIST

LIST names one message file a line. The messages are read and made ready
first; only the sending is timed: connecting, one MAIL/RCPT/DATA per message,
QUIT. Prints "wall seconds, processor seconds, messages"."""
import smtplib
import sys
import time

port = int(sys.argv[1])
with open(sys.argv[2], encoding="utf-8") as fh:
    files = [line.strip() for line in fh if line.strip()]

messages = []
for name in files:
    with open(name, "rb") as fh:
        raw = fh.read().replace(b"\r\n", b"\n")
    head, _, body = raw.partition(b"\n\n")
    sender, recipients, kept = "", [], []
    for line in head.split(b"\n"):
        # The server's own trace lines say who sent to whom; they were not sent.
        if line.startswith(b"X-MailFrom: "):
            sender = line[12:].decode()
        elif line.startswith(b"X-RcptTo: "):
            recipients = [r.strip() for r in line[10:].decode().split(",")]
        elif not line.startswith(b"X-Peer: "):
            kept.append(line)
    data = (b"\n".join(kept) + b"\n\n" + body).replace(b"\n", b"\r\n")
    messages.append((sender, recipients, data))

wall, cpu = time.perf_counter(), time.process_time()
smtp = smtplib.SMTP("127.0.0.1", port)
for sender, recipients, data in messages:
    smtp.sendmail(sender, recipients, data)
smtp.quit()
print(f"{time.perf_counter() - wall:.4f} {time.process_time() - cpu:.4f} {len(messages)}")
