#!/usr/bin/env python3
"""Makes the mail fixtures of the decoder's tests with Python's own mail
packages (email, mailbox, quopri), as a mail client writes them. Run it from
any folder; it rewrites the files beside itself. The bytes of every
attachment come from a seeded generator, so each run gives the same files:
the tests compute the same bytes from the same seeds (Bytes below)."""

import binascii
import email.generator
import email.policy
import mailbox
import os
import quopri
import random
import time
from email.message import EmailMessage

HERE = os.path.dirname(os.path.abspath(__file__))


def Bytes(count, seed):
    """count bytes from a linear congruential generator started at seed,
    as the tests make them (MailBytes)."""
    out = bytearray()
    x = seed
    for _ in range(count):
        x = (x * 1103515245 + 12345) % 2**31
        out.append(x >> 16 & 0xFF)
    return bytes(out)


def Text(message):
    return message.as_bytes(policy=email.policy.SMTP.clone(linesep="\n"))


def Write(name, data):
    with open(os.path.join(HERE, name), "wb") as f:
        f.write(data)


def Attachments():
    """A mail with a text body and three attachments: a binary whose long
    non-ASCII name comes as RFC 2231 continuations, a quoted-printable text,
    and an image without a name."""
    m = EmailMessage()
    m["From"] = "Sender <sender@example.org>"
    m["To"] = "reader@example.org"
    m["Subject"] = "three attachments"
    m.set_content("The files are attached.\n\n-- \nSender\n")
    m.add_attachment(Bytes(5000, 1), maintype="application", subtype="octet-stream",
                     filename="Überlange Dateinamen mit Umlauten äöü und noch viel mehr Text.bin")
    m.add_attachment("Zeile eins = 1\nLine two has trailing blanks   \n" + "long " * 40 + "\n",
                     subtype="plain", filename="notes.txt", cte="quoted-printable")
    m.add_attachment(Bytes(300, 2), maintype="image", subtype="png")
    return Text(m)


def Nested():
    """multipart/mixed holding a multipart/alternative, a base64 attachment
    and a forwarded message (message/rfc822) with an attachment of its own."""
    inner = EmailMessage()
    inner["From"] = "other@example.org"
    inner["Subject"] = "forwarded"
    inner.set_content("inner text\n")
    inner.add_attachment(Bytes(1000, 3), maintype="application", subtype="pdf", filename="inner.pdf")

    m = EmailMessage()
    m["From"] = "sender@example.org"
    m["Subject"] = "nested"
    m.set_content("plain body\n")
    m.add_alternative("<p>html body</p>\n", subtype="html")
    m.make_mixed()
    m.add_attachment(Bytes(2000, 4), maintype="application", subtype="zip", filename="outer.zip")
    m.add_attachment(inner)
    return Text(m)


def Letter():
    return "Dear reader,\nFrom now on the files come as attachments.\nRegards\n"


def Box():
    """A mailbox of three messages: "From " lines in a body and in a
    quoted-printable attachment (which the mbox writer quotes), a base64
    attachment, and an unnamed binary part."""
    path = os.path.join(HERE, "box.mbox")
    if os.path.exists(path):
        os.remove(path)
    box = mailbox.mbox(path, create=True)
    bodies = [
        "Hello,\nFrom what I hear the files come tomorrow.\n>From an older reply\nbye\n",
        "With the file.\nFrom here on it is attached.\n",
        "An unnamed part follows.\n",
    ]
    for n, body in enumerate(bodies, 1):
        m = EmailMessage()
        m["From"] = "sender@example.org"
        m["Subject"] = "message %d" % n
        m.set_content(body)
        if n == 1:
            m.add_attachment(Letter(), subtype="plain", filename="letter.txt", cte="quoted-printable")
        if n == 2:
            m.add_attachment(Bytes(700, 5), maintype="application", subtype="octet-stream", filename="box.bin")
        if n == 3:
            m.add_attachment(Bytes(64, 6), maintype="application", subtype="pdf")
        message = mailbox.mboxMessage(m)
        message.set_from("sender@example.org", time.gmtime(86400 * 365 * 30 + n))
        box.add(message)
    box.flush()
    box.close()


def QuotedPrintable():
    """quopri's encoding of text with '=' signs, trailing blanks, a tab and
    lines longer than 76 characters (soft line breaks)."""
    text = ("a = b\tand c==d\n" + "x" * 200 + "\n" + "ends with blanks  \n" + "caf\xe9\n").encode("latin-1")
    Write("quopri.txt", text)
    Write("quopri.qp", quopri.encodestring(text))


def Uu(name, data):
    """A uuencoded file in the layout GNU uuencode writes, its lines made by
    binascii."""
    text = b"begin 644 " + name.encode() + b"\n"
    for i in range(0, len(data), 45):
        text += binascii.b2a_uu(data[i:i + 45], backtick=True)
    return text + b"`\nend\n"


def Yenc(name, data):
    """A single-part yEnc file, line=128, by the draft's rules: NUL, LF, CR
    and '=' escaped everywhere, a tab, a space or a '.' at a line's start and
    a tab or a space at its end."""
    body = bytearray()
    column = 0
    for i, b in enumerate(data):
        c = (b + 42) % 256
        last = column >= 127 or i + 1 == len(data)
        if c in (0, 10, 13, 61) or (column == 0 and c in (9, 32, 46)) or (last and c in (9, 32)):
            body += bytes([61, (c + 64) % 256])
            column += 2
        else:
            body.append(c)
            column += 1
        if column >= 128:
            body += b"\n"
            column = 0
    if column:
        body += b"\n"
    size = str(len(data)).encode()
    return (b"=ybegin line=128 size=" + size + b" name=" + name.encode() + b"\n" + bytes(body) +
            b"=yend size=" + size + b" crc32=" + b"%08x" % binascii.crc32(data) + b"\n")


def EqualsData():
    """Bytes whose uuencoded lines are '=' signs after the first: in
    quoted-printable each becomes =3D, and the lines take soft breaks."""
    return Bytes(90, 10) + b"\x75\xd7\x5d" * 30


def TextPart(message, text, cte):
    """text (bytes) as an inline text part without a name, sent as a mail
    client sends text: in Latin-1, line by line."""
    message.add_attachment(text.decode("latin-1"), subtype="plain", charset="latin-1", cte=cte,
                           disposition="inline")


def TextParts():
    """A mail whose text parts without a name, in base64 and in
    quoted-printable, hold a uuencoded and a yEnc file each, and a last
    one that holds none."""
    m = EmailMessage()
    m["From"] = "sender@example.org"
    m["Subject"] = "files in the text"
    m.set_content("The files follow in the text parts.\n")
    TextPart(m, b"Here is the first:\n\n" + Uu("uu-b64.bin", Bytes(1000, 7)) + b"\n-- \nSender\n", "base64")
    TextPart(m, b"The second, full of = signs:\n" + Uu("uu-qp.bin", EqualsData()), "quoted-printable")
    TextPart(m, Yenc("y-b64.bin", Bytes(3000, 8)), "base64")
    TextPart(m, b"yEnc in quoted-printable:\n" + Yenc("y-qp.bin", Bytes(2000, 9)), "quoted-printable")
    TextPart(m, b"No file here; begin the day with one.\nbeginning\n=y\n", "base64")
    return Text(m)


def NestedText():
    """multipart/mixed holding a multipart/alternative whose plain text is
    in base64 with a uuencoded file, and a forwarded message whose text is
    in quoted-printable with a yEnc file."""
    inner = EmailMessage()
    inner["From"] = "other@example.org"
    inner["Subject"] = "forwarded"
    inner.set_content((b"Forwarded:\n" + Yenc("forwarded.bin", Bytes(500, 12))).decode("latin-1"),
                      charset="latin-1", cte="quoted-printable")

    m = EmailMessage()
    m["From"] = "sender@example.org"
    m["Subject"] = "nested text"
    m.set_content((b"The file:\n" + Uu("alternative.bin", Bytes(200, 11))).decode("latin-1"), cte="base64")
    m.add_alternative("<p>The file is in the plain text.</p>\n", subtype="html")
    m.make_mixed()
    m.add_attachment(inner)
    return Text(m)


if __name__ == "__main__":
    random.seed(19)
    Write("attachments.eml", Attachments())
    Write("nested.eml", Nested())
    Box()
    QuotedPrintable()
    Write("textparts.eml", TextParts())
    Write("nestedtext.eml", NestedText())
