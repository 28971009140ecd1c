# The peer of the section benchmark: one Python process that reads the
# uuencoded sections of INPUT and writes each file into FOLDER (open, write,
# close each), decoding its lines with binascii.a2b_uu.
import binascii
import os
import sys

folder = sys.argv[2]
with open(sys.argv[1], "rb") as text:
    name = None
    for line in text:
        if name is None:
            if line.startswith(b"begin "):
                name = line.split(b" ", 2)[2].rstrip(b"\r\n").decode()
                parts = []
        elif line.startswith(b"end"):
            with open(os.path.join(folder, name), "wb") as out:
                out.write(b"".join(parts))
            name = None
        else:
            parts.append(binascii.a2b_uu(line))
