#!/usr/bin/env python3
"""Makes the sound parts of two sample messages: a TalkLine and a MIDI song.

    python3 resources/sample/make_sound.py BUILD_DIR [SPEECH.WAV]

The voice was spoken by our own speech server (servers/monolog --wav-dir) and
is turned here into the reader's format, 8-bit mono 11025 Hz
(src/sound/voice.wav); the song src/sound/tune.mid is written here note by
note. tazlon-tool (from BUILD_DIR) codes each as the sound block a reply
carries, stored as the raw bytes of the message text (src/sound/*.block).
make_sample.py then puts each block at the end of its message.
"""
import pathlib
import struct
import subprocess
import sys
import wave

HERE = pathlib.Path(__file__).resolve().parent
SOUND = HERE / "src" / "sound"


def voice_from_speech(speech, out):
    """16-bit speech at 22050 Hz -> 8-bit samples at 11025 Hz (pairs averaged)."""
    with wave.open(str(speech)) as w:
        assert w.getsampwidth() == 2 and w.getnchannels() == 1 and w.getframerate() == 22050
        frames = w.readframes(w.getnframes())
    values = struct.unpack("<%dh" % (len(frames) // 2), frames)
    samples = bytearray()
    for i in range(0, len(values) - 1, 2):
        v = (values[i] + values[i + 1]) // 2
        samples.append(max(0, min(255, 128 + v // 256)))
    with wave.open(str(out), "wb") as w:
        w.setnchannels(1)
        w.setsampwidth(1)
        w.setframerate(11025)
        w.writeframes(bytes(samples))


def var_len(n):
    out = [n & 0x7F]
    n >>= 7
    while n:
        out.insert(0, 0x80 | (n & 0x7F))
        n >>= 7
    return bytes(out)


def tune(out):
    """A short fanfare: a melody on the piano over a bass, 120 beats a minute."""
    q = 96  # ticks a quarter note
    melody = [(60, q // 2), (64, q // 2), (67, q // 2), (72, q), (67, q // 2), (72, q * 2),
              (71, q // 2), (69, q // 2), (67, q // 2), (65, q // 2), (64, q), (62, q), (60, q * 2)]
    bass = [(48, q * 2), (43, q * 2), (41, q * 2), (43, q * 2), (48, q * 2)]
    track = bytearray(b"\x00\xFF\x51\x03\x07\xA1\x20")  # tempo: 500000 us a quarter note
    track += b"\x00\xC0\x00\x00\xC1\x20"  # piano, acoustic bass
    events = []
    for channel, notes, velocity in ((0, melody, 96), (1, bass, 80)):
        t = 0
        for note, length in notes:
            events.append((t, 1, bytes([0x90 | channel, note, velocity])))
            events.append((t + length, 0, bytes([0x80 | channel, note, 0])))
            t += length
    events.sort(key=lambda e: (e[0], e[1]))
    now = 0
    for t, _, data in events:
        track += var_len(t - now) + data
        now = t
    track += b"\x00\xFF\x2F\x00"
    song = b"MThd" + struct.pack(">IHHH", 6, 0, 1, q) + b"MTrk" + struct.pack(">I", len(track))
    out.write_bytes(song + bytes(track))


def block(tool, path, out):
    printed = subprocess.run([str(tool), "talk", "encode", str(path)], check=True,
                             capture_output=True).stdout.decode("utf-8")
    raw = bytearray()
    for c in printed:
        if c == "\n":
            raw.append(0xE3)  # the tool prints the packet's line ends as newlines
        elif ord(c) in (0x81, 0x8D, 0x8F, 0x90, 0x9D):
            raw.append(ord(c))
        else:
            raw += c.encode("cp1252")
    out.write_bytes(bytes(raw))


def main():
    build = pathlib.Path(sys.argv[1])
    tool = build / "src" / "tool" / "tazlon-tool"
    if len(sys.argv) > 2:
        voice_from_speech(pathlib.Path(sys.argv[2]), SOUND / "voice.wav")
    tune(SOUND / "tune.mid")
    block(tool, SOUND / "voice.wav", SOUND / "voice.block")
    block(tool, SOUND / "tune.mid", SOUND / "tune.block")
    for name in ("voice.block", "tune.block"):
        print(name, (SOUND / name).stat().st_size, "bytes")


if __name__ == "__main__":
    main()
