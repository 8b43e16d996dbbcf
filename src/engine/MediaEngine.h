#pragma once
#include <QString>

#include <memory>
#include <stdexcept>

namespace engine {

// A failure of the media engine: a file that can't be opened or decoded, or a
// sound device that can't be used. The message says why.
class EngineError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The media engine behind MediaPlayer1: decoding and sound output. All of it is
// called from the user-interface thread, and no call waits for a file read
// or for the sound device's buffers.
class MediaEngine {
 public:
  virtual ~MediaEngine() = default;

  // Opens `path` at once (its duration can be read by the next call); the
  // empty text closes the open file. Throws EngineError when the file can't be
  // opened, after which fileName() is empty.
  virtual void setFileName(const QString& path) = 0;
  // The path last set, exactly as set; empty when no file is open.
  virtual QString fileName() const = 0;

  // Seconds, fractional; 0 with no file open.
  virtual double duration() const = 0;
  // Play position in seconds; 0 with no file open. At the end of a track the
  // engine stops by itself and reports the duration until something else
  // happens.
  virtual double currentPosition() const = 0;
  // Seeks; does nothing with no file open.
  virtual void setCurrentPosition(double seconds) = 0;

  // Starts the open file or resumes after pause; does nothing with no file
  // open. Throws EngineError when the sound device can't be opened, after
  // which fileName() is empty too. After the end of a track, plays it again
  // from the start.
  virtual void play() = 0;
  virtual void pause() = 0;
  // Ends playback and rewinds to the start.
  virtual void stop() = 0;
  // True from play until a pause, a stop or the end of the track, which is
  // when its last sample has been heard: while the end of a track is still
  // sounding, the position is short of the duration and this holds.
  virtual bool isPlaying() const { return false; }

  // Hundredths of a decibel: 0 loudest, -2500 is -25 dB.
  virtual void setVolume(int volume) = 0;
  virtual int volume() const = 0;
  // -10000..10000: hundredths of a decibel of attenuation of the opposite
  // channel (positive: the left channel is turned down).
  virtual void setBalance(int balance) = 0;
  virtual int balance() const = 0;
  virtual void setMute(bool mute) = 0;
  virtual bool mute() const = 0;
};

// The engine the program plays through.
std::unique_ptr<MediaEngine> createMediaEngine();

}  // namespace engine
