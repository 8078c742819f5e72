#!/usr/bin/env python3
"""Writes the seed corpora of the audio-file, wave-image, sample-bank and
key-map fuzzers (small files, committed). Run from anywhere:
    python3 fuzz/wavefile/make_seeds.py
"""
import os
import struct

HERE = os.path.dirname(os.path.abspath(__file__))
FUZZ = os.path.dirname(HERE)


def write(folder, name, data):
    path = os.path.join(FUZZ, folder, "corpus", name)
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb") as f:
        f.write(data)


def chunk(cid, data, big=False):
    size = struct.pack(">I" if big else "<I", len(data))
    return cid + size + data + (b"\0" if len(data) & 1 else b"")


def riff(chunks):
    body = b"WAVE" + b"".join(chunks)
    return b"RIFF" + struct.pack("<I", len(body)) + body


def fmt(channels, rate, bits):
    align = channels * bits // 8
    return chunk(b"fmt ", struct.pack("<HHIIHH", 1, channels, rate, rate * align, align, bits))


def smpl(unity, start, end, loop_type=0):
    head = struct.pack("<9I", 0, 0, 22676, unity, 0, 0, 0, 1, 0)
    return chunk(b"smpl", head + struct.pack("<6I", 0, loop_type, start, end, 0, 0))


def extended(rate):
    e = rate.bit_length() - 1
    return struct.pack(">HQ", 16383 + e, rate << (63 - e))


def aiff(chunks):
    body = b"AIFF" + b"".join(chunks)
    return b"FORM" + struct.pack(">I", len(body)) + body


def comm(channels, frames, bits, rate):
    return chunk(b"COMM", struct.pack(">HIH", channels, frames, bits) + extended(rate), True)


def ssnd(data):
    return chunk(b"SSND", struct.pack(">II", 0, 0) + data, True)


def samples16(n, channels=1, endian="<"):
    return b"".join(struct.pack(endian + "h", (i * 997) % 65536 - 32768) for i in range(n * channels))


def wave_image(n, rate=44100, root=60, loop=(0, 0, 0)):
    return struct.pack("<HBBIBIII", rate, 16, 1, n, root, *loop) + samples16(n)


# --- WAV and AIFF files (first byte: 1 WAV, 0 AIFF) -------------------------
write("wavefile", "mono16.wav", b"\1" + riff([fmt(1, 44100, 16), chunk(b"data", samples16(24))]))
write("wavefile", "stereo8.wav", b"\1" + riff([fmt(2, 22050, 8), chunk(b"data", bytes(range(40)))]))
write("wavefile", "loop.wav", b"\1" + riff([fmt(1, 48000, 16), chunk(b"junk", b"odd"),
                                            chunk(b"data", samples16(32)), smpl(48, 4, 20)]))
write("wavefile", "stereo16_loop.wav", b"\1" + riff([fmt(2, 44100, 16), chunk(b"data", samples16(16, 2)),
                                                     smpl(72, 2, 9, 1)]))
write("wavefile", "mono16.aif", b"\0" + aiff([comm(1, 20, 16, 44100), ssnd(samples16(20, 1, ">"))]))
write("wavefile", "stereo8.aif", b"\0" + aiff([comm(2, 10, 8, 8000), ssnd(bytes(range(20)))]))
mark = struct.pack(">H", 2) + struct.pack(">HI", 1, 3) + b"\x01a" + struct.pack(">HI", 2, 15) + b"\x03end"
inst = bytes([50, 0, 0, 127, 1, 127]) + struct.pack(">h3H3H", 0, 1, 1, 2, 0, 0, 0)
write("wavefile", "loop.aif", b"\0" + aiff([comm(1, 20, 16, 32000), ssnd(samples16(20, 1, ">")),
                                            chunk(b"MARK", mark, True), chunk(b"INST", inst, True)]))

# --- wave images ---------------------------------------------------------------
write("waveimage", "empty.img", wave_image(0))
write("waveimage", "short.img", wave_image(8, 44100, 60, (1, 6, 1)))
write("waveimage", "rate96k.img", wave_image(20, 96000 - 65536, 72, (0, 19, 3)))


# --- sample bank and key-map images ---------------------------------------------
def record(name, ident, frames, linked, link, pan=0.5, loop=(0, 0), play_mode=1):
    rec = name.encode().ljust(256, b"\0")
    rec += struct.pack("<iIIi", ident, frames, 1 if linked else 0, link)
    rec += struct.pack("<d", 44100.0)
    rec += struct.pack("<iiIIIiiII", 60, 0, 1, 0, frames - 1, 1 if loop[1] else 0, play_mode, *loop)
    rec += struct.pack("<dd", 1.0, pan)
    return rec + wave_image(frames)


def zone(sample, ln, hn, lv, hv):
    return struct.pack("<5i", sample, ln, hn, lv, hv)


BANK = b"Zv10100A"
KEYMAP = b"Zv10100R"
write("samplebank", "empty.bank", BANK + struct.pack("<II", 0, 0) + BANK)
write("samplebank", "mono.bank", BANK + struct.pack("<II", 1, 1) + struct.pack("<ii", 2, 1)
      + zone(0, 0, 127, 0, 127) + record("mono.wav", 0, 12, False, -1, loop=(2, 9), play_mode=4) + BANK)
write("samplebank", "pair.bank", BANK + struct.pack("<II", 2, 3)
      + struct.pack("<ii", 0, 2) + struct.pack("<ii", 5, 1)
      + zone(3, 0, 59, 0, 127) + zone(4, 60, 127, 0, 127) + zone(3, 10, 20, 30, 40)
      + record("pair_L", 3, 6, True, 4, 0.0) + record("pair_R", 4, 6, True, 3, 1.0)
      + record("one", 9, 4, False, -1) + BANK)
write("keymap", "absent.keymap", KEYMAP + struct.pack("<ii", 0, 0) + KEYMAP)
write("keymap", "mono.keymap", KEYMAP + struct.pack("<ii", 1, 1) + zone(0, 36, 48, 1, 127)
      + record("kick", 0, 10, False, -1) + KEYMAP)
write("keymap", "pair.keymap", KEYMAP + struct.pack("<ii", 2, 3) + zone(0, 0, 40, 0, 127) + zone(2, 41, 80, 0, 127)
      + record("pad_L", 0, 6, True, 1, 0.0) + record("pad_R", 1, 6, True, 0, 1.0)
      + record("hat", 2, 4, False, -1) + KEYMAP)
