#!/usr/bin/env python3
"""Builds the sample packet TAZLON.QWK from the text files under src/.

The sources are UTF-8 text: each is turned into the board's code page
(CP 437); "{ESC}" stands for the escape byte of ANSI colour codes. Messages
(src/messages/*.msg) are a few "Field: value" lines, a line "---" and the
body; a field "Sound: NAME" puts the sound block src/sound/NAME (raw bytes,
made by make_sound.py) at the end of the body, behind the line that tells
other readers what follows. Message lines end with the byte 0xE3 in
MESSAGES.DAT, as in every QWK packet. The other text files keep CR LF line ends.

The packet is zipped with Info-ZIP zip, every file dated at the packet's
time, so that running this again gives the same bytes:

    python3 resources/sample/make_sample.py
"""
import os
import pathlib
import shutil
import subprocess
import sys
import tempfile
import time

HERE = pathlib.Path(__file__).resolve().parent
SRC = HERE / "src"
OUT = HERE / "TAZLON.QWK"
CODE_PAGE = "cp437"
PACKET_TIME = (2026, 12, 14, 19, 45, 0)
BLOCK = 128
TEXT_FILES = ["NEWFILES.DAT", "BLT-0.1", "WELCOME", "NEWS", "GOODBYE"]


def to_board(text):
    return text.replace("{ESC}", "\x1b").encode(CODE_PAGE)


def field(value, width, what):
    data = to_board(value)
    if len(data) > width:
        sys.exit(f"{what} longer than {width}: {value!r}")
    return data.ljust(width, b" ")


def read_message(path):
    head, _, body = path.read_text(encoding="utf-8").partition("\n---\n")
    fields = {}
    for line in head.splitlines():
        key, _, value = line.partition(":")
        fields[key.strip()] = value[1:] if value.startswith(" ") else value
    fields["body"] = body
    return fields


def message_bytes(m, logical):
    body = to_board(m["body"].rstrip("\n")).replace(b"\n", b"\xe3") + b"\xe3"
    if m.get("Sound"):
        body += b"Next lines meaning sound for Tazlon users\xe3"
        body += (SRC / "sound" / m["Sound"]).read_bytes()
    blocks = (len(body) + BLOCK - 1) // BLOCK + 1
    status = (m.get("Status") or " ")[:1] or " "
    header = b"".join([
        field(status, 1, "status"),
        field(m["Number"], 7, "number"),
        field(m["Date"], 8, "date"),
        field(m["Time"], 5, "time"),
        field(m["To"], 25, "To"),
        field(m["From"], 25, "From"),
        field(m["Subject"], 25, "Subject"),
        b" " * 12,  # password
        field(m.get("Reference", ""), 8, "reference"),
        field(str(blocks), 6, "block count"),
        b"\xe1",  # active
        int(m["Conference"]).to_bytes(2, "little"),
        logical.to_bytes(2, "little"),
        b" ",  # network tag
    ])
    assert len(header) == BLOCK
    return header + body.ljust((blocks - 1) * BLOCK, b" ")


def crlf_file(path):
    lines = path.read_text(encoding="utf-8").splitlines()
    return b"".join(to_board(line) + b"\r\n" for line in lines)


def main():
    messages = [read_message(p) for p in sorted((SRC / "messages").glob("*.msg"))]
    conferences = []
    for line in (SRC / "conferences.txt").read_text(encoding="utf-8").splitlines():
        if line and not line.startswith("#"):
            number, _, name = line.partition("|")
            conferences.append((int(number), name))

    control = []
    for line in (SRC / "control.txt").read_text(encoding="utf-8").splitlines():
        if line.startswith("#"):
            continue
        if line == "@MESSAGES@":
            control.append(str(len(messages)))
        elif line == "@CONFERENCES@":
            control.append(str(len(conferences) - 1))
            for number, name in conferences:
                control += [str(number), name]
        else:
            control.append(line)

    block0 = field("Produced by QuayMail 2.4 for the Tazlon Sample BBS", BLOCK, "block 0")
    files = {
        "CONTROL.DAT": b"".join(to_board(line) + b"\r\n" for line in control),
        "MESSAGES.DAT": block0 + b"".join(message_bytes(m, i + 1) for i, m in enumerate(messages)),
        "DOOR.ID": crlf_file(SRC / "DOOR.ID"),
    }
    for name in TEXT_FILES:
        files[name] = crlf_file(SRC / name)

    stamp = time.mktime(PACKET_TIME + (0, 0, -1))
    with tempfile.TemporaryDirectory() as tmp:
        tmp = pathlib.Path(tmp)
        for name, data in files.items():
            (tmp / name).write_bytes(data)
            os.utime(tmp / name, (stamp, stamp))
        out = tmp / "TAZLON.QWK"
        subprocess.run(["zip", "-q", "-X", "-D", "-9", str(out)] + list(files), cwd=tmp,
                       check=True)
        shutil.copyfile(out, OUT)
    os.utime(OUT, (stamp, stamp))
    print(f"{OUT.name}: {len(messages)} messages, {len(conferences)} conferences, "
          f"{OUT.stat().st_size} bytes")


if __name__ == "__main__":
    main()
