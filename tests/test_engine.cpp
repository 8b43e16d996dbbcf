// The media engine on real files, with an output clocked by hand: every frame
// the engine hands out is pulled by the test, so positions and samples are
// exact and no real time passes.
#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <mutex>
#include <random>

#include "engine/AudioEngine.h"
#include "engine/Decoder.h"
#include "engine/Mp3Decoder.h"
#include "support/core/ManualOutput.h"
#include "support/core/Tone.h"
#include "support/core/Wait.h"

using engine::AudioEngine;
using engine::EngineError;
using engine::ManualOutput;

namespace {

// VV_SOURCE_DIR must be a string literal from the build, because it is pasted to the path at
// compile time. The fixtures are therefore found whatever directory the tests run from.
QString fixture(const char* name) { return QStringLiteral(VV_SOURCE_DIR "/tests/fixtures/audio/") + name; }

// Uses EXPECT rather than ASSERT because ASSERT returns without a value, which a function
// returning bytes can't do. If the open fails the test is marked failed and goes on with whatever
// the read returns.
QByteArray readAll(const QString& path) {
  QFile f(path);
  EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << path.toStdString();
  return f.readAll();
}

// ASSERT leaves this helper alone, not the test that called it. The QFile closes as it goes out of
// scope, so the bytes are flushed before the caller hands the path to the engine or truncates the
// file.
void writeAll(const QString& path, const QByteArray& data) {
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
  f.write(data);
}

// An engine on a hand-clocked output.
struct Rig {
  // With a fixedRate of 0 the output runs at the rate the engine asks for, so frames pulled match
  // frames of the file one to one. A non-zero value makes the device insist on that rate and
  // brings the engine's resampling into play.
  explicit Rig(int fixedRate = 0) {
    auto output = std::make_unique<ManualOutput>();
    output->fixedRate = fixedRate;
    // The raw pointer is taken before the move, since `output` is null afterwards. The engine owns
    // the output, so `out` must not be used once `engine` is gone.
    out = output.get();
    engine = std::make_unique<AudioEngine>(std::move(output));
  }
  // Plays the open file from where it stands to its end; returns the frames
  // handed out (the last pull's silent tail cut off).
  std::vector<float> playToEnd() {
    engine->play();
    // The argument is a ceiling that stops a playback that fails to end, not an expected length. A
    // 0.5 s file may give up to 288000 frames, and the extra 48000 leave room for a duration near
    // zero.
    std::vector<float> all = out->pullToEnd(int(engine->duration() * 10 * 48000) + 48000);
    // Samples are interleaved stereo, so the frame count is doubled. The min keeps resize from
    // padding with zeros when framesRendered is larger than what this call collected.
    all.resize(std::min(all.size(), size_t(engine->framesRendered()) * 2));
    return all;
  }
  ManualOutput* out;
  std::unique_ptr<AudioEngine> engine;
};

// Every frame of `path` as the engine plays it at unity gain.
std::vector<float> reference(const QString& path, int fixedRate = 0) {
  // A fresh rig for each reference keeps gain, position and device state of the test's own engine
  // out of the samples compared against.
  Rig rig(fixedRate);
  rig.engine->setFileName(path);
  return rig.playToEnd();
}

// Takes the largest absolute sample over both channels together; an empty vector gives 0.
double peak(const std::vector<float>& s) {
  float m = 0;
  for (float v : s) m = std::max(m, std::fabs(v));
  return m;
}

// The shift of `got` against `ref` around `expectedAt` (frames, within
// ±maxShift) that matches best, and the share of energy left unmatched there.
std::pair<int, double> bestShift(const std::vector<float>& ref, std::int64_t expectedAt, const std::vector<float>& got,
                                 int frames, int maxShift) {
  int best = 0;
  double bestErr = INFINITY, energy = 0;
  // Indexing by 2 * i reads the left channel alone, here and in the error sum. `got` must hold at
  // least `frames` frames.
  for (int i = 0; i < frames; ++i) energy += double(got[2 * i]) * got[2 * i];
  for (int d = -maxShift; d <= maxShift; ++d) {
    std::int64_t at = expectedAt + d;
    // A candidate window that would hang over either end of `ref` is skipped. If none fits,
    // bestErr stays infinite, so the caller's limit on the residue fails instead of passing on no
    // evidence.
    if (at < 0 || (at + frames) * 2 > std::int64_t(ref.size())) continue;
    double err = 0;
    // The error can only grow, so the sum is dropped once it reaches the best so far. This saves
    // time without changing which shift wins; on a tie the earlier, more negative shift stays.
    for (int i = 0; i < frames && err < bestErr; ++i) {
      double e = double(got[2 * i]) - ref[size_t(2 * (at + i))];
      err += e * e;
    }
    if (err < bestErr) {
      bestErr = err;
      best = d;
    }
  }
  // Silence in `got` has no energy to divide by and would match silence anywhere, so it is
  // reported as 1.0, wholly unmatched.
  return {best, energy > 0 ? bestErr / energy : 1.0};
}

// ---------------------------------------------------------------------------
// Opening: the duration is known at once and is exactly what plays.

struct GoodFile {
  const char* name;
  int rate;
  // A value of 1 turns on the check that left and right carry the same samples.
  int channels;
  double seconds;  // the source's length
  double slack;    // encoder delay and padding a file without gapless info keeps
  double peak;     // the tone's peak, 0 when the content has none to check
};

// A slack of 0 demands the source's length to the frame. At 44100 Hz the 0.06 s given to
// vbr_noxing.mp3 is 2646 frames, a little over two MP3 frames of 1152. A new row also needs a file
// name that stays unique once its punctuation becomes underscores.
const GoodFile kGoodFiles[] = {
    {"cbr192.mp3", 44100, 2, 1.0, 0, 0.5},          {"vbr_xing.mp3", 44100, 2, 2.15, 0, 0},
    {"vbr_noxing.mp3", 44100, 2, 2.15, 0.06, 0},    {"vbri.mp3", 44100, 2, 2.15, 0.09, 0},
    {"mpeg2_mono.mp3", 22050, 1, 1.0, 0.09, 0.5},   {"freeformat.mp3", 32000, 1, 0.5, 0.09, 0.5},
    {"id3_cover.mp3", 22050, 1, 1.0, 0.09, 0.5},    {"trailing_tags.mp3", 22050, 1, 1.0, 0.09, 0.5},
    {"pcm8_mono_8k.wav", 8000, 1, 0.5, 0, 0.5},     {"pcm16_stereo_22k.wav", 22050, 2, 0.5, 0, 0.5},
    {"pcm24_mono_16k.wav", 16000, 1, 0.25, 0, 0.5}, {"pcm32_stereo_8k.wav", 8000, 2, 0.25, 0, 0.5},
    {"float_mono_16k.wav", 16000, 1, 0.25, 0, 0.5}, {"float_stereo_48k.wav", 48000, 2, 0.1, 0, 0.5},
    {"pcm16_6ch_8k.wav", 8000, 6, 0.1, 0, 0},       {"flac_tone.bin", 11025, 1, 0.5, 0, 0.5},
};

// GoogleTest finds this by argument-dependent lookup, so it has to live in the same namespace as
// GoodFile. Without it a failing case would print the struct as raw bytes.
void PrintTo(const GoodFile& f, std::ostream* os) { *os << f.name; }

class EngineOpen : public ::testing::TestWithParam<GoodFile> {};

TEST_P(EngineOpen, DurationIsKnownAtOnceAndIsExactlyWhatPlays) {
  const GoodFile& f = GetParam();
  Rig rig;
  rig.engine->setFileName(fixture(f.name));
  EXPECT_EQ(rig.engine->fileName(), fixture(f.name));
  const double duration = rig.engine->duration();
  // The lower bound forgives one frame, as a length in seconds need not be a whole number of
  // frames. For cbr192.mp3 the duration must lie between 1 - 1/44100 and 1 s, with 1e-9 for
  // rounding of the double.
  EXPECT_GE(duration, f.seconds - 1.0 / f.rate);
  EXPECT_LE(duration, f.seconds + f.slack + 1e-9);
  EXPECT_EQ(rig.engine->currentPosition(), 0);
  EXPECT_FALSE(rig.out->isOpen()) << "the device waits for play";

  std::vector<float> samples = rig.playToEnd();
  EXPECT_EQ(rig.out->rate(), f.rate) << "the device is asked for the file's rate";
  // Rounding turns the seconds back into a frame count: 0.5 s at 8000 Hz must render 4000 frames.
  // This ties the length stated on opening to what the decoder really delivers.
  EXPECT_EQ(rig.engine->framesRendered(), std::llround(duration * f.rate)) << "every frame of the duration, no more";
  // Compared exactly on purpose: at the end the position has to be the very value duration()
  // returns, so a caller can test for the end by equality.
  EXPECT_EQ(rig.engine->currentPosition(), duration);
  EXPECT_EQ(rig.engine->fileName(), fixture(f.name));
  EXPECT_FALSE(rig.out->isOpen()) << "the device is let go at the end";
  if (f.peak > 0) {
    // The margin accepts 0.44 to 0.56, because lossy coding moves the peak a little and sampled
    // points need not hit the crest.
    EXPECT_NEAR(peak(samples), f.peak, 0.06);
  }
  if (f.channels == 1) {
    for (size_t i = 0; i < samples.size(); i += 2) ASSERT_EQ(samples[i], samples[i + 1]) << "mono feeds both sides";
  }
}

INSTANTIATE_TEST_SUITE_P(Fixtures, EngineOpen, ::testing::ValuesIn(kGoodFiles), [](const auto& info) {
  std::string n = info.param.name;
  // GoogleTest allows just letters, digits and underscores in a parameter name, so cbr192.mp3
  // becomes cbr192_mp3. The cast matters because isalnum is undefined for a negative char.
  std::replace_if(
      n.begin(), n.end(), [](char c) { return !std::isalnum(static_cast<unsigned char>(c)); }, '_');
  return n;
});

TEST(EngineOpenTags, TagsAroundTheAudioNeverPlay) {
  // The cover picture and the values of the APE and Lyrics3 tags hold whole
  // frames of the same stream.
  std::vector<float> bare = reference(fixture("mpeg2_mono.mp3"));
  // Vector equality covers length as well as samples, so a single tag frame taken for audio would
  // show, either as 576 extra samples a side or as a shift of what follows.
  EXPECT_EQ(reference(fixture("id3_cover.mp3")), bare);
  EXPECT_EQ(reference(fixture("trailing_tags.mp3")), bare);
}

TEST(EngineOpenNames, ContentDecidesNotTheName) {
  QTemporaryDir dir;
  struct Case {
    const char* source;
    const char* as;
    int rate;
  } cases[] = {
      {"cbr192.mp3", "disguised.wav", 44100},
      {"pcm16_stereo_22k.wav", "disguised.mp3", 22050},
      {"flac_tone.bin", "disguised.mp3", 11025},
      {"vbr_xing.mp3", "sin extensión", 44100},
      {"mpeg2_mono.mp3", "canción ñ 音楽 – ü.mp3", 22050},
  };
  for (const Case& c : cases) {
    // The names are UTF-8 in the source and some go beyond ASCII, so they are decoded explicitly.
    // Those rows also show that such paths survive the trip to the file system.
    QString path = dir.filePath(QString::fromUtf8(c.as));
    ASSERT_TRUE(QFile::copy(fixture(c.source), path));
    Rig rig;
    rig.engine->setFileName(path);
    EXPECT_EQ(rig.engine->fileName(), path);
    // The reference is played at the file's own rate, so half its sample count is the frame count.
    // Dividing by the rate gives the seconds the renamed copy must report, to the last bit.
    EXPECT_EQ(rig.engine->duration(), reference(fixture(c.source)).size() / 2 / double(c.rate)) << c.as;
    QFile::remove(path);
  }
}

TEST(EngineOpenClose, EmptyPathClosesTheFile) {
  Rig rig;
  rig.engine->setFileName(fixture("cbr192.mp3"));
  rig.engine->play();
  // Playback is under way when the file is closed, so the close has to release a device that is in
  // use and not just forget a path.
  rig.out->pull(4410);
  rig.engine->setFileName(QString());
  EXPECT_EQ(rig.engine->fileName(), QString());
  EXPECT_EQ(rig.engine->duration(), 0);
  EXPECT_EQ(rig.engine->currentPosition(), 0);
  EXPECT_FALSE(rig.out->isOpen());
  rig.engine->play();
  EXPECT_FALSE(rig.out->isOpen()) << "play with no file does nothing";
}

// ---------------------------------------------------------------------------
// Bad input: each either plays what can be decoded or fails with a reason.

struct BadInput {
  const char* name;
  // Builds the input inside the given directory and returns its path. Being a function, it runs
  // within the test, so setting up the table touches no disk and each case gets a directory of its
  // own.
  std::function<QString(const QTemporaryDir&)> make;
  bool plays;
  double seconds;                                     // the duration reported when it plays
  engine::ErrorKind kind = engine::ErrorKind::Other;  // what the refusal says it is
};

// QFile::copy doesn't overwrite an existing file, so `as` has to be a name not yet used in `dir`.
QString copyOf(const QTemporaryDir& dir, const char* source, const char* as) {
  QString path = dir.filePath(QString::fromUtf8(as));
  QFile::copy(fixture(source), path);
  return path;
}

// An MP3 behind a 3 MB ID3v2 tag whose picture bytes hold real frames.
QString hugeTag(const QTemporaryDir& dir) {
  // The seed is fixed, and the standard fixes the generator's sequence, so the picture has the
  // same bytes on each run and a failure can be repeated.
  std::mt19937 rnd(7);
  QByteArray picture("\xff\xd8\xff\xe0", 4);
  QByteArray frames = readAll(fixture("cbr192.mp3")).left(20000);
  // Noise alternates with a run of real frames, so a decoder that searches the tag for a sync
  // finds convincing audio. A round adds at most 24096 bytes, so the picture overshoots 3 MB by
  // less than that.
  while (picture.size() < 3 * 1024 * 1024) {
    for (int i = 0; i < 4096; ++i) picture.append(char(rnd()));
    picture.append(frames);
  }
  // The explicit length of 14 is needed because the literal contains zero bytes. They are the text
  // encoding, the MIME type with its terminator, picture type 3 and an empty description.
  QByteArray apic = QByteArray("\0image/jpeg\0\3\0", 14) + picture;
  QByteArray frame = QByteArray("APIC") + QByteArray(4, 0) + QByteArray(2, 0) + apic;
  // Fills the four size bytes left as zeros after the frame's identifier. ID3v2.3 stores a frame
  // size as a plain big-endian number that doesn't count the frame's own ten-byte header.
  for (int i = 0; i < 4; ++i) frame[4 + i] = char((apic.size() >> (24 - 8 * i)) & 0xFF);
  int n = int(frame.size());
  QByteArray tag("ID3\3\0\0", 6);
  // Unlike the frame size, the tag size is stored with seven bits a byte, so no size byte can look
  // like part of an MPEG sync. A size of 300 becomes 0, 0, 2, 44, as 2 * 128 + 44 = 300. It leaves
  // out the tag's ten-byte header.
  for (int shift : {21, 14, 7, 0}) tag.append(char((n >> shift) & 0x7F));
  QString path = dir.filePath("huge_tag.mp3");
  writeAll(path, tag + frame + readAll(fixture("mpeg2_mono.mp3")));
  return path;
}

// Refused rows carry 0 seconds, which the test doesn't read, and the kind the exception must
// report. Rows that play leave the kind at its default. The expected seconds come from whole
// frames: 27 frames of 1152 samples at 44100 Hz last 0.705 s.
const BadInput kBadInputs[] = {
    {"missing", [](auto& d) { return d.filePath("no_such_file.mp3"); }, false, 0, engine::ErrorKind::Missing},
    {"directory",
     [](auto& d) {
       // A directory with an .mp3 name exists and can be looked up, so it must be told apart from
       // a missing file: the kind expected is Unreadable, not Missing.
       QDir(d.path()).mkdir("folder.mp3");
       return d.filePath("folder.mp3");
     },
     false, 0, engine::ErrorKind::Unreadable},
    {"fifo",
     [](auto& d) {
       ::mkfifo(QFile::encodeName(d.filePath("pipe.mp3")).constData(), 0600);
       // Nothing writes to this pipe. A plain blocking open for reading would wait for a writer
       // forever, so the engine has to refuse the path without getting stuck on it.
       return d.filePath("pipe.mp3");
     },
     false, 0, engine::ErrorKind::Unreadable},
    {"empty_mp3", [](auto& d) { return copyOf(d, "empty.mp3", "empty.mp3"); }, false, 0, engine::ErrorKind::Empty},
    {"empty_wav", [](auto& d) { return copyOf(d, "empty.wav", "empty.wav"); }, false, 0, engine::ErrorKind::Empty},
    {"random_mp3", [](auto& d) { return copyOf(d, "random.mp3", "random.mp3"); }, false, 0,
     engine::ErrorKind::Undecodable},
    {"random_wav", [](auto& d) { return copyOf(d, "random.wav", "random.wav"); }, false, 0,
     engine::ErrorKind::Undecodable},
    {"tag_without_audio", [](auto& d) { return copyOf(d, "id3_only.mp3", "id3_only.mp3"); }, false, 0,
     engine::ErrorKind::Undecodable},
    {"wav_header_only", [](auto& d) { return copyOf(d, "wav_header_only.wav", "h.wav"); }, false, 0,
     engine::ErrorKind::Undecodable},
    {"text_as_mp3",
     [](auto& d) {
       QString p = d.filePath("notes.mp3");
       writeAll(p, "not music at all\n");
       return p;
     },
     false, 0, engine::ErrorKind::Undecodable},
    // The Xing tag promises 2.15 s; the length is what the file holds.
    {"mp3_cut_short", [](auto& d) { return copyOf(d, "truncated.mp3", "t.mp3"); }, true, 0.705},
    {"mp3_cut_mid_frame",
     [](auto& d) {
       QString p = d.filePath("cut.mp3");
       // Dropping 77 bytes leaves the last frame incomplete. The whole fixture is 41 frames of 576
       // samples at 22050 Hz, the 1.071 s of huge_id3v2_tag; without the last one 40 remain, which
       // is 1.045 s.
       writeAll(p, readAll(fixture("mpeg2_mono.mp3")).chopped(77));
       return p;
     },
     true, 1.045},
    {"wav_claims_more", [](auto& d) { return copyOf(d, "wav_claims_more.wav", "m.wav"); }, true, 0.5},
    {"wav_claims_ffffffff", [](auto& d) { return copyOf(d, "wav_claims_ffffffff.wav", "f.wav"); }, true, 0.5},
    {"wav_claims_less", [](auto& d) { return copyOf(d, "wav_claims_less.wav", "l.wav"); }, true, 0.25},
    {"huge_id3v2_tag", hugeTag, true, 1.071},
};

void PrintTo(const BadInput& c, std::ostream* os) { *os << c.name; }

class EngineBadInput : public ::testing::TestWithParam<BadInput> {};

TEST_P(EngineBadInput, PlaysWhatDecodesOrFailsCleanly) {
  const BadInput& c = GetParam();
  QTemporaryDir dir;
  QString path = c.make(dir);
  Rig rig;
  rig.engine->setFileName(fixture("pcm8_mono_8k.wav"));  // a failed open also closes what was open
  if (!c.plays) {
    // A try block is used instead of EXPECT_THROW because both the message and the kind are
    // checked afterwards. FAIL records the failure and returns, so an open that wrongly succeeds
    // doesn't reach the checks below.
    try {
      rig.engine->setFileName(path);
      FAIL() << "opened " << path.toStdString();
    } catch (const EngineError& e) {
      // The path is encoded as the file system sees it before the search, since what() holds plain
      // bytes.
      EXPECT_NE(std::string(e.what()).find(QFile::encodeName(path).toStdString()), std::string::npos)
          << "the reason names the file: " << e.what();
      EXPECT_EQ(e.kind(), c.kind) << e.what();
    }
    EXPECT_EQ(rig.engine->fileName(), QString());
    EXPECT_EQ(rig.engine->duration(), 0);
    // With no file open, play and seek must both do nothing: the device stays closed and the
    // position stays 0 even though 1 s was asked for.
    rig.engine->play();
    rig.engine->setCurrentPosition(1);
    EXPECT_FALSE(rig.out->isOpen());
    EXPECT_EQ(rig.engine->currentPosition(), 0);
    return;
  }
  rig.engine->setFileName(path);
  // The margin is slightly more than one MPEG-2 frame, 576 / 22050 = 0.026 s, so the check doesn't
  // depend on how a partial last frame is counted.
  EXPECT_NEAR(rig.engine->duration(), c.seconds, 0.03);
  // The samples are dropped because damaged input has no reference to match. The pull is bounded,
  // so a playback that didn't end would leave the device open and fail the next check.
  rig.playToEnd();
  EXPECT_FALSE(rig.out->isOpen()) << "playback came to an end";
  EXPECT_EQ(rig.engine->currentPosition(), rig.engine->duration());
}

INSTANTIATE_TEST_SUITE_P(Cases, EngineBadInput, ::testing::ValuesIn(kBadInputs),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(EngineBadInputLive, FileCutOrRemovedWhilePlaying) {
  // 40 s of frames: far more than the decoder reads ahead.
  QByteArray longer;
  // MP3 frames can simply be joined end to end. The fixture without a Xing header is used because
  // a stated frame count would describe one copy and not the twenty.
  for (int i = 0; i < 20; ++i) longer += readAll(fixture("vbr_noxing.mp3"));
  for (bool removeIt : {false, true}) {
    QTemporaryDir dir;
    QString path = dir.filePath("live.mp3");
    writeAll(path, longer);
    Rig rig;
    rig.engine->setFileName(path);
    rig.engine->play();
    // A quarter of a second puts the decoder well under way before the file changes, while most of
    // the stream is still unread.
    rig.out->pull(44100 / 4);
    QByteArray native = QFile::encodeName(path);
    if (removeIt) {
      // On POSIX, unlink removes the name while an open descriptor keeps the data, so the rest of
      // the track can still be read.
      ASSERT_EQ(::unlink(native.constData()), 0);
    } else {
      // Truncation takes the data away from the open descriptor as well. A third of the bytes
      // stays, so the frames rendered must fall between a quarter and a half of the whole.
      ASSERT_EQ(::truncate(native.constData(), longer.size() / 3), 0);
    }
    rig.out->pullToEnd(100 * 44100);
    EXPECT_FALSE(rig.out->isOpen());
    // The position ends on the duration stated at opening, even in the cut case where far fewer
    // frames were rendered. Callers that watch for the end therefore see the same thing either
    // way.
    EXPECT_EQ(rig.engine->currentPosition(), rig.engine->duration());
    const auto whole = std::llround(rig.engine->duration() * 44100);
    if (removeIt) {
      EXPECT_EQ(rig.engine->framesRendered(), whole) << "a removed file plays on from what is open";
    } else {
      EXPECT_LT(rig.engine->framesRendered(), whole / 2) << "a cut file ends where its data ends";
      EXPECT_GT(rig.engine->framesRendered(), whole / 4);
    }
  }
}

// ---------------------------------------------------------------------------
// Headers that lie: a length no file of that size can hold, a rate or channel
// count no real audio has, a stream whose seek lands past its end.

// A silent MPEG-1 layer III frame, mono, 32 kHz, 32 kbit/s: 144 bytes, 1152
// samples (36 ms).
QByteArray silentFrame() { return QByteArray::fromHex("fffb18c4") + QByteArray(140, 0); }

// Overwrites four bytes that must already exist in `b`, highest byte first: 258 is written as 0,
// 0, 1, 2.
void putBe32(QByteArray& b, int at, quint32 v) {
  for (int i = 0; i < 4; ++i) b[at + i] = char(v >> (24 - 8 * i));
}

// A header frame stating `count` frames (an Info tag, or a VBRI header),
// followed by `frames` silent frames.
QByteArray statedStream(const char* tag, quint32 count, int frames) {
  QByteArray head = silentFrame();
  const bool vbri = std::strcmp(tag, "VBRI") == 0;
  // A VBRI header sits 32 bytes after the four-byte frame header, whatever the stream. A Xing or
  // Info tag follows the side information, which takes 17 bytes in a mono MPEG-1 frame. If
  // silentFrame changed to stereo, the second offset would have to change too.
  const int at = vbri ? 36 : 4 + 17;
  head.replace(at, 4, tag);
  if (vbri) {
    // The VBRI frame count lies 14 bytes after the tag's start. The other fields stay zero from
    // the silent frame, so the count is the one thing this header claims.
    putBe32(head, at + 14, count);
  } else {
    putBe32(head, at + 4, 1);  // the frame count is present
    putBe32(head, at + 8, count);
  }
  // The stream holds frames + 1 physical frames. The expected durations show the difference: an
  // Info or Xing header frame isn't counted as audio, so 40 frames give 40 * 36 ms, while a VBRI
  // header frame is, so 8 give 9 * 36 ms.
  QByteArray s = head;
  for (int i = 0; i < frames; ++i) s += silentFrame();
  return s;
}

QByteArray noise(int n) {
  std::mt19937 rnd(11);
  QByteArray b;
  for (int i = 0; i < n; ++i) b.append(char(rnd()));
  return b;
}

// A silent 16-bit PCM WAV whose header states `rate` and `channels`.
QByteArray wavFile(quint32 rate, quint16 channels, quint32 frames) {
  // Two bytes a sample: 7680 stereo frames make 30720 bytes.
  const quint32 data = frames * channels * 2;
  QByteArray w;
  auto le = [&](quint32 v, int n) {
    // WAV fields are little-endian, so the lowest byte goes first. `n` is 2 or 4 to suit the
    // field's width.
    for (int i = 0; i < n; ++i) w.append(char(v >> (8 * i)));
  };
  w += "RIFF";
  // The RIFF size leaves out its own eight bytes. The 36 are four for WAVE, 24 for the fmt chunk
  // with its header, and eight for the data chunk's header.
  le(36 + data, 4);
  w += "WAVEfmt ";
  le(16, 4);
  le(1, 2);  // PCM
  le(channels, 2);
  le(rate, 4);
  le(rate * channels * 2, 4);  // bytes a second (wraps, as in the hostile file)
  le(channels * 2, 2);
  le(16, 2);
  w += "data";
  le(data, 4);
  w += QByteArray(int(data), 0);
  return w;
}

struct HostileHeader {
  const char* name;
  // Called inside the test, so the streams and noise are built for the case that runs and not
  // while the program starts.
  std::function<QByteArray()> bytes;
  const char* refusal;  // what the reason says, or nullptr when it plays
  double seconds;       // the duration when it plays
};

// The huge count is 1178992655 frames of 36 ms, about 42.4 million seconds or 491 days. The
// opposite lie, 2 stated for 40 present, has to be corrected as well. The WAV rows mark both sides
// of the accepted range: 500 Hz is refused, while 768 kHz plays and its 7680 frames last 0.01 s.
const HostileHeader kHostileHeaders[] = {
    // Two frames, then noise: the shape of a fuzzed file on which each seek
    // walked for minutes towards a frame of the stated count.
    {"info_claims_490_days", [] { return statedStream("Info", 1178992655u, 2) + noise(720); }, nullptr, 2 * 0.036},
    {"xing_claims_2_of_40_frames", [] { return statedStream("Xing", 2, 40); }, nullptr, 40 * 0.036},
    // A VBRI frame is played as audio too.
    {"vbri_claims_490_days", [] { return statedStream("VBRI", 1178992655u, 8); }, nullptr, 9 * 0.036},
    // One byte gone mid-stream: libmpg123 walking to a frame past the gap
    // counts frames that aren't there and lands beyond the stated length.
    {"vbr_byte_dropped", [] { return readAll(fixture("vbr_xing.mp3")).remove(7772, 1); }, nullptr, 94815 / 44100.0},
    {"wav_at_1_95_ghz", [] { return wavFile(1950000000u, 1, 100); },
     "frecuencia de muestreo no admitida (1950000000 Hz)", 0},
    {"wav_at_500_hz", [] { return wavFile(500, 1, 100); }, "frecuencia de muestreo no admitida (500 Hz)", 0},
    {"wav_with_9_channels", [] { return wavFile(8000, 9, 100); }, "número de canales no admitido (9)", 0},
    {"wav_at_768_khz", [] { return wavFile(768000, 2, 7680); }, nullptr, 0.01},
};

void PrintTo(const HostileHeader& c, std::ostream* os) { *os << c.name; }

class EngineHostileHeader : public ::testing::TestWithParam<HostileHeader> {};

TEST_P(EngineHostileHeader, RefusedOrPlayedWithinWhatTheFileHolds) {
  const HostileHeader& c = GetParam();
  QTemporaryDir dir;
  // The name has no extension, so the WAV and MP3 rows are told apart by their bytes.
  const QString path = dir.filePath("hostile");
  writeAll(path, c.bytes());
  // A fixed device rate lets a file at 768 kHz be played on an ordinary 48 kHz output, so these
  // cases also run through the resampler.
  Rig rig(48000);
  if (c.refusal) {
    try {
      rig.engine->setFileName(path);
      FAIL() << "opened " << c.name;
    } catch (const EngineError& e) {
      const std::string why = e.what();
      // The whole message is compared, in the language the user reads it in, so rewording it in
      // the engine means changing the table.
      EXPECT_EQ(why, "no se puede abrir " + path.toStdString() + ": " + c.refusal);
    }
    EXPECT_EQ(rig.engine->fileName(), QString());
    return;
  }
  rig.engine->setFileName(path);
  const double duration = rig.engine->duration();
  // The margin is far below the 36 ms of one frame, so a duration that is a single frame out
  // fails.
  EXPECT_NEAR(duration, c.seconds, 0.001);
  // The order matters: the shares climb to the end, go past it with 3.0, and then jump back to
  // 0.1, so seeking is tried forwards, beyond the stated length and backwards after the end.
  for (double share : {0.5, 0.825, 0.9, 0.95, 1.0, 3.0, 0.1}) {
    rig.engine->setCurrentPosition(share * duration);
    EXPECT_LE(rig.engine->currentPosition(), duration) << "after a seek to " << share * duration;
    rig.engine->play();
    rig.out->pull(2048);
    EXPECT_LE(rig.engine->currentPosition(), duration) << "playing on from " << share * duration;
  }
  // Rewinding first makes playToEnd cover the stream from its start, whatever state the seeks left
  // behind.
  rig.engine->setCurrentPosition(0);
  rig.playToEnd();
  EXPECT_FALSE(rig.out->isOpen());
  EXPECT_EQ(rig.engine->currentPosition(), duration);
}

INSTANTIATE_TEST_SUITE_P(Cases, EngineHostileHeader, ::testing::ValuesIn(kHostileHeaders),
                         [](const auto& info) { return std::string(info.param.name); });

// A truthful frame count is believed without reading the stream through, and
// a seek far into a long stream reads a bounded amount of it however far it
// goes: exactly near frames already seen, by estimate beyond.
TEST(EngineSeekWork, IsBoundedInALongStream) {
  using engine::Mp3Decoder;
  // Makes the stream two and a half times kSeekReadLimit in bytes, at 144 bytes a frame, so a far
  // seek that read everything on its way would go over the limit.
  const int frames = int(5 * Mp3Decoder::kSeekReadLimit / 2 / 144);
  QTemporaryDir dir;
  const QString path = dir.filePath("long.mp3");
  writeAll(path, statedStream("Xing", quint32(frames), frames));
  auto decoder = engine::openDecoder(path);
  // The cast gives access to the bytesRead counter, which the test needs. `decoder` keeps the
  // ownership, so `mp3` is valid just as long as it is.
  auto* mp3 = dynamic_cast<Mp3Decoder*>(decoder.get());
  ASSERT_NE(mp3, nullptr);
  EXPECT_NEAR(double(decoder->length()), frames * 1152.0, 1152);
  EXPECT_LT(mp3->bytesRead(), 1 << 20) << "opening reads no more than the start";
  const std::int64_t slack = 2 * 65536;  // the reader's blocks
  std::vector<float> out(4096);
  for (double share : {0.9, 0.3, 0.99, 0.6}) {
    const auto target = std::int64_t(share * double(decoder->length()));
    // The counter runs on through the decoder's life, so the cost of one seek is the difference
    // between two readings.
    const std::int64_t before = mp3->bytesRead();
    const std::int64_t at = decoder->seek(target);
    // The bound depends on the limit and not on the distance, so the jump from 0.3 to 0.99 gets
    // the same allowance as the shorter ones.
    EXPECT_LE(mp3->bytesRead() - before, 2 * (Mp3Decoder::kSeekReadLimit + slack)) << "seek to " << share;
    EXPECT_LE(std::abs(at - target), 1152) << "seek to " << share;
    // The stream is mono, so the 4096 floats hold 4096 frames. A full read shows that the decoder
    // found its place again and didn't just report a position.
    EXPECT_EQ(decoder->read(out.data(), 4096), 4096) << "plays on after a seek to " << share;
  }
}

// ---------------------------------------------------------------------------
// Transport.

TEST(EnginePlayback, PositionFollowsThePulledFrames) {
  Rig rig;
  rig.engine->setFileName(fixture("pcm16_stereo_22k.wav"));
  rig.engine->play();
  rig.out->pull(1000);
  EXPECT_DOUBLE_EQ(rig.engine->currentPosition(), 1000 / 22050.0);
  rig.out->pull(2205);
  // The position is the sum of both pulls, 1000 + 2205 = 3205 frames, over the file's rate.
  EXPECT_DOUBLE_EQ(rig.engine->currentPosition(), 3205 / 22050.0);
}

TEST(EnginePlayback, DeviceAtAnotherRateResamples) {
  Rig rig(48000);
  rig.engine->setFileName(fixture("pcm16_stereo_22k.wav"));
  rig.engine->play();
  std::vector<float> first = rig.out->pull(4800);
  // 4800 frames at 48 kHz are 0.1 s. The position is in seconds of the file, and resampling means
  // it needn't fall on that exactly, hence the margin.
  EXPECT_NEAR(rig.engine->currentPosition(), 0.1, 1e-3);
  std::vector<float> rest = rig.out->pullToEnd(48000);
  EXPECT_NEAR((first.size() + rest.size()) / 2 / 48000.0, 0.5, 0.03);
  EXPECT_EQ(rig.engine->currentPosition(), 0.5);
  // The left tone is still 440 Hz at the new rate.
  int crossings = 0;
  // Counts sign changes in the left channel over at most 9600 frames, which is 0.2 s at 48 kHz.
  for (size_t i = 2; i < rest.size() && i < 2 * 9600; i += 2) crossings += (rest[i - 2] < 0) != (rest[i] < 0);
  // A 440 Hz tone changes sign twice a cycle, so 0.2 s holds about 176 changes, and 176 / 2 / 0.2
  // = 440. Samples passed on without resampling would sound at 440 * 48000 / 22050, about 958 Hz.
  EXPECT_NEAR(crossings / 2 / 0.2, 440, 10);
}

TEST(EnginePlayback, PauseHoldsAndPlayResumes) {
  std::vector<float> ref = reference(fixture("cbr192.mp3"));
  Rig rig;
  rig.engine->setFileName(fixture("cbr192.mp3"));
  rig.engine->play();
  std::vector<float> got = rig.out->pull(10000);
  rig.engine->pause();
  const double held = rig.engine->currentPosition();
  EXPECT_FALSE(rig.out->isOpen()) << "a paused engine lets the device go";
  EXPECT_TRUE(rig.out->pull(1000).empty());
  EXPECT_EQ(rig.engine->currentPosition(), held);
  // A second pause must change nothing, neither the position nor the device.
  rig.engine->pause();
  EXPECT_EQ(rig.engine->currentPosition(), held);
  rig.engine->play();
  auto more = rig.out->pull(5000);
  got.insert(got.end(), more.begin(), more.end());
  // The length is asserted first because std::equal walks `ref` for as long as `got` lasts and
  // would run past its end.
  ASSERT_LE(got.size(), ref.size());
  EXPECT_TRUE(std::equal(got.begin(), got.end(), ref.begin())) << "resume goes on from the held frame";
  // One open for the first play and one for the resume, since the pause closed the device in
  // between.
  EXPECT_EQ(rig.out->opens(), 2);
}

TEST(EnginePlayback, StopRewindsAndLetsTheDeviceGo) {
  std::vector<float> ref = reference(fixture("vbr_xing.mp3"));
  Rig rig;
  rig.engine->setFileName(fixture("vbr_xing.mp3"));
  rig.engine->play();
  rig.out->pull(30000);
  rig.engine->stop();
  EXPECT_EQ(rig.engine->currentPosition(), 0);
  EXPECT_FALSE(rig.out->isOpen());
  EXPECT_EQ(rig.engine->fileName(), fixture("vbr_xing.mp3"));
  rig.engine->play();
  std::vector<float> again = rig.out->pull(4096);
  EXPECT_TRUE(std::equal(again.begin(), again.end(), ref.begin())) << "play after stop starts at the beginning";
}

// A finished track is a state of its own: commands that don't move playback leave the position on
// the duration, while play starts over from 0. The "nothing" row is the control that the position
// doesn't drift by itself. The rig is built anew for each row, so no command sees the effects of
// another.
TEST(EnginePlayback, EndOfTrackHoldsTheDurationUntilSomethingElseHappens) {
  struct Next {
    const char* what;
    std::function<void(AudioEngine&)> act;
    double position;  // seconds afterwards
    bool running;
  } cases[] = {
      {"nothing", [](AudioEngine&) {}, 0.5, false},
      {"pause", [](AudioEngine& e) { e.pause(); }, 0.5, false},
      {"mute and volume",
       [](AudioEngine& e) {
         e.setMute(true);
         e.setVolume(-100);
       },
       0.5, false},
      {"stop", [](AudioEngine& e) { e.stop(); }, 0, false},
      {"seek", [](AudioEngine& e) { e.setCurrentPosition(0.2); }, 0.2, false},
      {"play", [](AudioEngine& e) { e.play(); }, 0, true},
      {"new file", [](AudioEngine& e) { e.setFileName(fixture("pcm8_mono_8k.wav")); }, 0, false},
  };
  for (const Next& c : cases) {
    Rig rig;
    rig.engine->setFileName(fixture("pcm16_stereo_22k.wav"));
    rig.playToEnd();
    EXPECT_EQ(rig.engine->currentPosition(), 0.5);
    c.act(*rig.engine);
    EXPECT_DOUBLE_EQ(rig.engine->currentPosition(), c.position) << c.what;
    EXPECT_EQ(rig.out->isOpen(), c.running) << c.what;
  }
}

// Differs from play after a track has ended, which starts over. Here the user chose the end, so
// play has no frames left to render and finishes without going back to 0.
TEST(EnginePlayback, PlayAfterSeekPastEndEndsAtOnce) {
  Rig rig;
  rig.engine->setFileName(fixture("pcm16_stereo_22k.wav"));
  rig.engine->setCurrentPosition(99);
  EXPECT_EQ(rig.engine->currentPosition(), 0.5);
  rig.engine->play();
  rig.out->pullToEnd(22050);
  EXPECT_EQ(rig.engine->framesRendered(), 0);
  EXPECT_FALSE(rig.out->isOpen());
}

TEST(EnginePlayback, NothingOpenIsHarmless) {
  Rig rig;
  rig.engine->play();
  rig.engine->setCurrentPosition(3);
  rig.engine->pause();
  rig.engine->stop();
  rig.engine->setMute(true);
  // Gain settings belong to the engine and not to a file, so they are kept and read back with
  // nothing open.
  rig.engine->setBalance(-300);
  EXPECT_EQ(rig.engine->currentPosition(), 0);
  EXPECT_EQ(rig.engine->duration(), 0);
  EXPECT_EQ(rig.engine->balance(), -300);
  EXPECT_TRUE(rig.engine->mute());
  EXPECT_EQ(rig.out->opens(), 0);
}

TEST(EnginePlayback, DeviceFailureAtPlayThrowsAndClosesTheFile) {
  Rig rig;
  rig.out->failOpen = true;
  // Opening the file succeeds even on a broken device, because the device isn't touched before
  // play. That is why the exception is expected from play and not from here.
  rig.engine->setFileName(fixture("cbr192.mp3"));
  try {
    rig.engine->play();
    // ADD_FAILURE is used instead of FAIL so that the checks on the engine's state after the try
    // block still run.
    ADD_FAILURE() << "played on a device that can't be opened";
  } catch (const EngineError& e) {
    EXPECT_EQ(e.kind(), engine::ErrorKind::NoOutput) << e.what();
  }
  EXPECT_EQ(rig.engine->fileName(), QString());
  EXPECT_EQ(rig.engine->currentPosition(), 0);
}

TEST(EnginePlayback, NewFileWaitsForPlay) {
  Rig rig;
  rig.engine->setFileName(fixture("cbr192.mp3"));
  rig.engine->play();
  rig.out->pull(20000);
  rig.engine->setFileName(fixture("pcm16_stereo_22k.wav"));
  EXPECT_FALSE(rig.out->isOpen()) << "a new file waits for play";
  EXPECT_EQ(rig.engine->currentPosition(), 0);
  rig.engine->play();
  EXPECT_EQ(rig.out->rate(), 22050) << "the device follows the new file's rate";
  rig.out->pull(1000);
  EXPECT_DOUBLE_EQ(rig.engine->currentPosition(), 1000 / 22050.0);
}

// ---------------------------------------------------------------------------
// Seeking lands on the frame asked for, within one MP3 frame.

class EngineSeek : public ::testing::TestWithParam<const char*> {};

TEST_P(EngineSeek, LandsWithinOneFrame) {
  const QString path = fixture(GetParam());
  std::vector<float> ref = reference(path);
  Rig rig;
  rig.engine->setFileName(path);
  // The four files in this suite have the same rate, as kGoodFiles lists them. A file at another
  // rate would need its own value here, since the reference is indexed by frame.
  const int rate = 44100;
  rig.engine->play();
  rig.out->pull(3000);
  // Forwards and back, into the thin frames after the noise burst too.
  for (double share : {0.55, 0.19, 0.88, 0.12, 0.45, 0.23}) {
    const double target = share * rig.engine->duration();
    rig.engine->setCurrentPosition(target);
    // The reported position is held to one frame of the file, while the audio below is allowed to
    // be off by a whole MP3 frame of 1152.
    EXPECT_NEAR(rig.engine->currentPosition(), target, 1.0 / rate) << target;
    std::vector<float> got = rig.out->pull(4096);
    // The search reaches two MP3 frames either way, wider than the 1152 allowed, so a seek that
    // misses by a bit more is reported with its real shift and not just as a poor match.
    auto [shift, residue] = bestShift(ref, std::llround(target * rate), got, 2048, 2 * 1152);
    EXPECT_LE(std::abs(shift), 1152) << "seek to " << target;
    // Without this limit a small shift could come from audio that matches nowhere. At most 1% of
    // the energy may be left over.
    EXPECT_LT(residue, 0.01) << "seek to " << target << ": the samples are the track's own";
  }
  rig.engine->pause();
  rig.engine->setCurrentPosition(0.5);
  EXPECT_FALSE(rig.out->isOpen()) << "a seek while paused stays paused";
  EXPECT_NEAR(rig.engine->currentPosition(), 0.5, 1.0 / rate);
}

INSTANTIATE_TEST_SUITE_P(Files, EngineSeek,
                         ::testing::Values("vbr_xing.mp3", "vbr_noxing.mp3", "vbri.mp3", "cbr192.mp3"),
                         [](const auto& info) {
                           std::string n = info.param;
                           return n.substr(0, n.find('.'));
                         });

// A stream of free-format frames of uneven sizes (found by fuzzing): the
// first seek back after playing once landed most of a frame past the start.
TEST(EngineSeekBack, ToTheStartLandsThere) {
  const QByteArray bytes = QByteArray::fromHex(
      "fffb08c4000000000000000000000000000000a8aaadafb2b5fbfffffffffffffffffffffffffffffffffffffffffb08"
      "c40000000000000000000000000000000000496e666f0000000f000000020f00003840fffb08c40000ffffffff000000"
      "0000000000000000496e666f0000000f000000020f00003840fffb08c4000005070a0c0f111416ffffffffffffffffff"
      "ffffffffffffffffff05070a0c0f111416191c1e000000000000000000ba7a0000000000496e0100000000000008ffff"
      "ffffffffffffff0000ffffffffffffffffffffffffbcbfc1c4c6c9cce2e5e80b0781230ec82e66d4eadc70d9cd5fddef"
      "6f215d5ff700f73a734747");
  QTemporaryDir dir;
  const QString path = dir.filePath("uneven.mp3");
  writeAll(path, bytes);
  Rig rig;
  rig.engine->setFileName(path);
  rig.engine->play();
  rig.out->pull(2000);
  rig.engine->stop();
  EXPECT_EQ(rig.engine->currentPosition(), 0);
  rig.engine->play();
  rig.out->pull(2000);
  // This seek comes while the device is running, whereas the earlier return to the start went
  // through stop. Both ways back have to end on 0.
  rig.engine->setCurrentPosition(0);
  EXPECT_EQ(rig.engine->currentPosition(), 0);
}

TEST(EngineSeekWav, IsSampleExact) {
  std::vector<float> ref = reference(fixture("pcm16_stereo_22k.wav"));
  Rig rig;
  rig.engine->setFileName(fixture("pcm16_stereo_22k.wav"));
  rig.engine->setCurrentPosition(0.3);  // while stopped: play starts there
  rig.engine->play();
  std::vector<float> got = rig.out->pull(1000);
  // 0.3 * 22050 is frame 6615, which is sample 13230 of the interleaved reference.
  const size_t at = 2 * size_t(std::llround(0.3 * 22050));
  EXPECT_TRUE(std::equal(got.begin(), got.end(), ref.begin() + long(at)));
  // A negative time is clamped to the start instead of being refused.
  rig.engine->setCurrentPosition(-4);
  EXPECT_EQ(rig.engine->currentPosition(), 0);
}

// ---------------------------------------------------------------------------
// Volume, balance and mute, measured on the samples.

struct Gains {
  // In hundredths of a decibel, 0 being full level. The factor is 10^(volume / 2000), so -2500
  // gives 10^-1.25 = 0.056234.
  int volume;
  // Also in hundredths of a decibel, but applied to one side: a positive value lowers the left
  // channel, a negative one the right. 5000 leaves the left at 10^-2.5 = 0.0031623 and the right
  // as it was.
  int balance;
  bool mute;
  double left, right;
};

void PrintTo(const Gains& g, std::ostream* os) {
  *os << "volume " << g.volume << " balance " << g.balance << (g.mute ? " muted" : "");
}

class EngineGain : public ::testing::TestWithParam<Gains> {};

TEST_P(EngineGain, ScaleEachChannel) {
  const Gains& g = GetParam();
  std::vector<float> ref = reference(fixture("pcm16_stereo_22k.wav"));
  Rig rig;
  // The settings are made before a file is open, so the test also covers that opening one keeps
  // them and that playback starts at that gain without a glide.
  rig.engine->setVolume(g.volume);
  rig.engine->setBalance(g.balance);
  rig.engine->setMute(g.mute);
  rig.engine->setFileName(fixture("pcm16_stereo_22k.wav"));
  std::vector<float> got = rig.playToEnd();
  ASSERT_EQ(got.size(), ref.size());
  for (size_t i = 0; i < got.size(); ++i) {
    // Odd indexes are the right channel. Volume and balance multiply: -2500 with -5000 gives the
    // right side 0.056234 * 0.0031623 = 0.00017783.
    double want = ref[i] * (i % 2 ? g.right : g.left);
    // The fixed part of the margin serves samples near zero, the proportional part the rounding of
    // the table's factors on loud ones.
    ASSERT_NEAR(got[i], want, 1e-6 + 1e-5 * std::fabs(want)) << "sample " << i;
  }
}

INSTANTIATE_TEST_SUITE_P(Settings, EngineGain,
                         ::testing::Values(Gains{0, 0, false, 1, 1}, Gains{-2500, 0, false, 0.056234, 0.056234},
                                           Gains{-600, 0, false, 0.501187, 0.501187},
                                           Gains{0, 5000, false, 0.0031623, 1}, Gains{0, -5000, false, 1, 0.0031623},
                                           Gains{-2500, -5000, false, 0.056234, 0.00017783},
                                           Gains{0, 10000, false, 1e-5, 1}, Gains{0, 0, true, 0, 0},
                                           Gains{-2500, 5000, true, 0, 0}),
                         [](const auto& info) {
                           const Gains& g = info.param;
                           // A minus sign isn't allowed in a test name, so a negative value gets
                           // an "m": -2500 with balance -5000 is named volume_m2500_balance_m5000.
                           auto n = [](int v) { return (v < 0 ? "m" : "") + std::to_string(std::abs(v)); };
                           return "volume_" + n(g.volume) + "_balance_" + n(g.balance) + (g.mute ? "_muted" : "");
                         });

TEST(EngineGainLive, ChangesWhilePlayingGlideThenHold) {
  std::vector<float> ref = reference(fixture("pcm16_stereo_22k.wav"));
  Rig rig;
  rig.engine->setFileName(fixture("pcm16_stereo_22k.wav"));
  rig.engine->play();
  rig.out->pull(1000);
  rig.engine->setVolume(-2000);  // 0.1
  std::vector<float> got = rig.out->pull(2000);
  for (int i = 0; i < 2000; ++i) {
    // The second pull starts at frame 1000 of the file, so frame i of `got` belongs to frame 1000
    // + i of the reference.
    double r = ref[size_t(2 * (1000 + i))];
    double g = got[size_t(2 * i)];
    // Going from 1 to 0.1, the gain may not overshoot on the way: no sample may exceed what full
    // volume would have given.
    ASSERT_LE(std::fabs(g), std::fabs(r) + 1e-6) << "no sample louder than before, frame " << i;
    // The glide has to be over within 256 frames, about 12 ms at 22050 Hz. From there on the
    // factor must be exactly the new one.
    if (i >= 256) {
      ASSERT_NEAR(g, 0.1 * r, 1e-6) << "frame " << i;
    }
  }
  // Compares the left sample of the second frame after the change, index 2 here and 2002 in the
  // reference. A gain that jumped straight to 0.1 would fail this.
  EXPECT_GT(std::fabs(got[2]), 0.5 * std::fabs(ref[2002])) << "the change glides in";
  rig.engine->setMute(true);
  got = rig.out->pull(1000);
  // Mute has to reach exact zero in both channels after its glide, not merely a very small value.
  for (size_t i = 2 * 256; i < got.size(); ++i) ASSERT_EQ(got[i], 0) << i;
}

TEST(EngineGainSettings, ReadBackClampedToTheirRanges) {
  Rig rig;
  // One value is set on both controls because their ranges differ: volume runs from -10000 to 0
  // and balance from -10000 to 10000. So 5000 reads back as 0 for the volume and 5000 for the
  // balance.
  struct {
    int set, volume, balance;
  } cases[] = {{0, 0, 0}, {-2500, -2500, -2500}, {5000, 0, 5000}, {-20000, -10000, -10000}, {10001, 0, 10000}};
  for (auto c : cases) {
    rig.engine->setVolume(c.set);
    rig.engine->setBalance(c.set);
    EXPECT_EQ(rig.engine->volume(), c.volume) << c.set;
    EXPECT_EQ(rig.engine->balance(), c.balance) << c.set;
  }
  rig.engine->setMute(true);
  EXPECT_TRUE(rig.engine->mute());
  rig.engine->setMute(false);
  EXPECT_FALSE(rig.engine->mute());
}

}  // namespace

// ---------------------------------------------------------------------------
// Gapless: a queued successor follows on the same session.

namespace {

// A tone WAV in a folder of the test's.
QString toneFile(QTemporaryDir& dir, const QString& name, double seconds, double hz, int rate = 44100) {
  const QString path = dir.filePath(name);
  writeAll(path, toneWav(seconds, hz, rate));
  return path;
}

// Taking `a` by value gives a copy to append to, so the caller's vector is left alone unless the
// result is assigned back to it.
std::vector<float> joined(std::vector<float> a, const std::vector<float>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

}  // namespace

TEST(EngineGapless, TheSuccessorsFirstFrameFollowsTheLastOneExactly) {
  QTemporaryDir dir;
  const QString wavA = toneFile(dir, "a.wav", 0.7, 440), wavB = toneFile(dir, "b.wav", 0.5, 660),
                shortC = toneFile(dir, "c.wav", 0.005, 880);
  const struct {
    const char* what;
    QStringList files;
  } cases[] = {
      {"WAV to WAV", {wavA, wavB}},
      {"WAV to MP3", {wavA, fixture("cbr192.mp3")}},
      {"MP3 to MP3", {fixture("cbr192.mp3"), fixture("vbr_xing.mp3")}},
      {"a 5 ms track between", {wavA, shortC, wavB}},
      {"mono to stereo", {fixture("gapless.mp3"), fixture("cbr192.mp3")}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<float> want;
    // The expected stream is the files played one by one and set end to end, so a gap, an overlap
    // or a fade at a join would show.
    for (const QString& f : c.files) want = joined(want, reference(f));
    Rig rig;
    rig.engine->setFileName(c.files[0]);
    rig.engine->play();
    std::vector<float> got;
    // Each successor is queued once its predecessor is heard, as a player
    // would at the end of the track; pulls of 64 frames leave even the 5 ms
    // track most of itself ahead then.
    int next = 1;
    rig.engine->queueNext(c.files[next]);
    // The guard stops a session that doesn't end after 100000 pulls, which is 6.4 million frames,
    // so a fault fails the test instead of hanging it.
    for (int guard = 0; guard < 100000 && rig.out->isOpen(); ++guard) {
      got = joined(got, rig.out->pull(64));
      rig.engine->update();
      // The engine taking the successor's name is the sign that the join has been heard. It is
      // read after update, as in the other gapless tests, and then the next file can be queued.
      if (next < int(c.files.size()) && rig.engine->fileName() == c.files[next]) {
        EXPECT_TRUE(rig.engine->isPlaying()) << "playing across the join";
        if (++next < int(c.files.size())) rig.engine->queueNext(c.files[next]);
      }
    }
    got.resize(std::min(got.size(), size_t(rig.engine->framesRendered()) * 2));
    EXPECT_EQ(next, int(c.files.size())) << "every successor was heard";
    ASSERT_EQ(got.size(), want.size()) << "no frame lost or added";
    EXPECT_TRUE(got == want) << "every frame as the files have it";
    EXPECT_EQ(rig.out->opens(), 1) << "one session";
    EXPECT_EQ(rig.engine->fileName(), c.files.back());
    EXPECT_EQ(rig.engine->currentPosition(), rig.engine->duration()) << "the last track ended";
  }
}

TEST(EngineGapless, PositionCountsFromTheSuccessorsFirstFrame) {
  QTemporaryDir dir;
  const QString a = toneFile(dir, "a.wav", 0.5, 440), b = toneFile(dir, "b.wav", 1, 660);
  Rig rig;
  rig.engine->setFileName(a);
  rig.engine->play();
  rig.engine->queueNext(b);
  EXPECT_EQ(rig.engine->queued(), b);
  // Stops 100 frames short of the end of `a`, whose 0.5 s are 22050 frames. The engine must still
  // name `a` there, although `b` is already queued.
  rig.out->pull(22050 - 100);
  rig.engine->update();
  EXPECT_EQ(rig.engine->fileName(), a);
  // The first 100 frames finish `a` and the other 441 belong to `b`, so the position must be 441 /
  // 44100 = 0.01 s.
  rig.out->pull(100 + 441);
  rig.engine->update();
  EXPECT_EQ(rig.engine->fileName(), b);
  EXPECT_EQ(rig.engine->queued(), QString());
  EXPECT_DOUBLE_EQ(rig.engine->duration(), 1.0);
  EXPECT_DOUBLE_EQ(rig.engine->currentPosition(), 0.01);
}

// The player queues a successor ahead of its decision and again at it: the
// path queued already keeps its open feed and the join stays exact; another
// path still replaces it.
TEST(EngineGapless, QueueingTheQueuedPathAgainKeepsItsFeed) {
  QTemporaryDir dir;
  const QString a = toneFile(dir, "a.wav", 0.3, 440), b = toneFile(dir, "b.wav", 0.3, 660),
                c = toneFile(dir, "c.wav", 0.3, 880);
  std::mutex openedMutex;  // the feeders open on threads of their own
  // Declared, like the mutex, before the engine, so both outlive the threads that use them.
  QStringList opened;
  auto output = std::make_unique<ManualOutput>();
  ManualOutput* out = output.get();
  // The second argument stands in for the engine's way of opening files: it notes the path and
  // passes it on to the real decoder. References are made by engines of their own and so don't add
  // to the list.
  AudioEngine engine(std::move(output), [&](const QString& path) {
    const std::lock_guard lock(openedMutex);
    opened << path;
    return engine::openDecoder(path);
  });
  engine.setFileName(a);
  engine.play();
  engine.queueNext(c);
  engine.queueNext(b);  // replaces c
  engine.queueNext(b);
  // 0.3 s are 13230 frames. Stopping 64 short puts the repeated queueNext at the last moment,
  // where opening `b` anew could come too late for an exact join.
  std::vector<float> got = out->pull(13230 - 64);
  engine.queueNext(b);  // a's last 64 frames still to come
  EXPECT_EQ(engine.queued(), b);
  got = joined(got, out->pullToEnd(48000));
  engine.update();
  got.resize(std::min(got.size(), size_t(engine.framesRendered()) * 2));
  {
    const std::lock_guard lock(openedMutex);
    EXPECT_EQ(opened.count(b), 1) << "b opened once";
  }
  EXPECT_EQ(engine.fileName(), b);
  EXPECT_TRUE(got == joined(reference(a), reference(b))) << "every frame of both, in order";
}

TEST(EngineGapless, ASuccessorAtAnotherRateFollowsInASessionOfItsOwn) {
  QTemporaryDir dir;
  const QString a = toneFile(dir, "a.wav", 0.3, 440);
  const QString b = fixture("pcm16_stereo_22k.wav");
  Rig rig;
  rig.engine->setFileName(a);
  rig.engine->play();
  rig.engine->queueNext(b);
  const std::vector<float> first = rig.out->pullToEnd(48000);
  EXPECT_GE(first.size(), reference(a).size());
  // The first pull ended with the session of `a`. The session for `b` runs at another rate and is
  // there after this update.
  rig.engine->update();
  EXPECT_EQ(rig.engine->fileName(), b);
  EXPECT_TRUE(rig.engine->isPlaying());
  EXPECT_EQ(rig.out->rate(), 22050) << "the session follows the new rate";
  std::vector<float> second = rig.out->pullToEnd(48000);
  // framesRendered runs on across both sessions, so the samples of `a` are taken off. The size of
  // reference(a) is already in samples, hence no doubling there.
  second.resize(std::min(second.size(), size_t(rig.engine->framesRendered()) * 2 - size_t(reference(a).size())));
  const std::vector<float> want = reference(b);
  ASSERT_GE(second.size(), want.size());
  EXPECT_TRUE(std::equal(want.begin(), want.end(), second.begin())) << "heard whole from its first frame";
}

TEST(EngineGapless, CommandsBeforeTheJoinDropTheSuccessor) {
  QTemporaryDir dir;
  const QString a = toneFile(dir, "a.wav", 0.5, 440), b = toneFile(dir, "b.wav", 0.5, 660);
  const struct {
    const char* what;
    std::function<void(AudioEngine&)> act;
  } cases[] = {
      {"cancel", [](AudioEngine& e) { e.cancelQueued(); }},
      {"pause and play",
       [](AudioEngine& e) {
         e.pause();
         e.play();
       }},
      {"seek", [](AudioEngine& e) { e.setCurrentPosition(0.4); }},
      {"stop and play",
       [](AudioEngine& e) {
         e.stop();
         e.play();
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Rig rig;
    rig.engine->setFileName(a);
    rig.engine->play();
    rig.engine->queueNext(b);
    // 0.1 s into a track of 0.5 s, so the command comes well before the join, with the successor
    // still waiting.
    rig.out->pull(4410);
    c.act(*rig.engine);
    EXPECT_EQ(rig.engine->queued(), QString());
    // Pulls far beyond the length of both tracks together, so if the successor were still going to
    // play, the engine would end up naming `b`.
    rig.out->pullToEnd(10 * 44100);
    rig.engine->update();
    EXPECT_EQ(rig.engine->fileName(), a) << "the track ended by itself";
    EXPECT_FALSE(rig.engine->isPlaying());
    EXPECT_EQ(rig.engine->currentPosition(), 0.5);
  }
}

TEST(EngineGapless, ASuccessorThatCantBeOpenedLeavesTheTrackToEnd) {
  QTemporaryDir dir;
  const QString a = toneFile(dir, "a.wav", 0.3, 440);
  Rig rig;
  rig.engine->setFileName(a);
  rig.engine->play();
  // Queueing a path that doesn't exist throws nothing here. The failure shows later, when `a` ends
  // by itself and queued() is empty.
  rig.engine->queueNext(dir.filePath("missing.mp3"));
  const std::vector<float> got = rig.out->pullToEnd(48000);
  rig.engine->update();
  EXPECT_EQ(rig.engine->fileName(), a);
  EXPECT_FALSE(rig.engine->isPlaying());
  EXPECT_EQ(rig.engine->queued(), QString());
  EXPECT_GE(got.size(), reference(a).size());
}

// A track's end waits for a successor while its last frames are still to be
// heard. An output whose heard position stays short of what it took until it
// runs dry (a sound server counting its sink's own buffer) still ends the
// track, once the position has stood still near the end.
TEST(EngineGapless, AHeldEndGivesUpWhenTheHeardPositionStandsStill) {
  QTemporaryDir dir;
  const QString a = toneFile(dir, "a.wav", 0.3, 440);
  Rig rig;
  rig.out->waitsForTheSource = true;
  // Keeps the heard position 960 frames behind what the output took, about 22 ms at 44100 Hz, so
  // the engine doesn't see the last frames of the track as heard.
  rig.out->heardLag = 960;
  engine::EngineEvents events;
  // The handler does nothing, and no successor is queued in this test, so the held end can be
  // resolved just by giving up.
  events.successorStarted = [](const QString&) {};
  rig.engine->setEvents(events);
  rig.engine->setFileName(a);
  rig.engine->play();
  (void)rig.out->pullToEnd(48000);
  rig.engine->update();
  ASSERT_TRUE(rig.engine->isPlaying()) << "the end waits for a successor";
  EXPECT_TRUE(pollUntil(
      [&] {
        // Each round updates the engine and then pulls again, so the engine keeps getting the
        // chance to notice that the heard position has stopped moving.
        rig.engine->update();
        (void)rig.out->pull(1024);
        return !rig.engine->isPlaying();
      },
      2000, 5))
      << "the track never ended";
  EXPECT_EQ(rig.engine->currentPosition(), rig.engine->duration());
}

TEST(EngineMp3, LameEncodersDelayAndPaddingAreTrimmed) {
  // The source WAV and its LAME encoding: the same count of frames, the
  // same waveform from the first frame on.
  auto wav = engine::openDecoder(fixture("gapless_src.wav"));
  auto mp3 = engine::openDecoder(fixture("gapless.mp3"));
  EXPECT_EQ(mp3->length(), 88200);
  ASSERT_EQ(mp3->length(), wav->length());
  // Both files are mono, so one float is one frame and the buffers hold the whole track.
  std::vector<float> a(88200), b(88200);
  ASSERT_EQ(wav->read(a.data(), 88200), 88200);
  ASSERT_EQ(mp3->read(b.data(), 88200), 88200);
  // Residual energy against the source with the MP3 shifted by `shift`.
  const auto residual = [&](int shift) {
    double err = 0, energy = 0;
    // Leaves out 2000 samples at each end. This keeps i + shift inside the buffer for the shifts
    // tried, and the margin is added to i instead of taken off the size so the unsigned arithmetic
    // can't wrap.
    for (size_t i = 2000; i + 2000 < a.size(); ++i) {
      // The index is worked out in signed arithmetic, because the shift may be negative while `i`
      // is unsigned.
      const double d = a[i] - b[size_t(std::int64_t(i) + shift)];
      err += d * d;
      energy += double(a[i]) * a[i];
    }
    return err / energy;
  };
  EXPECT_LT(residual(0), 0.01) << "the coding's own noise only";
  // A low residue alone could hide a shift of one sample, which changes a slow waveform very
  // little. Shift 0 therefore has to beat its neighbours on both sides as well.
  for (int shift : {-2, -1, 1, 2}) EXPECT_LT(residual(0), residual(shift)) << "aligned to the sample, not " << shift;
}
