#!/usr/bin/env bash
# Makes the small audio files the engine tests play: short tones and sweeps
# as MP3 (CBR, VBR with and without a Xing tag, VBRI, free format, MPEG-2),
# WAV in every common sample format, damaged or disguised files, and files
# tagged as other tools tag them (tags_*). The results are committed, so the
# tests need none of these tools.
# Needs: sox, lame, ImageMagick (convert), python3.   Usage: tools/make_audio_fixtures.sh [outdir]
set -euo pipefail
out=${1:-"$(cd "$(dirname "$0")/.." && pwd)/tests/fixtures/audio"}
mkdir -p "$out"
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

# Pictures for the tagged files: a JPEG cover and a PNG (ImageMagick,
# stripped of dates so each run gives the same bytes).
convert -size 16x16 'xc:#c03020' -strip -quality 80 "$out/tags_cover.jpg"
convert -size 8x8 'xc:#2050a0' -strip -define png:exclude-chunks=date,time "$tmp/other.png"

# Sources. The sweep (a noise burst, then 300 Hz rising to 3 kHz) gives each
# moment its own waveform, so a seek can be checked against the samples; the
# burst makes the first frames far denser than the rest, which is what throws
# a length guessed from the first frame.
sox -R -V1 -n -r 44100 -c 2 -b 16 "$tmp/burst.wav" synth 0.15 whitenoise gain -3
sox -R -V1 -n -r 44100 -c 2 -b 16 "$tmp/sweep.wav" synth 2 sine 300-3000 gain -9
sox -R -V1 "$tmp/burst.wav" "$tmp/sweep.wav" "$tmp/vbrsrc.wav"
sox -R -V1 -n -r 44100 -c 2 -b 16 "$tmp/tone.wav" synth 1 sine 440 sine 660 gain -6
sox -R -V1 -n -r 22050 -c 1 -b 16 "$tmp/tone22.wav" synth 1 sine 440 gain -6
sox -R -V1 -n -r 32000 -c 1 -b 16 "$tmp/tone32.wav" synth 0.5 sine 500 gain -6

# MP3. lame writes a Xing/Info frame with the LAME tag unless -t.
lame --quiet -b 192 "$tmp/tone.wav" "$out/cbr192.mp3"
lame --quiet -V 5 "$tmp/vbrsrc.wav" "$out/vbr_xing.mp3"
lame --quiet -V 5 -t "$tmp/vbrsrc.wav" "$out/vbr_noxing.mp3"
lame --quiet -b 32 "$tmp/tone22.wav" "$out/mpeg2_mono.mp3"
lame --quiet --freeformat -b 200 "$tmp/tone32.wav" "$out/freeformat.mp3"
# A 2 s tone and its LAME encoding, both kept: decoded, the MP3 has exactly
# the source's frames (the encoder's delay and padding trimmed).
sox -R -V1 -n -r 44100 -c 1 -b 16 "$out/gapless_src.wav" synth 2 sine 440 gain -6
lame --quiet -b 128 "$out/gapless_src.wav" "$out/gapless.mp3"

# Tagged MP3: lame's own ID3v2.3 tag in UTF-16 with the cover, and the same
# short tone untagged for the tags written below.
sox -R -V1 -n -r 44100 -c 1 -b 16 "$tmp/short.wav" synth 0.5 sine 440 gain -6
LC_ALL=C.UTF-8 lame --quiet -b 32 --id3v2-only --id3v2-utf16 --tt 'Canción de cuna' --ta 'Niño José Peña' \
  --tl 'Música ñoña' --tn 3/12 --tg Folk --ti "$out/tags_cover.jpg" "$tmp/short.wav" "$out/tags_utf16.mp3"
lame --quiet -b 32 -t "$tmp/short.wav" "$tmp/short.mp3"
sox -R -V1 -n -r 8000 -c 1 -b 8 -e unsigned-integer "$tmp/short8.wav" synth 0.25 sine 400 gain -6

# WAV: 8/16/24/32-bit PCM and float, mono, stereo and 5.1, several rates. The
# stereo 16-bit tone has 440 Hz on the left and 660 Hz on the right.
sox -R -V1 -n -r 8000 -c 1 -b 8 -e unsigned-integer "$out/pcm8_mono_8k.wav" synth 0.5 sine 400 gain -6
sox -R -V1 -n -r 22050 -c 2 -b 16 "$out/pcm16_stereo_22k.wav" synth 0.5 sine 440 sine 660 gain -6
sox -R -V1 -n -r 16000 -c 1 -b 24 "$out/pcm24_mono_16k.wav" synth 0.25 sine 500 gain -6
sox -R -V1 -n -r 8000 -c 2 -b 32 "$out/pcm32_stereo_8k.wav" synth 0.25 sine 300 sine 600 gain -6
sox -R -V1 -n -r 16000 -c 1 -b 32 -e floating-point "$out/float_mono_16k.wav" synth 0.25 sine 700 gain -6
sox -R -V1 -n -r 48000 -c 2 -b 32 -e floating-point "$out/float_stereo_48k.wav" synth 0.1 sine 1000 gain -6
sox -R -V1 -n -r 8000 -c 6 -b 16 "$out/pcm16_6ch_8k.wav" synth 0.1 sine 300 sine 400 sine 500 sine 600 sine 700 sine 800 gain -6
# Another format libsndfile reads, under a name that says nothing.
sox -R -V1 -n -r 11025 -c 1 -b 16 "$tmp/flac.flac" synth 0.5 sine 440 gain -6
cp "$tmp/flac.flac" "$out/flac_tone.bin"

python3 - "$out" "$tmp" <<'PY'
import os, random, struct, sys
out, tmp = sys.argv[1], sys.argv[2]
rnd = random.Random(20240601)

def read(name): return open(os.path.join(out, name), 'rb').read()
def write(name, data): open(os.path.join(out, name), 'wb').write(data)

BR1 = [0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320]
def frames(d):
    """Offsets and sizes of the MPEG-1 layer III frames of a bare stream."""
    pos, res = 0, []
    while pos + 4 <= len(d) and d[pos] == 0xFF:
        h = int.from_bytes(d[pos:pos+4], 'big')
        br = BR1[(h >> 12) & 15] * 1000; sr = [44100, 48000, 32000][(h >> 10) & 3]
        size = 144 * br // sr + ((h >> 9) & 1)
        res.append((pos, size)); pos += size
    return res

def syncsafe(n): return bytes([(n >> 21) & 127, (n >> 14) & 127, (n >> 7) & 127, n & 127])
def id3v2(frames_): 
    body = b''.join(frames_)
    return b'ID3\x03\x00\x00' + syncsafe(len(body)) + body
def id3frame(fid, payload): return fid + struct.pack('>I', len(payload)) + b'\x00\x00' + payload

# VBRI: the VBR stream without a Xing tag, led by a Fraunhofer VBRI frame.
bare = read('vbr_noxing.mp3')
fr = frames(bare)
hdr = bytearray(b'\xff\xfb\x90\x64')          # MPEG-1 L3, 128 kbit/s, 44.1 kHz, joint stereo
vbri = bytearray(417); vbri[0:4] = hdr
vbri[36:62] = b'VBRI' + struct.pack('>HHHIIHHHH', 1, 1104, 75, len(bare) + 417, len(fr) + 1, 0, 1, 2, 0)
write('vbri.mp3', bytes(vbri) + bare)

# A cover picture in an ID3v2 tag. The picture's bytes include whole frames
# of the same stream: a decoder that doesn't skip the tag plays them.
base = read('mpeg2_mono.mp3')
trap = base[:6 * 104]
picture = b'\xff\xd8\xff\xe0' + bytes(rnd.getrandbits(8) for _ in range(20000)) + trap + b'\xff\xd9'
apic = id3frame(b'APIC', b'\x00image/jpeg\x00\x03\x00' + picture)
tit2 = id3frame(b'TIT2', b'\x00Cancion de prueba')
write('id3_cover.mp3', id3v2([tit2, apic]) + base)
write('id3_only.mp3', id3v2([tit2, apic]))

# APEv2, Lyrics3v2 and ID3v1 tags after the audio, their values again
# holding frames of the stream.
items = [(b'Title', b'Prueba'), (b'Cover', trap)]
body = b''.join(struct.pack('<II', len(v), 0) + k + b'\x00' + v for k, v in items)
def ape(flags): return b'APETAGEX' + struct.pack('<IIII', 2000, len(body) + 32, len(items), flags) + b'\x00' * 8
apetag = ape(0xA0000000) + body + ape(0x80000000)
lyrics = b'LYRICSBEGIN' + b'IND00002' + b'10' + b'LYR' + b'%05d' % len(trap) + trap
lyrics += b'%06d' % len(lyrics) + b'LYRICS200'
id3v1 = b'TAG' + b'Prueba'.ljust(30, b'\x00') + b'\x00' * 94 + b'\xff'
write('trailing_tags.mp3', base + apetag + lyrics + id3v1)

# Cut short: the Xing tag promises more than the file holds.
vx = read('vbr_xing.mp3')
write('truncated.mp3', vx[:len(vx) * 2 // 5])

# Noise named as audio, and empty files.
write('random.mp3', bytes(rnd.getrandbits(8) for _ in range(16384)))
write('random.wav', bytes(rnd.getrandbits(8) for _ in range(16384)))
write('empty.mp3', b'')
write('empty.wav', b'')

# WAVs whose headers lie about their length (8-bit mono 8 kHz, 4000 frames).
w = read('pcm8_mono_8k.wav')
i = w.index(b'data'); data = w[i + 8:]
head = w[:i]
def wav(riff_size, data_size, payload):
    return b'RIFF' + struct.pack('<I', riff_size) + head[8:] + b'data' + struct.pack('<I', data_size) + payload
write('wav_claims_more.wav', wav(36 + 10 * len(data), 10 * len(data), data))
write('wav_claims_ffffffff.wav', wav(0xFFFFFFFF, 0xFFFFFFFF, data))
write('wav_claims_less.wav', wav(36 + len(data) // 2, len(data) // 2, data))
write('wav_header_only.wav', wav(36 + len(data), len(data), b''))

# ---- Tags as other tools write them, on the short tone ----
def tmpread(name): return open(os.path.join(tmp, name), 'rb').read()
short = tmpread('short.mp3')
cover = read('tags_cover.jpg')
png = tmpread('other.png')
def text(fid, s, enc=0):
    codec = {0: 'latin-1', 1: 'utf-16', 3: 'utf-8'}[enc]
    return id3frame(fid, bytes([enc]) + s.encode(codec))
def apicframe(kind, mime, data): return id3frame(b'APIC', b'\x00' + mime + b'\x00' + bytes([kind]) + b'\x00' + data)
def v1(title, artist, album, track, genre):
    pad = lambda b: b[:30].ljust(30, b'\x00')
    return b'TAG' + pad(title) + pad(artist) + pad(album) + b'2001' + b'\x00' * 28 + b'\x00' + bytes([track, genre])

# ID3v2.3 in ISO-8859-1, two pictures: another picture before the front cover.
write('tags_latin1.mp3', id3v2([
    text(b'TIT2', 'Canción de cuna'), text(b'TPE1', 'Niño José Peña'), text(b'TALB', 'Música ñoña'),
    text(b'TRCK', '7'), text(b'TCON', '(13)'),
    apicframe(0, b'image/png', png), apicframe(3, b'image/jpeg', cover)]) + short)

# Frames marked ISO-8859-1 that hold UTF-8, as some tools write them.
write('tags_latin1_utf8.mp3', id3v2([text(b'TIT2', 'Canción de cuna'.encode().decode('latin-1')),
                                      text(b'TPE1', 'Niño José Peña'.encode().decode('latin-1'))]) + short)

# ID3v1.1 only, in Latin-1 as old tools wrote it, and in UTF-8 as newer ones do.
write('tags_id3v1.mp3', short + v1('Canción de cuna'.encode('latin-1'), 'Niño José Peña'.encode('latin-1'),
                                   'Música ñoña'.encode('latin-1'), 5, 8))
write('tags_id3v1_utf8.mp3', short + v1('Canción de cuna'.encode(), 'Niño José Peña'.encode(),
                                        'Música ñoña'.encode(), 5, 8))

# APEv2 (UTF-8, two artists) before an ID3v1 tag that also has the album.
items = [(b'Title', 'Nana del niño'.encode()), (b'Artist', 'Niño José Peña\x00Coro Ñandú'.encode()),
         (b'Track', b'9/10'), (b'Genre', 'Canción infantil'.encode())]
body = b''.join(struct.pack('<II', len(v), 0) + k + b'\x00' + v for k, v in items)
def apehead(flags): return b'APETAGEX' + struct.pack('<IIII', 2000, len(body) + 32, len(items), flags) + b'\x00' * 8
write('tags_ape.mp3', short + apehead(0xA0000000) + body + apehead(0x80000000)
      + v1(b'Otro titulo', b'Otro artista', 'Música ñoña'.encode('latin-1'), 1, 0))

# A picture of no known format, marked as a JPEG front cover.
write('tags_odd_picture.mp3', id3v2([text(b'TIT2', 'Sin portada'),
                                      apicframe(3, b'image/jpeg', b'not a picture at all')]) + short)

# Damaged tags: the UTF-16 file cut inside its picture (no audio left), and a
# tag whose second frame claims more than the tag holds.
u16 = read('tags_utf16.mp3')
write('tags_truncated.mp3', u16[:u16.index(b'APIC') + 40])
bad = text(b'TIT2', 'Canción de cuna') + b'TPE1' + struct.pack('>I', 0x7FFFFFF0) + b'\x00\x00\x00Ni'
write('tags_bad_sizes.mp3', id3v2([bad]) + short)

# WAV: a RIFF INFO list in Latin-1 (as Windows tools write it), and an "id3 "
# chunk (ID3v2.4, UTF-8, two artists) that wins over the INFO list beside it.
w8 = tmpread('short8.wav')
fmt_end = w8.index(b'data')
def chunk(cid, payload): return cid + struct.pack('<I', len(payload)) + payload + (b'\x00' if len(payload) % 2 else b'')
def info(fields): return chunk(b'LIST', b'INFO' + b''.join(chunk(k, v + b'\x00') for k, v in fields))
def riff(*chunks):
    body = w8[12:fmt_end] + b''.join(chunks) + w8[fmt_end:]
    return b'RIFF' + struct.pack('<I', 4 + len(body)) + b'WAVE' + body
write('tags_info.wav', riff(info([(b'INAM', 'Canción de cuna'.encode('latin-1')),
                                  (b'IART', 'Niño José Peña'.encode('latin-1')),
                                  (b'IPRD', 'Música ñoña'.encode('latin-1')), (b'ITRK', b'4'),
                                  (b'IGNR', b'Folk')])))
def id3v24(frames_):
    body = b''.join(fid + syncsafe(len(p)) + b'\x00\x00' + p for fid, p in frames_)
    return b'ID3\x04\x00\x00' + syncsafe(len(body)) + body
def t24(fid, s): return (fid, b'\x03' + s.encode())
tag = id3v24([t24(b'TIT2', 'Canción de cuna'), t24(b'TPE1', 'Niño José Peña\x00Coro Ñandú'),
              t24(b'TALB', 'Música ñoña'), t24(b'TRCK', '2/8'), t24(b'TCON', 'Nana')])
data_chunk = w8[fmt_end:]
body = w8[12:fmt_end] + data_chunk + info([(b'INAM', b'Otro')]) + chunk(b'id3 ', tag)
write('tags_id3.wav', b'RIFF' + struct.pack('<I', 4 + len(body)) + b'WAVE' + body)
PY
ls -l "$out"
du -sh "$out"
