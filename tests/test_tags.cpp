// Track tags as the desktop's media controls get them: the tags of each kind
// on files tagged as other tools tag them, the cover in the cache or beside
// the file, damaged files, and the reader that works off the window's thread.
#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QMutex>
#include <QSemaphore>
#include <QTemporaryDir>
#include <QThread>
#include <QUrl>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <filesystem>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

#include "desktop/TrackTags.h"
#include "platform/FileNames.h"
#include "platform/TextFile.h"
#include "support/core/Wait.h"

using desktop::TrackTags;

inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }

namespace {

QString fixture(const char* name) { return QStringLiteral(VV_SOURCE_DIR "/tests/fixtures/audio/") + name; }

QByteArray bytesOf(const QString& path) {
  QByteArray bytes;
  platform::readFileBytes(path, bytes);
  return bytes;
}

void put(const QString& path, const QByteArray& bytes) { ASSERT_TRUE(platform::writeFileAtomic(path, bytes)); }

// The cache file an embedded picture gets.
QString cachedName(const QByteArray& picture, const char* extension) {
  return QString::fromLatin1(QCryptographicHash::hash(picture, QCryptographicHash::Sha256).toHex()) + extension;
}

QString pathOfUrl(const QString& url) { return url.isEmpty() ? QString() : platform::pathFromFileUrl(QUrl(url)); }

QStringList filesIn(const QString& folder) { return QDir(folder).entryList(QDir::Files | QDir::Hidden); }

ino_t inodeOf(const QString& path) {
  struct stat st {};
  return stat(platform::encodeFileName(path).constData(), &st) == 0 ? st.st_ino : 0;
}

int threadCount() {
  return static_cast<int>(QDir("/proc/self/task").entryList(QDir::Dirs | QDir::NoDotAndDotDot).size());
}

const QString kTitle = QStringLiteral("Canción de cuna");
const QString kArtist = QStringLiteral("Niño José Peña");
const QString kAlbum = QStringLiteral("Música ñoña");

}  // namespace

TEST(TrackTags, ReadsEveryKindOfTag) {
  struct Case {
    const char* file;
    QString title;
    QStringList artists;
    QString album;
    int track;
    QString genre;
    int minMs, maxMs;  // the audio's length
    bool cover;        // the embedded cover in the cache
  };
  const Case cases[] = {
      // lame's ID3v2.3 in UTF-16 with its picture.
      {"tags_utf16.mp3", kTitle, {kArtist}, kAlbum, 3, "Folk", 500, 600, true},
      // ID3v2.3 in ISO-8859-1; a numbered genre; the front cover, not the
      // other picture before it.
      {"tags_latin1.mp3", kTitle, {kArtist}, kAlbum, 7, "Pop", 500, 600, true},
      {"tags_latin1_utf8.mp3", kTitle, {kArtist}, "", 0, "", 500, 600, false},  // UTF-8 marked as Latin-1
      {"tags_id3v1.mp3", kTitle, {kArtist}, kAlbum, 5, "Jazz", 500, 600, false},
      {"tags_id3v1_utf8.mp3", kTitle, {kArtist}, kAlbum, 5, "Jazz", 500, 600, false},
      // APE first; the album only the ID3v1 tag after it has.
      {"tags_ape.mp3",
       QStringLiteral("Nana del niño"),
       {kArtist, QStringLiteral("Coro Ñandú")},
       kAlbum,
       9,
       QStringLiteral("Canción infantil"),
       480,
       600,
       false},
      {"tags_info.wav", kTitle, {kArtist}, kAlbum, 4, "Folk", 250, 250, false},
      // The ID3 chunk (2.4, UTF-8, two artists) before the INFO list.
      {"tags_id3.wav", kTitle, {kArtist, QStringLiteral("Coro Ñandú")}, kAlbum, 2, "Nana", 250, 250, false},
      {"cbr192.mp3", "", {}, "", 0, "", 1000, 1100, false},
  };
  QTemporaryDir cache;
  const QString cover = cachedName(bytesOf(fixture("tags_cover.jpg")), ".jpg");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    const TrackTags t = desktop::readTrackTags(fixture(c.file), cache.path());
    EXPECT_EQ(t.title, c.title);
    EXPECT_EQ(t.artists, c.artists);
    EXPECT_EQ(t.album, c.album);
    EXPECT_EQ(t.trackNumber, c.track);
    EXPECT_EQ(t.genre, c.genre);
    EXPECT_GE(t.lengthUs, c.minMs * 1000LL);
    EXPECT_LE(t.lengthUs, c.maxMs * 1000LL);
    EXPECT_EQ(t.artUrl, c.cover ? platform::fileUrlOf(cache.path() + '/' + cover) : QString());
  }
}

TEST(TrackTags, WritesAnEmbeddedCoverOnceUnderItsDigest) {
  QTemporaryDir home;
  const QString cache = home.path() + QStringLiteral("/sin crear/vevuzuz");  // made by the first write
  const QByteArray picture = bytesOf(fixture("tags_cover.jpg"));
  const QString file = cache + '/' + cachedName(picture, ".jpg");

  const TrackTags first = desktop::readTrackTags(fixture("tags_utf16.mp3"), cache);
  EXPECT_EQ(QUrl(first.artUrl).toLocalFile(), file);
  EXPECT_EQ(bytesOf(file), picture);
  EXPECT_EQ(filesIn(cache), QStringList{QFileInfo(file).fileName()});  // no temporary file left

  // The same picture in another file: the file already there is kept.
  const ino_t inode = inodeOf(file);
  EXPECT_EQ(desktop::readTrackTags(fixture("tags_latin1.mp3"), cache).artUrl, first.artUrl);
  EXPECT_EQ(desktop::readTrackTags(fixture("tags_utf16.mp3"), cache), first);
  EXPECT_EQ(inodeOf(file), inode);
  EXPECT_EQ(filesIn(cache).size(), 1);

  // A file cut short (a full disk, another program) is written again.
  ASSERT_EQ(truncate(platform::encodeFileName(file).constData(), 10), 0);
  EXPECT_EQ(desktop::readTrackTags(fixture("tags_utf16.mp3"), cache), first);
  EXPECT_EQ(bytesOf(file), picture);

  // Where the cache can't be written, no URL to a picture that isn't there.
  put(home.path() + QStringLiteral("/archivo"), "x");
  const TrackTags blocked =
      desktop::readTrackTags(fixture("tags_utf16.mp3"), home.path() + QStringLiteral("/archivo/c"));
  EXPECT_EQ(blocked.title, kTitle);
  EXPECT_EQ(blocked.artUrl, QString());
}

TEST(TrackTags, CacheFolderFollowsXdgCacheHome) {
  const QByteArray saved = qgetenv("XDG_CACHE_HOME");
  const QByteArray home = qgetenv("HOME");
  qputenv("XDG_CACHE_HOME", "/tmp/caf\xe9");
  EXPECT_EQ(platform::encodeFileName(desktop::coverCacheFolder()), QByteArray("/tmp/caf\xe9/vevuzuz"));
  for (const char* unset : {"", "relativa"}) {
    qputenv("XDG_CACHE_HOME", unset);
    EXPECT_EQ(desktop::coverCacheFolder(), QString::fromUtf8(home + "/.cache/vevuzuz"));
  }
  if (saved.isNull())
    qunsetenv("XDG_CACHE_HOME");
  else
    qputenv("XDG_CACHE_HOME", saved);
}

TEST(TrackTags, FindsACoverBesideTheFile) {
  struct Case {
    QStringList names;  // beside the track; a name ending in '/' is a folder
    QString chosen;     // "" when none is
  };
  const Case cases[] = {
      {{"cover.jpg"}, "cover.jpg"},
      {{"front.png", "Folder.JPG"}, "Folder.JPG"},
      {{"FRONT.jpeg", "back.jpg"}, "FRONT.jpeg"},
      {{"folder.jpg", "cover.png"}, "cover.png"},
      {{"cover.png", "cover.jpg", "COVER.JPG"}, "COVER.JPG"},
      {{"cover.gif", "cover.jpg.txt", "mycover.jpg", ".jpg", "cover.jpg/"}, ""},
  };
  QTemporaryDir root;
  // Qt can't remove names that are not UTF-8.
  const std::unique_ptr<QTemporaryDir, void (*)(QTemporaryDir*)> removal(
      &root, [](QTemporaryDir* d) { std::filesystem::remove_all(platform::encodeFileName(d->path()).toStdString()); });
  // A folder whose name is not UTF-8: the URL keeps its byte.
  const QString folder = root.path() + '/' + platform::decodeFileName("m\xfasica");
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.names.join(' ').toStdString());
    const QString dir = folder + QString::number(n++);
    put(dir + QStringLiteral("/pista.mp3"), bytesOf(fixture("cbr192.mp3")));
    for (const QString& name : c.names) {
      if (name.endsWith('/'))
        ASSERT_EQ(mkdir(platform::encodeFileName(dir + '/' + name).constData(), 0700), 0);
      else
        put(dir + '/' + name, "imagen");
    }
    const TrackTags t = desktop::readTrackTags(dir + QStringLiteral("/pista.mp3"), root.path() + "/cache");
    EXPECT_EQ(pathOfUrl(t.artUrl), c.chosen.isEmpty() ? QString() : dir + '/' + c.chosen);
    if (!c.chosen.isEmpty()) {
      EXPECT_TRUE(t.artUrl.startsWith(QStringLiteral("file:///")));
      EXPECT_TRUE(t.artUrl.contains(QStringLiteral("m%FAsica"))) << t.artUrl.toStdString();
    }
  }

  // An embedded picture goes before the one beside it; one of no known
  // format is left out, and the one beside it is taken.
  const QString dir = root.path() + QStringLiteral("/ambas");
  put(dir + QStringLiteral("/cover.jpg"), "imagen");
  put(dir + QStringLiteral("/con.mp3"), bytesOf(fixture("tags_utf16.mp3")));
  put(dir + QStringLiteral("/rara.mp3"), bytesOf(fixture("tags_odd_picture.mp3")));
  const QString cache = root.path() + QStringLiteral("/cache");
  EXPECT_EQ(pathOfUrl(desktop::readTrackTags(dir + QStringLiteral("/con.mp3"), cache).artUrl),
            cache + '/' + cachedName(bytesOf(fixture("tags_cover.jpg")), ".jpg"));
  const TrackTags odd = desktop::readTrackTags(dir + QStringLiteral("/rara.mp3"), cache);
  EXPECT_EQ(odd.title, QStringLiteral("Sin portada"));
  EXPECT_EQ(pathOfUrl(odd.artUrl), dir + QStringLiteral("/cover.jpg"));
  EXPECT_EQ(filesIn(cache).size(), 1);
}

TEST(TrackTags, DamagedMissingOrOddFilesGiveWhatCanBeRead) {
  QTemporaryDir dir;
  const QString fifo = dir.path() + QStringLiteral("/fifo.mp3");
  ASSERT_EQ(mkfifo(platform::encodeFileName(fifo).constData(), 0600), 0);
  struct Case {
    QString path;
    QString title;  // what is left of the tags
    bool audio;     // a length is known
  };
  const Case cases[] = {
      {fixture("tags_truncated.mp3"), kTitle, false},
      {fixture("tags_bad_sizes.mp3"), kTitle, true},
      {fixture("trailing_tags.mp3"), QStringLiteral("Prueba"), true},
      {fixture("id3_only.mp3"), QStringLiteral("Cancion de prueba"), false},
      {fixture("truncated.mp3"), "", true},
      {fixture("random.mp3"), "", false},
      {fixture("random.wav"), "", false},
      {fixture("empty.mp3"), "", false},
      {fixture("wav_claims_ffffffff.wav"), "", false},  // the engine finds its length
      {fixture("wav_header_only.wav"), "", false},
      {dir.path() + QStringLiteral("/no_existe.mp3"), "", false},
      {dir.path(), "", false},
      {fifo, "", false},  // would block an open
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path.toStdString());
    const TrackTags t = desktop::readTrackTags(c.path, dir.path() + QStringLiteral("/cache"));
    EXPECT_EQ(t.title, c.title);
    EXPECT_EQ(t.lengthUs > 0, c.audio) << t.lengthUs;
  }
}

TEST(TagReader, DeliversOnTheCallersThreadOnlyTheLatestRequest) {
  QTemporaryDir cache;
  const auto read = [&](const QString& p) { return desktop::readTrackTags(p, cache.path()); };
  desktop::TagReader reader(nullptr, read);
  QList<std::pair<QString, TrackTags>> got;
  QObject::connect(&reader, &desktop::TagReader::ready, [&](const QString& path, const TrackTags& tags) {
    EXPECT_EQ(QThread::currentThread(), QCoreApplication::instance()->thread());
    got.append({path, tags});
  });

  reader.request(fixture("tags_utf16.mp3"));
  ASSERT_TRUE(waitUntil([&] { return !got.isEmpty(); }));
  EXPECT_EQ(got[0].first, fixture("tags_utf16.mp3"));
  EXPECT_EQ(got[0].second, read(fixture("tags_utf16.mp3")));

  // Requests made before the loop runs again: only the last is answered.
  got.clear();
  reader.request(fixture("tags_latin1.mp3"));
  reader.request(fixture("tags_ape.mp3"));
  reader.request(fixture("tags_info.wav"));
  ASSERT_TRUE(waitUntil([&] { return !got.isEmpty(); }));
  EXPECT_TRUE(nothingHappensFor(200, [&] { return got.size() > 1; }));
  EXPECT_EQ(got.size(), 1);
  EXPECT_EQ(got[0].first, fixture("tags_info.wav"));
  EXPECT_EQ(got[0].second.album, kAlbum);

  // A cancelled request is not answered.
  got.clear();
  reader.request(fixture("tags_latin1.mp3"));
  reader.cancel();
  EXPECT_TRUE(nothingHappensFor(300, [&] { return !got.isEmpty(); }));
}

TEST(TagReader, AStalledReadHoldsOneThreadAndNeverTheWindow) {
  // Reads of paths ending in "lento" wait until the test opens the gate.
  struct Gate {
    QMutex mutex;
    QStringList reads;
    QSemaphore open;
  };
  auto gate = std::make_shared<Gate>();
  const auto read = [gate](const QString& path) {
    {
      const QMutexLocker lock(&gate->mutex);
      gate->reads << path;
    }
    if (path.endsWith(QLatin1String("lento"))) gate->open.acquire();
    TrackTags t;
    t.title = path;
    return t;
  };
  const auto reads = [gate] {
    const QMutexLocker lock(&gate->mutex);
    return gate->reads;
  };
  const int before = threadCount();
  auto reader = std::make_unique<desktop::TagReader>(nullptr, read);
  QStringList delivered;
  QObject::connect(reader.get(), &desktop::TagReader::ready,
                   [&](const QString& path, const TrackTags& t) { delivered << path + '=' + t.title; });

  reader->request(QStringLiteral("/a/lento"));
  ASSERT_TRUE(pollUntil([&] { return reads().size() == 1; }));
  for (int i = 0; i < 50; ++i) reader->request(QStringLiteral("/b/%1").arg(i));
  QCoreApplication::processEvents();
  EXPECT_LE(threadCount(), before + 1);
  EXPECT_TRUE(delivered.isEmpty());

  // Once the stalled read ends, the last request is read, the others never.
  gate->open.release();
  ASSERT_TRUE(waitUntil([&] { return !delivered.isEmpty(); }));
  EXPECT_EQ(delivered, QStringList{"/b/49=/b/49"});
  EXPECT_EQ(reads(), (QStringList{"/a/lento", "/b/49"}));

  // Destroyed while its read is stalled, the reader doesn't wait for it; the
  // worker ends once the read does, and delivers nothing.
  reader->request(QStringLiteral("/c/lento"));
  ASSERT_TRUE(pollUntil([&] { return reads().size() == 3; }));
  reader.reset();
  EXPECT_EQ(threadCount(), before + 1);
  gate->open.release();
  EXPECT_TRUE(pollUntil([&] { return threadCount() == before; }));
  EXPECT_EQ(delivered.size(), 1);
}
