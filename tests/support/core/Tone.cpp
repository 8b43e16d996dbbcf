/*
 * Builds a sine tone in memory as a WAV file: the samples first, because two size fields in the
 * header need their total, then the 44-byte header in front.
 */
#include "support/core/Tone.h"

#include <cmath>

namespace {
void put(QByteArray& b, quint32 v, int bytes) {
  for (int i = 0; i < bytes; ++i) b.append(char((v >> (8 * i)) & 0xff));
}
}  // namespace

QByteArray toneWav(double seconds, double hz, int rate, int channels, double amplitude) {
  const qint64 frames = std::lround(seconds * rate);
  QByteArray pcm;
  pcm.reserve(frames * channels * 2);
  for (qint64 i = 0; i < frames; ++i) {
    const auto s = qint16(32767 * amplitude * std::sin(2 * M_PI * hz * double(i) / rate));
    for (int c = 0; c < channels; ++c) put(pcm, quint16(s), 2);
  }
  QByteArray wav("RIFF");
  // 36 is what the header holds after this field: 4 bytes of "WAVE", 24 of format chunk and 8 of
  // data chunk header.
  put(wav, quint32(36 + pcm.size()), 4);
  wav += "WAVEfmt ";
  put(wav, 16, 4);
  put(wav, 1, 2);  // PCM
  put(wav, quint32(channels), 2);
  put(wav, quint32(rate), 4);
  put(wav, quint32(rate * channels * 2), 4);
  put(wav, quint32(channels * 2), 2);
  put(wav, 16, 2);
  wav += "data";
  put(wav, quint32(pcm.size()), 4);
  return wav + pcm;
}
