// A track's tags and cover as the desktop's media controls show them, read with
// TagLib off the window's thread.
#pragma once
#include <QByteArray>
#include <QMetaType>
#include <QObject>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>

namespace desktop {

// What a track's tags say, as the desktop's media controls show it. Every
// field is empty (or 0) when the file doesn't tell. The names follow the
// MPRIS metadata they feed: xesam:title, xesam:artist, xesam:album,
// xesam:trackNumber, xesam:genre, mpris:length, mpris:artUrl.
struct TrackTags {
  QString title;
  QStringList artists;
  QString album;
  int trackNumber = 0;  // the "3" of "3/12"; 0: none
  QString genre;
  // The audio's length in microseconds as TagLib works it out from the
  // headers (0: unknown). For MP3 it includes the encoder's delay and
  // padding, some tens of milliseconds: the engine's exact length, once it
  // has the file open, goes first.
  qint64 lengthUs = 0;
  QString artUrl;  // file:// URL of the cover picture, "" when none

  bool operator==(const TrackTags&) const = default;
};

// Where embedded pictures are kept: $XDG_CACHE_HOME/vevuzuz, or
// ~/.cache/vevuzuz when that is unset (or not an absolute path).
QString coverCacheFolder();

// Reads the tags of the MP3 or WAV file at `path` (a path in the player's
// file-name form, see platform/FileNames.h) on the calling thread, which it
// blocks while the disk answers (TagReader is the window's way). The kind is
// told by the file's first bytes, not its name.
//  - MP3: ID3v2, then APE, then ID3v1; the first tag that has a field gives
//    it. WAV: the ID3 chunk, then the RIFF INFO chunk.
//  - Text in ID3v2 frames marked ISO-8859-1, in ID3v1 and in RIFF INFO is
//    taken as UTF-8 when it is valid UTF-8, as Latin-1 otherwise (tools
//    write either there). UTF-16 and UTF-8 frames are taken as marked.
//  - The cover: the first front-cover picture of the ID3v2 tag, else its
//    first picture, written once into `cacheFolder` as the SHA-256 of its
//    bytes in hex with the extension of its format as its first bytes tell
//    it (.jpg, .png, .gif, .webp; a picture of no known format is left
//    out), atomically; a picture already there is not written again.
//    Without one (or when it can't be written), a picture beside the file
//    named cover, folder or front (in that order, any letter case) with the
//    extension .jpg, .jpeg or .png.
// A missing, unreadable, non-regular or damaged file gives what could be
// read, never more; nothing here throws or blocks on a FIFO.
TrackTags readTrackTags(const QString& path, const QString& cacheFolder = coverCacheFolder());

// The same on a file's contents held in memory (for the fuzz target); a
// cover beside it is looked for in `folder` when that is not empty.
TrackTags readTrackTagsFromBytes(const QByteArray& contents, const QString& folder, const QString& cacheFolder);

// TagLib is a module of the program (vevuzuz-tags.so), loaded at the first
// read or by preloadTagReader(); without it no file has tags. Safe from any
// thread, at any time; loads it once.
void preloadTagReader();

// Reads tags off the caller's thread, one file at a time, so neither a slow
// disk nor a stalled file delays the window or the sound: one worker thread,
// started at the first request, and one waiting request at most. A request
// replaces the one still waiting, and only the result of the latest request
// is delivered: a read that a newer request overtook is dropped. A worker
// stuck in a stalled read is left behind when the reader is destroyed, so
// the program's exit doesn't wait for it.
class TagReader : public QObject {
  Q_OBJECT
 public:
  // Reads with `read`, readTrackTags() with the default cache folder when
  // it is empty. `read` runs on the worker thread.
  using ReadFunction = std::function<TrackTags(const QString& path)>;
  explicit TagReader(QObject* parent = nullptr, ReadFunction read = {});
  ~TagReader() override;

  // Reads `path` on the worker; ready() follows on this object's thread.
  void request(const QString& path);
  // Drops the waiting request and any result not yet delivered.
  void cancel();

 signals:
  void ready(const QString& path, const desktop::TrackTags& tags);

 private:
  struct Shared;
  static void work(const std::shared_ptr<Shared>& s);
  void deliver(quint64 generation, const QString& path, const TrackTags& tags);

  std::shared_ptr<Shared> shared_;
  quint64 generation_ = 0;  // of the latest request
};

}  // namespace desktop

Q_DECLARE_METATYPE(desktop::TrackTags)
