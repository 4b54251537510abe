#!/usr/bin/env python3
"""Writes the crafted seed inputs of the fuzz targets into fuzz/seeds/<target>/.

Each seed is a file that once broke a reader or the conversion: WAVE headers whose block
align disagrees with channels x bits/8 (3, 2, 1 and 65535 for 16-bit stereo), 65535
channels, a zero-bit format; and remote-control sessions (long paths, UTF-8 names and
malformed UTF-8, SETFORMAT garbage, clients that log in and then go silent). Run from the repository root: python3 fuzz/seeds/make_seeds.py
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


# remote_fuzz: the first byte picks the echo (value % 3: none, plain, mask), a whole dialogue
# behind the password "pw" (bit 2) and a client that stays connected and silent after its
# bytes (bit 3); the rest is what the client types.
LONG = '/music/' + 'l' * 300 + '.wav'
REMOTE = {
    'long_path_play': (1, 'PLAY ' + LONG + '\r'),
    'long_path_setfile': (0, 'SETFILE "' + LONG + '"\rGETFILE\r'),
    'over_long_line': (1, 'PLAY /' + 'x' * 5000 + '\r'),
    'utf8_name': (1, 'PLAY "/music/Caf\u00e9 \u00f1.wav"\rSHOW STATE\r'),
    'utf8_unquoted': (2, 'SETFILE /music/\u00c5ngstr\u00f6m\u266b\U0001F3B5.wav\rGETFILE\r'),
    'utf8_backspace': (1, 'PLAY /m/\u00e9\u266b\U0001F3B5\b\b\bz\r'),
    'setformat_8bit_mp3': (0, 'SETFORMAT 1 1 8 1 8000 5 8\r'),
    'setformat_garbage': (0, 'SETFORMAT x y z\rSETFORMAT -1 99999999999 0 0 0 0 0 0\r'
                             'SETFORMAT 7 3 12 0 100000 0 500\rSETFORMAT\rGETFORMAT\r'),
    'password_then_commands': (4 | 1, 'pw\rSHOW STATE\rPLAYLIST ADD /m/a.wav\rEXIT\r'),
    'password_wrong': (4, 'PW\r'),
    'password_then_silent': (4 | 8 | 2, 'pw\rSHOW PLAYLIST\r'),
    'silent_at_password': (4 | 8, 'p'),
    'slow_half_line': (4 | 8, 'pw\rSHOW ST'),
}
MALFORMED_UTF8 = [b'\xc3\x28', b'\xc0\xaf', b'\xed\xa0\x80', b'\xf4\x90\x80\x80', b'\xe2\x82\r',
                  b'\xff\xfb\x01', b'\x80\x80', b'\xf0\x9f\x8e']
for name, (mode, text) in REMOTE.items():
    save('remote', name, bytes([mode]) + text.encode('utf-8'))
save('remote', 'utf8_malformed', bytes([1]) + b'PLAY /m/' + b'|'.join(MALFORMED_UTF8) + b'.wav\r')
