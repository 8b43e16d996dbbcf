// File names as bytes: UTF-8 decoding that keeps invalid bytes as lone
// surrogates, encoding back, the file dialog's names and file:// URLs.
#include "platform/FileNames.h"

#include <QFile>
#include <QStringList>
#include <QUrl>

#include <dirent.h>
#include <sys/stat.h>

namespace platform {

namespace {

constexpr char16_t kEscapeBase = 0xDC00;  // + byte (0x80..0xFF)

bool continuation(unsigned char c) { return (c & 0xC0) == 0x80; }

// Length of the valid UTF-8 sequence at p (RFC 3629: no overlong forms, no
// surrogates, nothing above U+10FFFF), or 0 when it is not one.
int validSequence(const unsigned char* p, const unsigned char* end) {
  const unsigned char c = p[0];
  if (c < 0x80) return 1;
  int n;
  unsigned char lo = 0x80, hi = 0xBF;  // bounds of the second byte
  if (c >= 0xC2 && c <= 0xDF) {
    n = 2;
  } else if (c >= 0xE0 && c <= 0xEF) {
    n = 3;
    if (c == 0xE0) lo = 0xA0;
    if (c == 0xED) hi = 0x9F;
  } else if (c >= 0xF0 && c <= 0xF4) {
    n = 4;
    if (c == 0xF0) lo = 0x90;
    if (c == 0xF4) hi = 0x8F;
  } else {
    return 0;
  }
  if (end - p < n) return 0;
  if (p[1] < lo || p[1] > hi) return 0;
  for (int i = 2; i < n; ++i)
    if (!continuation(p[i])) return 0;
  return n;
}

bool isEscape(char16_t u) { return u >= kEscapeBase + 0x80 && u <= kEscapeBase + 0xFF; }

}  // namespace

QString decodeFileName(QByteArrayView bytes) {
  const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
  const auto* const end = p + bytes.size();
  // Most names are plain UTF-8: let Qt decode those in one go.
  const unsigned char* q = p;
  while (q < end) {
    const int n = validSequence(q, end);
    if (n == 0) break;
    q += n;
  }
  if (q == end) return QString::fromUtf8(bytes);

  QString out;
  out.reserve(bytes.size());
  out += QString::fromUtf8(reinterpret_cast<const char*>(p), q - p);
  while (q < end) {
    const unsigned char* run = q;
    while (q < end) {
      const int n = validSequence(q, end);
      if (n == 0) break;
      q += n;
    }
    if (q > run) out += QString::fromUtf8(reinterpret_cast<const char*>(run), q - run);
    if (q < end) {
      out += QChar(char16_t(kEscapeBase + *q));  // one byte of an invalid sequence
      ++q;
    }
  }
  return out;
}

QByteArray encodeFileName(QStringView name) {
  bool surrogates = false;
  for (QChar c : name)
    if (c.isSurrogate()) {
      surrogates = true;
      break;
    }
  if (!surrogates) return name.toUtf8();

  QByteArray out;
  out.reserve(name.size() * 3);
  qsizetype runStart = 0;
  for (qsizetype i = 0; i < name.size(); ++i) {
    const char16_t u = name[i].unicode();
    if (!QChar::isSurrogate(u)) continue;
    if (QChar::isHighSurrogate(u) && i + 1 < name.size() && name[i + 1].isLowSurrogate()) {
      ++i;  // a pair: one character of the run
      continue;
    }
    out += name.mid(runStart, i - runStart).toUtf8();
    if (isEscape(u))
      out += char(u - kEscapeBase);
    else
      out += "\xEF\xBF\xBD";  // a stray surrogate that no decoding made
    runStart = i + 1;
  }
  out += name.mid(runStart).toUtf8();
  return out;
}

QString readableName(const QString& name) {
  qsizetype i = 0;
  for (; i < name.size(); ++i)
    if (name[i].isSurrogate()) break;
  if (i == name.size()) return name;
  QString out = name;
  for (; i < out.size(); ++i) {
    const QChar c = out[i];
    if (c.isHighSurrogate() && i + 1 < out.size() && out[i + 1].isLowSurrogate()) {
      ++i;  // a pair: one character
    } else if (c.isSurrogate()) {
      out[i] = QChar::ReplacementCharacter;
    }
  }
  return out;
}

QString pathFromDialog(const QString& shown) {
  if (!shown.contains(QChar::ReplacementCharacter)) return shown;
  const QStringList parts = shown.split(QLatin1Char('/'));
  QByteArray raw;
  for (qsizetype i = 0; i < parts.size(); ++i) {
    if (i > 0) raw += '/';
    const QString& part = parts[i];
    QByteArray found;
    if (part.contains(QChar::ReplacementCharacter)) {
      // The entries of the folder so far that the dialog would show as `part`;
      // of several, the first in byte order, so the choice is always the same.
      const QByteArray folder = raw.isEmpty() ? QByteArray(".") : raw;
      if (DIR* dir = opendir(folder.constData())) {
        while (const dirent* e = readdir(dir)) {
          const QByteArray name(e->d_name);
          if (QFile::decodeName(name) == part && (found.isEmpty() || name < found)) found = name;
        }
        closedir(dir);
      }
    }
    raw += found.isEmpty() ? encodeFileName(part) : found;
  }
  return decodeFileName(raw);
}

QString pathFromFileUrl(const QUrl& url) {
  const QByteArray escaped = url.path(QUrl::FullyEncoded).toLatin1();
  return decodeFileName(QByteArray::fromPercentEncoding(escaped));
}

QString fileUrlOf(const QString& path) {
  return QStringLiteral("file://") + QString::fromLatin1(encodeFileName(path).toPercentEncoding("/"));
}

bool nameExists(const QString& path) {
  struct stat st;
  return !path.isEmpty() && lstat(encodeFileName(path).constData(), &st) == 0;
}

}  // namespace platform
