#pragma once
#include <QByteArray>
#include <QString>

// Writes `bytes` to `path`, making its folders first; whether all of it was
// written.
bool writeFile(const QString& path, const QByteArray& bytes);
