#!/usr/bin/env python3
"""Writes the crafted seed inputs of the fuzz targets into fuzz/seeds/<target>/.

Each seed is a file that once broke a reader or the conversion: WAVE headers whose block
align disagrees with channels x bits/8 (3, 2, 1 and 65535 for 16-bit stereo), 65535
channels, a zero-bit format. Run from the repository root: python3 fuzz/seeds/make_seeds.py
"""
import math
import os
import struct

HERE = os.path.dirname(os.path.abspath(__file__))


def wave(channels, bits, align, rate=44100, frames=300, tag=1):
    data = bytearray()
    for i in range(frames):
        v = int(12000 * math.sin(2 * math.pi * 1000.5 * i / rate))
        data += struct.pack('<hh', v, -v)
    fmt = struct.pack('<HHIIHH', tag, channels, rate, (rate * align) & 0xFFFFFFFF, align, bits)
    body = b'WAVE' + b'fmt ' + struct.pack('<I', 16) + fmt + b'data' + struct.pack('<I', len(data)) + bytes(data)
    return b'RIFF' + struct.pack('<I', len(body)) + body


CRAFTED = {
    'align3': wave(2, 16, 3),
    'align2': wave(2, 16, 2),
    'align1': wave(2, 16, 1),
    'align65535': wave(2, 16, 65535),
    'channels65535': wave(65535, 16, 65535),
    'channels65535_8bit': wave(65535, 8, 65535),
    'bits0': wave(2, 0, 4),
    'good16stereo': wave(2, 16, 4),
}


def save(target, name, data):
    folder = os.path.join(HERE, target)
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, name), 'wb') as f:
        f.write(data)


for name, data in CRAFTED.items():
    save('wave', name + '.wav', data)
    # convert_fuzz: the first byte picks the extension (bits 0-1: .wav), the output format
    # (bits 2-4: 0 is 22050 Hz 8-bit mono, 3 is 88200 Hz 8-bit stereo: rate changes through a
    # work file) and the resampling after it (bit 5: decimate to 11025 Hz, else up to 48000).
    save('convert', name, bytes([0x00]) + data)
    save('convert', name + '_down', bytes([0x2C]) + data)
    # resample_fuzz: eight bytes of format choices, then the data chunk.
    channels, bits, align = struct.unpack('<H', data[22:24])[0], struct.unpack('<H', data[34:36])[0], struct.unpack('<H', data[32:34])[0]
    head = bytes([255 if channels == 65535 else channels & 0xFF, bits & 0xFF, align & 0xFF, align >> 8, 5, 2, 1, 0])
    for path in range(3):
        save('resample', '%s_%d' % (name, path), head[:7] + bytes([path]) + data[44:])
