// The media engine as the player sees it: its calls, the events it posts back
// and its errors, which say what kind of failure they are.
#pragma once
#include <QString>

#include <functional>
#include <memory>
#include <stdexcept>
#include <string>

namespace engine {

// What kind of failure an EngineError is, where the engine can tell.
enum class ErrorKind {
  Other,          // nothing more is known
  Missing,        // no file by that name
  Empty,          // the file holds no byte
  Undecodable,    // no decoder takes its content
  Unreadable,     // there, but it can't be read (permissions, a folder, a device)
  NotResponding,  // its open didn't return within the open limit
  NoOutput,       // the sound device or server can't be opened
};

// A failure of the media engine: a file that can't be opened or decoded, or a
// sound device that can't be used. The message says why, the kind says what.
class EngineError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
  EngineError(ErrorKind kind, const std::string& what) : std::runtime_error(what), kind_(kind) {}
  ErrorKind kind() const { return kind_; }

 private:
  ErrorKind kind_ = ErrorKind::Other;
};

// What the engine tells its caller of its own accord. Each is called on the
// thread that made the engine, from its event loop (posted, never from inside
// another engine call), and only while that loop runs; the getters say the
// same at any time without it.
struct EngineEvents {
  // The track's last sample has been heard and nothing was queued after it:
  // isPlaying() is false and the position reads the duration.
  std::function<void()> ended;
  // The queued successor's first sample is being heard: fileName(),
  // duration() and currentPosition() are the successor's from here on, the
  // position counted from that sample.
  std::function<void(const QString& path)> successorStarted;
  // The queued successor can't be opened (the message says why): it is
  // dropped, and the playing track ends as if nothing had been queued.
  std::function<void(const QString& why)> successorFailed;
  // The sound device or server went away while a track was playing: the
  // file reads back closed, as after a failed play.
  std::function<void(const QString& why)> deviceLost;
};

// The media engine behind MediaPlayer1: decoding and sound output. All of it is
// called from the user-interface thread. No call waits for the sound device's
// buffers, and only setFileName waits for a file: its open, for at most a few
// seconds (the engine's open limit) before it gives up on a file that doesn't
// answer. Every other file read, a queued successor's open included, runs on
// the engine's own threads.
class MediaEngine {
 public:
  virtual ~MediaEngine() = default;

  // Opens `path` at once (its duration can be read by the next call); the
  // empty text closes the open file. Waits for the open, up to the open
  // limit. Throws EngineError when the file can't be opened, or doesn't
  // answer within the limit, after which fileName() is empty. Drops a
  // queued successor.
  virtual void setFileName(const QString& path) = 0;
  // The path last set, exactly as set; empty when no file is open.
  virtual QString fileName() const = 0;

  // Seconds, fractional; 0 with no file open.
  virtual double duration() const = 0;
  // Play position in seconds; 0 with no file open. At the end of a track the
  // engine stops by itself and reports the duration until something else
  // happens.
  virtual double currentPosition() const = 0;
  // Seeks; does nothing with no file open. Drops a queued successor.
  virtual void setCurrentPosition(double seconds) = 0;

  // Starts the open file or resumes after pause; does nothing with no file
  // open. Throws EngineError when the sound device can't be opened, after
  // which fileName() is empty too. After the end of a track, plays it again
  // from the start. A pause the sound server lost (it went away and came
  // back) plays on from the paused position through a new connection.
  virtual void play() = 0;
  // Both drop a queued successor.
  virtual void pause() = 0;
  // Ends playback and rewinds to the start.
  virtual void stop() = 0;
  // True from play until a pause, a stop or the end of the track, which is
  // when its last sample has been heard: while the end of a track is still
  // sounding, the position is short of the duration and this holds. Holds
  // across the join to a queued successor.
  virtual bool isPlaying() const { return false; }

  // Gapless play: `path` is to follow the playing track. The engine opens it
  // and decodes its start ahead on its own threads (this call returns at
  // once), and plays its first sample right after the playing track's last,
  // on the same stream, when it has the same sample rate (any channel
  // count); at another rate the stream is changed for it as soon as the
  // track has been heard to its end. successorStarted says when it is heard.
  // A path queued before replaces the earlier one; the path queued already
  // is left as it is, its open and what it decoded kept. Does nothing with
  // no file open.
  virtual void queueNext(const QString& /*path*/) {}
  // Drops the queued successor, also one whose first samples have been
  // handed to the device but not heard yet: the playing track goes on as if
  // nothing had been queued.
  virtual void cancelQueued() {}
  // The queued successor's path; empty when none.
  virtual QString queued() const { return {}; }
  // Brings the state up to what is heard now: a successor whose first
  // sample has been heard is taken up (fileName() and queued() say so), and
  // its successorStarted follows on the event loop. The engine does this by
  // itself, but only when its watcher runs; a caller about to decide by
  // the state calls it first.
  virtual void update() {}
  // Replaces the callbacks; empty ones are not called.
  virtual void setEvents(const EngineEvents& /*events*/) {}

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
