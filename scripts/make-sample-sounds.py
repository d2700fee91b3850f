#!/usr/bin/env python3
"""Writes the sample package's sounds (small 8-bit mono WAVs of sine tones) into
content/package/Assets/HotUpdateResources/Other/Audio. The files are checked in; run this again
only to change them."""
import math
import os
import struct
import sys

RATE = 11025


def tone(notes, level):
    """notes: (frequency Hz, seconds) pairs; each note fades in and out over 5 ms."""
    out = []
    for hz, seconds in notes:
        n = int(seconds * RATE)
        fade = int(0.005 * RATE)
        for i in range(n):
            env = min(1.0, i / fade, (n - 1 - i) / fade) if fade else 1.0
            v = level * env * math.sin(2 * math.pi * hz * i / RATE)
            out.append(max(0, min(255, int(round(128 + 127 * v)))))
    return bytes(out)


def wav(samples):
    fmt = struct.pack("<HHIIHH", 1, 1, RATE, RATE, 1, 8)
    body = b"WAVE" + b"fmt " + struct.pack("<I", len(fmt)) + fmt
    body += b"data" + struct.pack("<I", len(samples)) + samples
    if len(samples) % 2:
        body += b"\0"
    return b"RIFF" + struct.pack("<I", len(body)) + body


SOUNDS = {
    # A short looping phrase for the login scene.
    "login_bgm": tone([(392, 0.25), (494, 0.25), (587, 0.25), (494, 0.25)], 0.5),
    "click": tone([(1320, 0.04)], 0.8),
    "toggle_on": tone([(880, 0.03), (1175, 0.04)], 0.7),
    "reward": tone([(784, 0.08), (1047, 0.12)], 0.7),
}

if __name__ == "__main__":
    root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    folder = os.path.join(root, "content/package/Assets/HotUpdateResources/Other/Audio")
    if len(sys.argv) > 1:
        folder = sys.argv[1]
    os.makedirs(folder, exist_ok=True)
    for name, samples in SOUNDS.items():
        with open(os.path.join(folder, name + ".wav"), "wb") as f:
            f.write(wav(samples))
