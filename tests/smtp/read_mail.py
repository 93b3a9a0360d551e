#!/usr/bin/python3
"""Prints one saved message as JSON, parsed by Python's email package the way a
mail program would read it: decoded headers, body lines, attachments."""
import base64
import json
import sys
from email import policy
from email.parser import BytesParser

with open(sys.argv[1], "rb") as fh:
    raw = fh.read()
msg = BytesParser(policy=policy.default).parsebytes(raw)
body = msg.get_body(preferencelist=("plain",))
attachments = []
for part in msg.iter_attachments():
    attachments.append({
        "filename": part.get_filename(),
        "content_type": part.get_content_type(),
        "data": base64.b64encode(part.get_payload(decode=True)).decode(),
    })
text = body.get_content() if body is not None else ""
print(json.dumps({
    "from": str(msg["From"]),
    "from_name": msg["From"].addresses[0].display_name if msg["From"] else "",
    "from_address": msg["From"].addresses[0].addr_spec if msg["From"] else "",
    "to": str(msg["To"]),
    "cc": str(msg["Cc"]) if msg["Cc"] else "",
    "subject": str(msg["Subject"]),
    "x_mailer": str(msg["X-Mailer"]) if msg["X-Mailer"] else "",
    "date": str(msg["Date"]) if msg["Date"] else "",
    "message_id": str(msg["Message-ID"]) if msg["Message-ID"] else "",
    "header_names": [k for k in msg.keys()],
    "rcpt_to": str(msg["X-RcptTo"]) if msg["X-RcptTo"] else "",
    "content_type": msg.get_content_type(),
    "body_lines": text.split("\n")[:-1] if text.endswith("\n") else text.split("\n"),
    "body_charset": body.get_content_charset() if body is not None else "",
    "attachments": attachments,
    "defects": len(msg.defects),
    "raw_has_bare_lf": b"\n" in raw.replace(b"\r\n", b""),
}))
