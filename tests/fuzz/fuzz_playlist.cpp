// The playlist reader on arbitrary bytes. Each input is read into a list
// that already holds an entry, once with a small limit taken from the input
// and once with room to spare, and checked against a plain reading of the
// rules: lines end at CR LF or at a lone CR, a lone LF stays in the text, an
// empty line gives nothing, a last line without an end counts. Every entry
// must keep its bytes exactly (names that are not UTF-8 included), the list
// must be the file's form of itself, and writing it out and reading it back
// must give the same entries. Anything else aborts.
//
// Sources: src/windows/controls/ListBox.cpp src/platform/InputCodes.cpp src/platform/FileNames.cpp
#include <QByteArray>
#include <QList>

#include <cstdint>
#include <cstdlib>

#include "platform/FileNames.h"
#include "windows/controls/ListBox.h"

namespace {

QList<QByteArray> plainLines(const QByteArray& text) {
  QList<QByteArray> out;
  QByteArray line;
  for (qsizetype i = 0; i < text.size(); ++i) {
    if (text[i] != '\r') {
      line += text[i];
      continue;
    }
    if (i + 1 < text.size() && text[i + 1] == '\n') ++i;
    if (!line.isEmpty()) out.append(line);
    line.clear();
  }
  if (!line.isEmpty()) out.append(line);
  return out;
}

void check(bool ok) {
  if (!ok) std::abort();
}

void readAndCheck(const QByteArray& text, int maxLines, const QList<QByteArray>& lines) {
  static const QByteArray kFirst = "/antes/caf\xe9.mp3";
  controls::ListModel model;
  model.append({platform::decodeFileName(kFirst)});
  bool more = true;
  const int added = model.appendLines(text, maxLines, &more);
  const int expected = static_cast<int>(qMin<qsizetype>(lines.size(), maxLines));
  check(added == expected);
  check(more == (lines.size() > maxLines));
  check(model.rowCount() == 1 + added);

  QByteArray form = kFirst + "\r\n";
  for (int i = 0; i < added; ++i) {
    check(platform::encodeFileName(model.at(i + 1)) == lines[i]);
    form += lines[i] + "\r\n";
  }
  check(model.crlfText() == form);

  // Written out and read back: the same entries.
  controls::ListModel again;
  bool full = true;
  check(again.appendLines(model.crlfText(), added + 1, &full) == added + 1 && !full);
  for (int i = 0; i <= added; ++i) check(again.at(i) == model.at(i));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const QByteArray text(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
  const QList<QByteArray> lines = plainLines(text);
  readAndCheck(text, size > 0 ? data[0] % 16 : 0, lines);
  readAndCheck(text, controls::ListBox::kMaxEntries, lines);
  return 0;
}
