#!/usr/bin/env python3
"""Writes the crafted seed inputs of the fuzz targets into fuzz/seeds/<target>/.

Each seed is a file that once broke a reader or the conversion: WAVE headers whose block
align disagrees with channels x bits/8 (3, 2, 1 and 65535 for 16-bit stereo), 65535
channels, a zero-bit format; WAVE files of 24/32-bit integers, floats and other codings;
MP3 frames behind ID3v2 tags (footer, padding, several tags, frame headers inside a tag),
Ogg and FLAC heads and lone sync patterns; and remote-control sessions (long paths, UTF-8
names and malformed UTF-8, SETFORMAT garbage, clients that log in and then go silent).
Where the lame encoder is installed, a file of its own with the tag fields that once misled
the MP3 reader is added; where flac, oggenc and opusenc are, a short file of each.
Run from the repository root: python3 fuzz/seeds/make_seeds.py
"""
import math
import os
import shutil
import struct
import subprocess
import tempfile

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


# ---- MP3 reader (mp3_fuzz): ID3v2 tags in front of real frames, and things that are not MP3.

def id3v2(body, version=3, flags=0):
    size = len(body)
    syncsafe = bytes([(size >> 21) & 0x7F, (size >> 14) & 0x7F, (size >> 7) & 0x7F, size & 0x7F])
    tag = b'ID3' + bytes([version, 0, flags]) + syncsafe + body
    if flags & 0x10:
        tag += b'3DI' + bytes([version, 0, flags]) + syncsafe
    return tag


def frame(header, length, fill=0x55):
    return bytes(header) + bytes([fill]) * (length - 4)


# Frames of MPEG-1 Layer III, 128 kbps, 44.1 kHz joint stereo (417 bytes, 418 when padded):
# a decoder takes their empty bodies for silence.
MP3_FRAMES = b''.join(frame([0xFF, 0xFB, 0x90 | (2 if i % 3 == 1 else 0), 0x44], 418 if i % 3 == 1 else 417)
                      for i in range(6))
# A run of 48 kHz Layer III headers (384 bytes apart) as a tag body could hold them.
FAKE_RUN = b''.join(frame([0xFF, 0xFB, 0x94, 0x40], 384, 0x20) for _ in range(5))
UTF16_TEXT = b'TIT2' + struct.pack('>I', 29) + b'\x00\x00\x01\xff\xfeE\x00v\x00e\x00n\x00i\x00n\x00g\x00 \x00S\x00t\x00u\x00d\x00y\x00'


def ogg_page(payload, seq):
    head = b'OggS' + bytes([0, 2 if seq == 0 else 0]) + struct.pack('<qII', 0, 1, seq) + b'\x00\x00\x00\x00'
    segments = [255] * (len(payload) // 255) + [len(payload) % 255]
    return head + bytes([len(segments)]) + bytes(segments) + payload


MP3_SEEDS = {
    'plain.mp3': MP3_FRAMES,
    'id3v23_utf16.mp3': id3v2(UTF16_TEXT) + MP3_FRAMES,
    'id3v24_footer.mp3': id3v2(UTF16_TEXT, version=4, flags=0x10) + MP3_FRAMES,
    'id3_padding_outside.mp3': id3v2(UTF16_TEXT) + bytes(700) + MP3_FRAMES,
    'id3_two_tags.mp3': id3v2(UTF16_TEXT, version=4, flags=0x10) + bytes(64) + id3v2(FAKE_RUN) + MP3_FRAMES,
    'id3_sync_run_inside.mp3': id3v2(FAKE_RUN + bytes(100)) + MP3_FRAMES,
    'id3_size_past_end.mp3': b'ID3\x03\x00\x00\x7f\x7f\x7f\x7f' + MP3_FRAMES,
    'id3_size_not_syncsafe.mp3': b'ID3\x03\x00\x00\x00\x00\x81\x00' + MP3_FRAMES,
    'id3_cut_short.mp3': id3v2(UTF16_TEXT)[:20],
    'ogg_pages.ogg': ogg_page(b'\x01vorbis' + bytes(23), 0) + ogg_page(bytes([0xFF, 0xFB, 0x90, 0x44]) * 60, 1),
    'flac_head.flac': b'fLaC' + bytes([0x80, 0, 0, 34]) + bytes(34) + bytes([0xFF, 0xF8, 0x69, 0x18]) * 30,
    'lone_sync.bin': bytes((i * 73 + 11) % 251 + 1 for i in range(3000)) + bytes([0xFF, 0xFB, 0x90, 0x40]) + bytes(range(1, 200)),
    'text_with_sync.txt': b'Notes for the session.\n' + bytes([0xFF, 0xFB, 0x90, 0x40]) + b'Bring cables.\n',
    'frames_then_id3v1.mp3': MP3_FRAMES + b'TAG' + bytes(125),
}
for name, data in MP3_SEEDS.items():
    save('mp3', name, data)
if shutil.which('lame'):
    with tempfile.TemporaryDirectory() as tmp:
        pcm = os.path.join(tmp, 'in.wav')
        with open(pcm, 'wb') as f:
            f.write(wave(2, 16, 4, rate=44100, frames=2000))
        out = os.path.join(HERE, 'mp3', 'lame_tagged.mp3')
        subprocess.run(['lame', '--quiet', '-b', '32', '--tt', 'Evening Study', '--ta', 'Test Band',
                        '--tl', 'Review Album', '--ty', '2024', pcm, out], check=True)


# ---- FLAC, Vorbis and Opus reader (snd_fuzz): short files of the formats' own encoders, where
# they are installed.
SND_ENCODERS = {
    'tone.flac': ['flac', '-s', '-f', '--no-padding', '-o', '{out}', '{pcm}'],
    'tone.ogg': ['oggenc', '-Q', '-o', '{out}', '{pcm}'],
    'tone.opus': ['opusenc', '--quiet', '--bitrate', '8', '{pcm}', '{out}'],
}
with tempfile.TemporaryDirectory() as tmp:
    pcm = os.path.join(tmp, 'in.wav')
    with open(pcm, 'wb') as f:
        f.write(wave(2, 16, 4, rate=8000, frames=2400))
    os.makedirs(os.path.join(HERE, 'snd'), exist_ok=True)
    for name, command in SND_ENCODERS.items():
        if shutil.which(command[0]):
            out = os.path.join(HERE, 'snd', name)
            subprocess.run([c.format(out=out, pcm=pcm) for c in command], check=True)


# ---- WAVE reader (wave_fuzz): samples wider than 16 bits and codings other than integers.

def wave_coded(tag, channels, bits, frames=200, extensible_sub=None, rate=44100):
    width = (bits + 7) // 8
    align = channels * width
    data = bytearray()
    for i in range(frames):
        v = math.sin(2 * math.pi * 997.3 * i / rate) * 0.5
        for c in range(channels):
            if tag == 3 or extensible_sub == 3:
                data += struct.pack('<f' if bits == 32 else '<d', v if c == 0 else -v)
            else:
                data += int(v * (1 << (8 * width - 1))).to_bytes(width, 'little', signed=True)
    if extensible_sub is not None:
        guid = struct.pack('<IHH', extensible_sub, 0, 0x10) + bytes([0x80, 0, 0, 0xAA, 0, 0x38, 0x9B, 0x71])
        fmt = struct.pack('<HHIIHHHHI', 0xFFFE, channels, rate, rate * align, align, bits, 22, bits, 3) + guid
    else:
        fmt = struct.pack('<HHIIHH', tag, channels, rate, rate * align, align, bits)
    body = b'WAVE' + b'fmt ' + struct.pack('<I', len(fmt)) + fmt + b'data' + struct.pack('<I', len(data)) + bytes(data)
    return b'RIFF' + struct.pack('<I', len(body)) + body


WIDE = {
    'int24stereo': wave_coded(1, 2, 24),
    'int32mono': wave_coded(1, 1, 32),
    'float32stereo': wave_coded(3, 2, 32),
    'float64mono': wave_coded(3, 1, 64),
    'extensible_float32': wave_coded(0, 2, 32, extensible_sub=3),
    'extensible_pcm24': wave_coded(0, 2, 24, extensible_sub=1),
    'extensible_cut': wave_coded(0, 2, 24, extensible_sub=1)[:50],
    'alaw': wave_coded(6, 1, 8),
    'float32_odd_data': wave_coded(3, 1, 32, frames=3)[:-1],
}
for name, data in WIDE.items():
    save('wave', name + '.wav', data)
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
