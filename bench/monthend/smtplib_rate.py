#!/usr/bin/python3
"""The plain sender bench_monthend compares with: Python's smtplib sending
COUNT messages over one connection, taken in turn from the saved messages of
LIST (one file a line, as discard_smtpd.py saves them), so that memory holds
only the samples. Only the sending is timed. Prints "wall cpu messages"."""
import smtplib
import sys
import time

port, listing, count = int(sys.argv[1]), sys.argv[2], int(sys.argv[3])
with open(listing, encoding="utf-8") as fh:
    files = [line.strip() for line in fh if line.strip()]

samples = []
for name in files:
    with open(name, "rb") as fh:
        raw = fh.read()
    head, _, body = raw.partition(b"\n\n")
    sender, recipients, kept = "", [], []
    for line in head.split(b"\n"):
        if line.startswith(b"X-MailFrom: "):
            sender = line[12:].decode()
        elif line.startswith(b"X-RcptTo: "):
            recipients = [r.strip() for r in line[10:].decode().split(",")]
        else:
            kept.append(line)
    samples.append((sender, recipients, (b"\n".join(kept) + b"\n\n" + body).replace(b"\n", b"\r\n")))

wall, cpu = time.perf_counter(), time.process_time()
smtp = smtplib.SMTP("127.0.0.1", port)
for i in range(count):
    sender, recipients, data = samples[i % len(samples)]
    smtp.sendmail(sender, recipients, data)
smtp.quit()
print(f"{time.perf_counter() - wall:.4f} {time.process_time() - cpu:.4f} {count}")
