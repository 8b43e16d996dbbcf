// MPEG audio stream layout: frame headers, the tags around the audio and the
// length headers (Xing/Info, VBRI) in the first frame. libmpg123 decodes; this
// only finds where the audio is, tells an MPEG stream from other bytes, and
// says whether the file states its exact length.
#pragma once
#include <cstddef>
#include <cstdint>
#include <optional>

namespace engine::mp3 {

struct FrameHeader {
  int version = 0;  // 10 = MPEG-1, 20 = MPEG-2, 25 = MPEG-2.5
  int layer = 0;    // 1..3
  int bitrate = 0;  // bits per second; 0 in a free-format stream
  int sampleRate = 0;
  bool padding = false;
  bool crc = false;
  bool mono = false;
  int samplesPerFrame = 0;
  int size = 0;  // bytes, header included; 0 in a free-format stream
};

// Reads the four header bytes at `p`; nothing when they aren't a valid header.
std::optional<FrameHeader> parseHeader(const std::uint8_t* p);

// Whether two headers can belong to one stream (same version, layer, rate,
// channel count).
bool sameStream(const FrameHeader& a, const FrameHeader& b);

// Offset of the Xing/Info tag inside a layer III frame starting with `h`.
int xingOffset(const FrameHeader& h);

struct Layout {
  std::int64_t audioBegin = 0;  // first frame, after any ID3v2 tags and junk
  std::int64_t audioEnd = 0;    // end of the frames, before ID3v1/APE/Lyrics3 tags
  bool exactLength = false;     // a Xing/Info tag gives a frame count the file can hold
  FrameHeader first;            // the first frame's header
  int firstSize = 0;            // its size in bytes (free format included)
};

// Whether `frames` frames of the stream led by `h` (its first frame
// `firstSize` bytes) can make up `bytes` bytes: each frame lies between the
// stream's thinnest and its fattest, give or take one frame cut short.
bool plausibleFrameCount(const FrameHeader& h, int firstSize, std::int64_t frames, std::int64_t bytes);

// Looks for an MPEG audio stream in the open file `fd` of `fileSize` bytes: a
// chain of matching frame headers near the start. Nothing when there is none.
std::optional<Layout> probe(int fd, std::int64_t fileSize);

}  // namespace engine::mp3
