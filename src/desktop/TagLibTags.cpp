// The tag reader's module: tags and covers read with TagLib, text of uncertain
// encoding, the cover picture cached or beside the file.
#include "desktop/TagLibTags.h"

#include <QCryptographicHash>
#include <QStringDecoder>

#include <algorithm>
#include <array>
#include <climits>
#include <dirent.h>
#include <mutex>
#include <sys/stat.h>

#include <taglib/apetag.h>
#include <taglib/attachedpictureframe.h>
#include <taglib/id3v1tag.h>
#include <taglib/id3v2tag.h>
#include <taglib/infotag.h>
#include <taglib/mpegfile.h>
#include <taglib/tbytevectorstream.h>
#include <taglib/tdebuglistener.h>
#include <taglib/tfilestream.h>
#include <taglib/tpropertymap.h>
#include <taglib/wavfile.h>

#include "platform/FileNames.h"
#include "platform/TextFile.h"

namespace desktop {

namespace {

// ---- Text ----

// Text of a tag field whose encoding the tag doesn't say for sure: UTF-8
// when the bytes are valid UTF-8, Latin-1 otherwise. The field ends at its
// first NUL.
TagLib::String utf8OrLatin1(const TagLib::ByteVector& data) {
  const int nul = data.find('\0');
  const QByteArray bytes(data.data(), nul >= 0 ? nul : static_cast<int>(data.size()));
  QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
  const QString text = utf8(bytes);
  if (!utf8.hasError()) return {text.toStdString(), TagLib::String::UTF8};
  return {QString::fromLatin1(bytes).toStdString(), TagLib::String::UTF8};
}

class Id3v1Text : public TagLib::ID3v1::StringHandler {
 public:
  TagLib::String parse(const TagLib::ByteVector& data) const override { return utf8OrLatin1(data); }
};
class Id3v2Latin1Text : public TagLib::ID3v2::Latin1StringHandler {
 public:
  TagLib::String parse(const TagLib::ByteVector& data) const override { return utf8OrLatin1(data); }
};
class InfoText : public TagLib::RIFF::Info::StringHandler {
 public:
  TagLib::String parse(const TagLib::ByteVector& data) const override { return utf8OrLatin1(data); }
};

// TagLib tells of every oddity of a damaged file on the standard error; a
// file with a bad tag is common and the player says nothing of it.
class Silent : public TagLib::DebugListener {
 public:
  void printMessage(const TagLib::String& /*msg*/) override {}
};

// TagLib's text handlers and debug listener are global: set once, before the
// first read.
void setUpTagLib() {
  static std::once_flag once;
  std::call_once(once, [] {
    static const Id3v1Text id3v1;
    static const Id3v2Latin1Text id3v2;
    static const InfoText info;
    static Silent silent;
    TagLib::ID3v1::Tag::setStringHandler(&id3v1);
    TagLib::ID3v2::Tag::setLatin1StringHandler(&id3v2);
    TagLib::RIFF::Info::Tag::setStringHandler(&info);
    TagLib::setDebugListener(&silent);
  });
}

QString qs(const TagLib::String& s) { return QString::fromStdString(s.to8Bit(true)).trimmed(); }

QString firstOf(const TagLib::PropertyMap& map, const char* key) {
  const auto it = map.find(key);
  if (it == map.end()) return {};
  for (const TagLib::String& v : it->second) {
    QString s = qs(v);
    if (!s.isEmpty()) return s;
  }
  return {};
}

QStringList allOf(const TagLib::PropertyMap& map, const char* key) {
  QStringList out;
  const auto it = map.find(key);
  if (it == map.end()) return out;
  for (const TagLib::String& v : it->second) {
    const QString s = qs(v);
    if (!s.isEmpty()) out << s;
  }
  return out;
}

// "3", "03", "3/12": 3. Anything else: 0.
int trackOf(const QString& text) {
  const QString number = text.section(u'/', 0, 0).trimmed();
  bool ok = false;
  const int n = number.toInt(&ok);
  return ok && n > 0 ? n : 0;
}

// Fills the fields still empty from one tag's properties. (Tag::properties()
// is not virtual: each tag's own is called, with its lists of values.)
void fillFrom(TrackTags& tags, const TagLib::PropertyMap& map) {
  if (tags.title.isEmpty()) tags.title = firstOf(map, "TITLE");
  if (tags.artists.isEmpty()) tags.artists = allOf(map, "ARTIST");
  if (tags.album.isEmpty()) tags.album = firstOf(map, "ALBUM");
  if (tags.trackNumber == 0) tags.trackNumber = trackOf(firstOf(map, "TRACKNUMBER"));
  if (tags.genre.isEmpty()) tags.genre = firstOf(map, "GENRE");
}

// ---- Pictures ----

// The extension of a picture's format, from its first bytes; "" when it is
// none a desktop shows.
QString extensionOf(const QByteArray& b) {
  if (b.startsWith("\xFF\xD8\xFF")) return QStringLiteral(".jpg");
  if (b.startsWith("\x89PNG\r\n\x1A\n")) return QStringLiteral(".png");
  if (b.startsWith("GIF87a") || b.startsWith("GIF89a")) return QStringLiteral(".gif");
  if (b.size() >= 12 && b.startsWith("RIFF") && b.mid(8, 4) == "WEBP") return QStringLiteral(".webp");
  return {};
}

// The first front cover of the tag's pictures, else its first picture.
QByteArray pictureOf(TagLib::ID3v2::Tag* tag) {
  if (!tag) return {};
  const TagLib::ID3v2::FrameList& frames = tag->frameListMap()["APIC"];
  TagLib::ID3v2::AttachedPictureFrame* chosen = nullptr;
  for (TagLib::ID3v2::Frame* frame : frames) {
    auto* picture = dynamic_cast<TagLib::ID3v2::AttachedPictureFrame*>(frame);
    if (!picture || picture->picture().isEmpty()) continue;
    if (picture->type() == TagLib::ID3v2::AttachedPictureFrame::FrontCover) {
      chosen = picture;
      break;
    }
    if (!chosen) chosen = picture;
  }
  if (!chosen) return {};
  const TagLib::ByteVector bytes = chosen->picture();
  return {bytes.data(), static_cast<qsizetype>(bytes.size())};
}

bool isRegularFile(const QByteArray& name, qint64* size = nullptr) {
  struct stat st {};
  if (stat(name.constData(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
  if (size) *size = st.st_size;
  return true;
}

// The picture's file in the cache, written when it is not there yet; "" when
// it is of no known format or can't be written.
QString cachedPicture(const QByteArray& picture, const QString& cacheFolder) {
  const QString extension = extensionOf(picture);
  if (extension.isEmpty() || cacheFolder.isEmpty()) return {};
  const QString digest = QString::fromLatin1(QCryptographicHash::hash(picture, QCryptographicHash::Sha256).toHex());
  QString path = cacheFolder + u'/' + digest + extension;
  qint64 size = -1;
  if (isRegularFile(platform::encodeFileName(path), &size) && size == picture.size()) return path;
  return platform::writeFileAtomic(path, picture) ? path : QString();
}

// A picture beside the track, as music folders keep their covers.
QString coverBeside(const QString& folder) {
  static const std::array<QLatin1StringView, 3> kNames = {QLatin1StringView("cover"), QLatin1StringView("folder"),
                                                          QLatin1StringView("front")};
  static const std::array<QLatin1StringView, 3> kExtensions = {QLatin1StringView("jpg"), QLatin1StringView("jpeg"),
                                                               QLatin1StringView("png")};
  const QByteArray folderBytes = platform::encodeFileName(folder);
  DIR* dir = opendir(folderBytes.constData());
  if (!dir) return {};
  int bestRank = INT_MAX;
  QByteArray best;
  while (const dirent* entry = readdir(dir)) {
    const QByteArray name(entry->d_name);
    const QString text = platform::decodeFileName(name);
    const qsizetype dot = text.lastIndexOf(u'.');
    if (dot <= 0) continue;
    const QString base = text.left(dot);
    const QString extension = text.mid(dot + 1);
    int rank = -1;
    for (size_t n = 0; n < kNames.size() && rank < 0; ++n) {
      if (base.compare(kNames[n], Qt::CaseInsensitive) != 0) continue;
      for (size_t e = 0; e < kExtensions.size(); ++e)
        if (extension.compare(kExtensions[e], Qt::CaseInsensitive) == 0) rank = static_cast<int>(n * 3 + e);
    }
    // Two names that differ in letter case only: the smaller, so the choice
    // doesn't depend on the order of the folder.
    if (rank < 0 || rank > bestRank || (rank == bestRank && name > best)) continue;
    if (!isRegularFile(folderBytes + '/' + name)) continue;
    bestRank = rank;
    best = name;
  }
  closedir(dir);
  if (best.isEmpty()) return {};
  return platform::fileUrlOf(platform::decodeFileName(folderBytes + '/' + best));
}

QString folderOf(const QString& path) {
  const qsizetype slash = path.lastIndexOf(u'/');
  if (slash < 0) return QStringLiteral(".");
  return slash == 0 ? QStringLiteral("/") : path.left(slash);
}

// ---- Reading ----

bool isWave(TagLib::IOStream& stream) {
  stream.seek(0);
  const TagLib::ByteVector head = stream.readBlock(12);
  stream.seek(0);
  return head.size() == 12 && head.startsWith("RIFF") && head.containsAt("WAVE", 8);
}

TrackTags readFrom(TagLib::IOStream& stream, const QString& folder, const QString& cacheFolder) {
  setUpTagLib();
  TrackTags tags;
  QByteArray picture;
  const TagLib::AudioProperties* properties = nullptr;
  int lengthMs = 0;
  if (isWave(stream)) {
    TagLib::RIFF::WAV::File file(&stream, true);
    if (file.hasID3v2Tag()) {
      fillFrom(tags, file.ID3v2Tag()->properties());
      picture = pictureOf(file.ID3v2Tag());
    }
    if (file.hasInfoTag()) {
      TagLib::RIFF::Info::Tag* info = file.InfoTag();
      fillFrom(tags, info->properties());
      // TagLib takes the track from IPRT; most tools write ITRK.
      if (tags.trackNumber == 0) tags.trackNumber = trackOf(qs(info->fieldText("ITRK")));
    }
    properties = file.audioProperties();
    if (file.isValid() && properties) lengthMs = properties->lengthInMilliseconds();
  } else {
    TagLib::MPEG::File file(&stream, TagLib::ID3v2::FrameFactory::instance(), true);
    if (file.hasID3v2Tag()) {
      fillFrom(tags, file.ID3v2Tag()->properties());
      picture = pictureOf(file.ID3v2Tag());
    }
    if (file.hasAPETag()) fillFrom(tags, file.APETag()->properties());
    if (file.hasID3v1Tag()) fillFrom(tags, file.ID3v1Tag()->properties());
    properties = file.audioProperties();
    if (file.isValid() && properties) lengthMs = properties->lengthInMilliseconds();
  }
  tags.lengthUs = std::max<qint64>(lengthMs, 0) * 1000;
  QString art;
  if (!picture.isEmpty()) art = cachedPicture(picture, cacheFolder);
  if (!art.isEmpty())
    tags.artUrl = platform::fileUrlOf(art);
  else if (!folder.isEmpty())
    tags.artUrl = coverBeside(folder);
  return tags;
}

}  // namespace

TrackTags readTagsOfFile(const QString& path, const QString& cacheFolder) {
  const QByteArray name = platform::encodeFileName(path);
  // Only a regular file is opened: a FIFO would block the open.
  if (!isRegularFile(name)) return {};
  TagLib::FileStream stream(name.constData(), true);
  if (!stream.isOpen()) return {};
  return readFrom(stream, folderOf(path), cacheFolder);
}

TrackTags readTagsOfBytes(const QByteArray& contents, const QString& folder, const QString& cacheFolder) {
  TagLib::ByteVector bytes(contents.constData(), static_cast<unsigned>(contents.size()));
  TagLib::ByteVectorStream stream(bytes);
  return readFrom(stream, folder, cacheFolder);
}

}  // namespace desktop

extern "C" __attribute__((visibility("default"))) void vv_read_tags_of_file(const QString* path,
                                                                            const QString* cacheFolder,
                                                                            desktop::TrackTags* out) {
  *out = desktop::readTagsOfFile(*path, *cacheFolder);
}

extern "C" __attribute__((visibility("default"))) void vv_read_tags_of_bytes(const QByteArray* contents,
                                                                             const QString* folder,
                                                                             const QString* cacheFolder,
                                                                             desktop::TrackTags* out) {
  *out = desktop::readTagsOfBytes(*contents, *folder, *cacheFolder);
}
