#!/usr/bin/python3
"""The comparison for the e-mail benchmark: the same messages (the .eml files of a
folder) sent by a plain smtplib loop over one connection; prints messages per second."""
import email
import glob
import smtplib
import sys
import time

port, folder = int(sys.argv[1]), sys.argv[2]
files = sorted(glob.glob(folder + "/*.eml"))
messages = [open(f, "rb").read() for f in files]
start = time.monotonic()
with smtplib.SMTP("127.0.0.1", port) as smtp:
    for data in messages:
        msg = email.message_from_bytes(data)
        smtp.sendmail(msg["From"], [msg["To"]], data)
seconds = time.monotonic() - start
print(f"PY_MESSAGES_PER_SEC={len(messages) / seconds:.0f}")
