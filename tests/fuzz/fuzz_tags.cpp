// The tag reader on arbitrary bytes, as an MP3 (or a WAV when the input
// starts as one): whatever it reads, a track number and a length are never
// negative, and a cover URL names a file in the cache whose name is the
// digest of its content. Anything else (a crash, a sanitizer report, a hang)
// is a fault.
//
// Sources: src/desktop/TrackTags.cpp src/desktop/TagLibTags.cpp src/platform/FileNames.cpp src/platform/TextFile.cpp
#include <QByteArray>
#include <QCryptographicHash>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QUrl>

#include <cstdint>
#include <cstdlib>

#include "desktop/TrackTags.h"
#include "platform/FileNames.h"
#include "platform/TextFile.h"

namespace {

void check(bool ok) {
  if (!ok) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static QTemporaryDir cache;
  const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
  const desktop::TrackTags tags = desktop::readTrackTagsFromBytes(bytes, {}, cache.path());
  check(tags.trackNumber >= 0);
  check(tags.lengthUs >= 0);
  if (!tags.artUrl.isEmpty()) {
    const QString path = platform::pathFromFileUrl(QUrl(tags.artUrl));
    check(QFileInfo(path).path() == cache.path());
    QByteArray picture;
    check(platform::readFileBytes(path, picture) == platform::ReadStatus::Ok);
    const QString digest = QString::fromLatin1(QCryptographicHash::hash(picture, QCryptographicHash::Sha256).toHex());
    check(QFileInfo(path).completeBaseName() == digest);
  }
  return 0;
}
