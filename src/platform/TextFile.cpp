#include "platform/TextFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStringEncoder>
#include <cstring>

namespace platform {

QStringList splitTextLines(const QByteArray& bytes, bool skipEmpty, qsizetype maxLines) {
  QStringList lines;
  const char* data = bytes.constData();
  const char* const end = data + bytes.size();
  auto take = [&](const char* from, const char* to) {
    if (skipEmpty && from == to) return true;
    lines.append(QString::fromUtf8(from, to - from));
    return maxLines < 0 || lines.size() < maxLines;
  };
  const char* start = data;
  while (start < end) {
    const char* cr = static_cast<const char*>(memchr(start, '\r', end - start));
    if (!cr) {
      take(start, end);
      break;
    }
    if (!take(start, cr)) break;
    start = cr + 1;
    if (start < end && *start == '\n') ++start;
  }
  return lines;
}

bool readTextLines(const QString& path, QStringList& lines, QString* error, bool skipEmpty,
                   qsizetype maxLines) {
  lines.clear();
  QFile f(path);
  if (QFileInfo(path).isDir() || !f.open(QIODevice::ReadOnly)) {
    if (error) *error = f.errorString();
    return false;
  }
  const QByteArray bytes = f.readAll();
  if (f.error() != QFileDevice::NoError) {
    if (error) *error = f.errorString();
    return false;
  }
  lines = splitTextLines(bytes, skipEmpty, maxLines);
  return true;
}

QString readFirstLine(const QString& path) {
  QFile f(path);
  if (QFileInfo(path).isDir() || !f.open(QIODevice::ReadOnly)) return {};
  QByteArray line;
  char c;
  while (f.getChar(&c) && c != '\r') line.append(c);
  return QString::fromUtf8(line);
}

bool writeTextLines(const QString& path, const QStringList& lines, QString* error) {
  const QFileInfo info(path);
  if (!QDir().mkpath(info.absolutePath())) {
    if (error) *error = QStringLiteral("no se pudo crear la carpeta %1").arg(info.absolutePath());
    return false;
  }
  // Encode straight into one buffer: no allocation per line.
  qsizetype chars = 0;
  for (const QString& l : lines) chars += l.size() + 2;
  QByteArray bytes(chars * 3, Qt::Uninitialized);
  QStringEncoder utf8(QStringEncoder::Utf8);
  char* out = bytes.data();
  for (const QString& l : lines) {
    out = utf8.appendToBuffer(out, l);
    *out++ = '\r';
    *out++ = '\n';
  }
  bytes.truncate(out - bytes.data());
  QSaveFile f(path);
  if (!f.open(QIODevice::WriteOnly)) {
    if (error) *error = f.errorString();
    return false;
  }
  if (f.write(bytes) != bytes.size()) {
    if (error) *error = f.errorString();
    f.cancelWriting();
    return false;
  }
  if (!f.commit()) {
    if (error) *error = f.errorString();
    return false;
  }
  return true;
}

}  // namespace platform
