// MPEG audio stream layout: frame headers, the tags around the audio, and the
// Xing/Info and VBRI length headers.
#include "engine/Mp3Stream.h"

#include <unistd.h>

#include <array>
#include <cstring>
#include <vector>

namespace engine::mp3 {

namespace {

// Kilobits per second by [MPEG-1?][layer-1][index].
constexpr int kBitrates[2][3][15] = {{{0, 32, 48, 56, 64, 80, 96, 112, 128, 144, 160, 176, 192, 224, 256},
                                      {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160},
                                      {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160}},
                                     {{0, 32, 64, 96, 128, 160, 192, 224, 256, 288, 320, 352, 384, 416, 448},
                                      {0, 32, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 384},
                                      {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320}}};
constexpr int kRates[3] = {44100, 48000, 32000};

// How far past the tags the first frame may lie, and how many chained
// headers make a stream.
constexpr std::int64_t kSearch = std::int64_t{64} * 1024;
constexpr int kFreeFormatMax = 8192;
constexpr int kChain = 3;

std::uint32_t be32(const std::uint8_t* p) {
  return std::uint32_t(p[0]) << 24 | std::uint32_t(p[1]) << 16 | std::uint32_t(p[2]) << 8 | p[3];
}
std::uint32_t le32(const std::uint8_t* p) {
  return std::uint32_t(p[3]) << 24 | std::uint32_t(p[2]) << 16 | std::uint32_t(p[1]) << 8 | p[0];
}

bool readAt(int fd, std::int64_t at, void* buf, std::size_t n) {
  auto* out = static_cast<char*>(buf);
  while (n > 0) {
    ssize_t got = ::pread(fd, out, n, at);
    if (got <= 0) return false;
    out += got;
    at += got;
    n -= std::size_t(got);
  }
  return true;
}

// Size of the ID3v2 tag at `p` (10 bytes read), or 0 when there is none.
std::int64_t id3v2Size(const std::uint8_t* p) {
  if (std::memcmp(p, "ID3", 3) != 0 || p[3] == 0xFF || p[4] == 0xFF) return 0;
  if ((p[6] | p[7] | p[8] | p[9]) & 0x80) return 0;
  std::int64_t body = std::int64_t(p[6]) << 21 | p[7] << 14 | p[8] << 7 | p[9];
  return 10 + body + ((p[5] & 0x10) ? 10 : 0);
}

// Moves `end` back over the tags that follow the audio, last first.
std::int64_t trimTrailingTags(int fd, std::int64_t begin, std::int64_t end) {
  for (int guard = 0; guard < 8; ++guard) {
    std::uint8_t b[32];
    if (end - begin >= 128 && readAt(fd, end - 128, b, 3) && std::memcmp(b, "TAG", 3) == 0) {
      end -= 128;
      continue;
    }
    if (end - begin >= 32 && readAt(fd, end - 32, b, 32) && std::memcmp(b, "APETAGEX", 8) == 0) {
      std::int64_t total = std::int64_t(le32(b + 12)) + ((le32(b + 20) & 0x80000000u) ? 32 : 0);
      if (total >= 32 && total <= end - begin) {
        end -= total;
        continue;
      }
    }
    if (end - begin >= 15 && readAt(fd, end - 15, b, 15) && std::memcmp(b + 6, "LYRICS200", 9) == 0) {
      std::int64_t n = 0;
      bool digits = true;
      for (int i = 0; i < 6; ++i) {
        if (b[i] < '0' || b[i] > '9') digits = false;
        n = n * 10 + (b[i] - '0');
      }
      if (digits && n + 15 <= end - begin) {
        end -= n + 15;
        continue;
      }
    }
    break;
  }
  return end;
}

// Size of the free-format frame at `at`: the distance to the next header of
// the same stream.
int freeFormatSize(const std::uint8_t* buf, std::size_t len, std::size_t at, const FrameHeader& h) {
  for (std::size_t next = at + 16; next + 4 <= len && next - at <= kFreeFormatMax; ++next) {
    auto n = parseHeader(buf + next);
    if (n && n->bitrate == 0 && sameStream(h, *n)) return int(next - at) - (h.padding ? 1 : 0);
  }
  return 0;
}

// Bytes of a frame of the stream `h` at `kbps` (without padding).
std::int64_t frameBytes(const FrameHeader& h, int kbps) {
  std::int64_t bitrate = std::int64_t(kbps) * 1000;
  if (h.layer == 1) return 12 * bitrate / h.sampleRate * 4;
  return std::int64_t(h.samplesPerFrame / 8) * bitrate / h.sampleRate;
}

// Whether a chain of frames starts at `at`: kChain matching headers, or fewer
// that end exactly where the audio ends.
bool chainAt(const std::uint8_t* buf, std::size_t len, std::size_t at, std::size_t audioLen) {
  auto first = parseHeader(buf + at);
  if (!first) return false;
  int freeSize = first->bitrate == 0 ? freeFormatSize(buf, len, at, *first) : 0;
  if (first->bitrate == 0 && freeSize == 0) return false;
  std::size_t pos = at;
  FrameHeader h = *first;
  for (int n = 1;; ++n) {
    std::size_t size = h.bitrate ? std::size_t(h.size) : std::size_t(freeSize + (h.padding ? 1 : 0));
    pos += size;
    if (pos == audioLen) return n >= 2;
    if (n >= kChain) return true;
    if (pos + 4 > len) return n >= 2 && pos < audioLen;
    auto next = parseHeader(buf + pos);
    if (!next || !sameStream(*first, *next) || (next->bitrate == 0) != (first->bitrate == 0)) return false;
    h = *next;
  }
}

}  // namespace

std::optional<FrameHeader> parseHeader(const std::uint8_t* p) {
  std::uint32_t v = be32(p);
  if ((v >> 21) != 0x7FF) return std::nullopt;
  int versionBits = int((v >> 19) & 3), layerBits = int((v >> 17) & 3);
  int bitrateIndex = int((v >> 12) & 15), rateIndex = int((v >> 10) & 3);
  if (versionBits == 1 || layerBits == 0 || bitrateIndex == 15 || rateIndex == 3) return std::nullopt;
  FrameHeader h;
  h.version = versionBits == 3 ? 10 : versionBits == 2 ? 20 : 25;
  h.layer = 4 - layerBits;
  bool mpeg1 = h.version == 10;
  h.bitrate = kBitrates[mpeg1][h.layer - 1][bitrateIndex] * 1000;
  h.sampleRate = kRates[rateIndex] >> (mpeg1 ? 0 : h.version == 20 ? 1 : 2);
  h.padding = (v >> 9) & 1;
  h.crc = !((v >> 16) & 1);
  h.mono = ((v >> 6) & 3) == 3;
  h.samplesPerFrame = h.layer == 1 ? 384 : (h.layer == 3 && !mpeg1) ? 576 : 1152;
  if (h.bitrate) {
    if (h.layer == 1)
      h.size = (12 * h.bitrate / h.sampleRate + h.padding) * 4;
    else
      h.size = h.samplesPerFrame / 8 * h.bitrate / h.sampleRate + h.padding;
  }
  return h;
}

bool sameStream(const FrameHeader& a, const FrameHeader& b) {
  return a.version == b.version && a.layer == b.layer && a.sampleRate == b.sampleRate && a.mono == b.mono;
}

int xingOffset(const FrameHeader& h) {
  if (h.version == 10) return 4 + (h.mono ? 17 : 32);
  return 4 + (h.mono ? 9 : 17);
}

bool plausibleFrameCount(const FrameHeader& h, int firstSize, std::int64_t frames, std::int64_t bytes) {
  if (frames <= 0 || bytes < 0) return false;
  std::int64_t thinnest, fattest;
  if (h.bitrate == 0) {
    // Free format: one bitrate throughout; frames differ by the padding byte.
    thinnest = firstSize - (h.padding ? 1 : 0);
    fattest = thinnest + 1;
  } else {
    const auto& row = kBitrates[h.version == 10][h.layer - 1];
    thinnest = frameBytes(h, row[1]);
    fattest = frameBytes(h, row[14]) + (h.layer == 1 ? 4 : 1);
  }
  if (thinnest <= 0) return false;
  // Counts far past any file (2^32 frames) can't overflow here: both sides
  // stay below 2^32 * 2^11.
  return frames * thinnest <= bytes + fattest && frames * fattest + fattest >= bytes;
}

std::optional<Layout> probe(int fd, std::int64_t fileSize) {
  std::int64_t begin = 0;
  for (;;) {
    std::uint8_t b[10];
    if (begin + 10 > fileSize || !readAt(fd, begin, b, 10)) break;
    std::int64_t tag = id3v2Size(b);
    if (tag == 0) break;
    begin += tag;
  }
  if (begin >= fileSize) return std::nullopt;
  std::int64_t end = trimTrailingTags(fd, begin, fileSize);
  if (end - begin < 4) return std::nullopt;

  std::size_t audioLen = std::size_t(end - begin);
  std::vector<std::uint8_t> buf(
      std::size_t(std::min<std::int64_t>(end - begin, kSearch + 4 * std::int64_t{kFreeFormatMax})));
  if (!readAt(fd, begin, buf.data(), buf.size())) return std::nullopt;
  std::size_t limit = std::min<std::size_t>(buf.size() - 3, kSearch);
  for (std::size_t at = 0; at < limit; ++at) {
    if (buf[at] != 0xFF || !chainAt(buf.data(), buf.size(), at, audioLen)) continue;
    Layout layout;
    layout.audioBegin = begin + std::int64_t(at);
    layout.audioEnd = end;
    FrameHeader h = *parseHeader(buf.data() + at);
    layout.first = h;
    layout.firstSize = h.bitrate ? h.size : freeFormatSize(buf.data(), buf.size(), at, h) + (h.padding ? 1 : 0);
    if (h.layer == 3) {
      std::size_t x = at + std::size_t(xingOffset(h));
      bool xingCount = false;
      std::int64_t stated = 0;
      if (x + 12 <= buf.size() && (std::memcmp(&buf[x], "Xing", 4) == 0 || std::memcmp(&buf[x], "Info", 4) == 0)) {
        stated = be32(&buf[x + 8]);
        xingCount = (be32(&buf[x + 4]) & 1) && stated > 0;
      }
      // A stated count is only believed when the bytes after the header
      // frame can hold it: a damaged or hostile header may claim years.
      // (Streams without one, VBRI ones included, are read through.)
      std::int64_t after = end - layout.audioBegin - layout.firstSize;
      layout.exactLength = xingCount && plausibleFrameCount(h, layout.firstSize, stated, after);
    }
    return layout;
  }
  return std::nullopt;
}

}  // namespace engine::mp3
