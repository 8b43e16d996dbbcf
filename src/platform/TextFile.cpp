#include "platform/TextFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStringEncoder>

namespace platform {

bool readFileBytes(const QString& path, QByteArray& bytes, QString* error) {
  bytes.clear();
  QFile f(path);
  if (QFileInfo(path).isDir() || !f.open(QIODevice::ReadOnly)) {
    if (error) *error = f.errorString();
    return false;
  }
  bytes = f.readAll();
  if (f.error() != QFileDevice::NoError) {
    if (error) *error = f.errorString();
    bytes.clear();
    return false;
  }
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
  return writeFileAtomic(path, bytes, error);
}

bool writeFileAtomic(const QString& path, const QByteArray& bytes, QString* error) {
  const QFileInfo info(path);
  if (!QDir().mkpath(info.absolutePath())) {
    if (error) *error = QStringLiteral("no se pudo crear la carpeta %1").arg(info.absolutePath());
    return false;
  }
  QSaveFile f(path);
  // Unbuffered, so a short write (a full disk) shows here: Qt's buffered
  // flush at commit would pass it over and put a cut-off file in place.
  if (!f.open(QIODevice::WriteOnly | QIODevice::Unbuffered)) {
    if (error) *error = f.errorString();
    return false;
  }
  qsizetype done = 0;
  while (done < bytes.size()) {
    const qint64 n = f.write(bytes.constData() + done, bytes.size() - done);
    if (n <= 0) break;
    done += n;
  }
  if (done != bytes.size()) {
    if (error) *error = f.error() != QFileDevice::NoError ? f.errorString() : QStringLiteral("el disco está lleno");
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
