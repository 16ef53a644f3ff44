#!/usr/bin/env python3
"""Prints the header pairs Python's email parser (policy compat32) finds in
the header block of each file named by the arguments: a line "#" before
each file, then one line per field, the name and the raw value (line breaks
of folded lines included), each as hexadecimal bytes, separated by a blank."""
import sys
from email.parser import BytesParser
from email.policy import compat32

for path in sys.argv[1:]:
    with open(path, "rb") as f:
        data = f.read()
    msg = BytesParser(policy=compat32).parsebytes(data, headersonly=True)
    print("#")
    for name, value in msg.items():
        print(name.encode("ascii", "surrogateescape").hex(), str(value).encode("ascii", "surrogateescape").hex())
