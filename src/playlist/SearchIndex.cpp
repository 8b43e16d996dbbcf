#include "playlist/SearchIndex.h"

#include <QStringView>
#include <algorithm>

#include "platform/ListBox.h"

namespace playlist {

namespace {
constexpr QChar kEnd = QChar(0);  // follows every folded entry
}

SearchIndex::SearchIndex(const platform::ListBox* list, QObject* parent) : QObject(parent), list_(list) {
  const QAbstractItemModel* model = list_->model();
  connect(model, &QAbstractItemModel::rowsInserted, this,
          [this](const QModelIndex& p, int first, int last) {
            if (!p.isValid()) insertRows(first, last);
          });
  connect(model, &QAbstractItemModel::rowsRemoved, this,
          [this](const QModelIndex& p, int first, int last) {
            if (!p.isValid()) removeRows(first, last);
          });
  // Anything else that may change texts or their order: fold everything anew.
  connect(model, &QAbstractItemModel::modelReset, this, &SearchIndex::rebuild);
  connect(model, &QAbstractItemModel::layoutChanged, this, &SearchIndex::rebuild);
  connect(model, &QAbstractItemModel::rowsMoved, this, &SearchIndex::rebuild);
  connect(model, &QAbstractItemModel::dataChanged, this, &SearchIndex::rebuild);
  rebuild();
}

QString SearchIndex::fold(const QString& text) {
  return text.normalized(QString::NormalizationForm_C).toCaseFolded();
}

void SearchIndex::rebuild() {
  folded_.clear();
  starts_.assign(1, 0);
  insertRows(0, list_->ListCount() - 1);
}

void SearchIndex::insertRows(int first, int last) {
  if (last < first) return;
  QString chunk;
  std::vector<qsizetype> lengths;
  lengths.reserve(last - first + 1);
  for (int i = first; i <= last; ++i) {
    const qsizetype before = chunk.size();
    chunk += fold(list_->List(i));
    chunk += kEnd;
    lengths.push_back(chunk.size() - before);
  }
  const qsizetype at = starts_[first];
  folded_.insert(at, chunk);
  // Entries after the new ones move by the chunk's length.
  for (auto it = starts_.begin() + first + 1; it != starts_.end(); ++it) *it += chunk.size();
  std::vector<qsizetype> added;
  added.reserve(lengths.size());
  qsizetype pos = at;
  for (qsizetype len : lengths) {
    pos += len;
    added.push_back(pos);
  }
  starts_.insert(starts_.begin() + first + 1, added.begin(), added.end());
}

void SearchIndex::removeRows(int first, int last) {
  if (last < first || last >= count()) {
    rebuild();
    return;
  }
  const qsizetype from = starts_[first];
  const qsizetype len = starts_[last + 1] - from;
  folded_.remove(from, len);
  starts_.erase(starts_.begin() + first + 1, starts_.begin() + last + 2);
  for (auto it = starts_.begin() + first + 1; it != starts_.end(); ++it) *it -= len;
}

int SearchIndex::find(const QString& text, int from) const {
  if (text.isEmpty() || from >= count()) return -1;
  from = std::max(from, 0);
  const QString needle = fold(text);
  const QStringView hay(folded_);
  qsizetype pos = starts_[from];
  while ((pos = hay.indexOf(needle, pos)) >= 0) {
    // The entry the match begins in: the last start at or before it.
    const auto next = std::upper_bound(starts_.begin() + from, starts_.end(), pos);
    const int entry = static_cast<int>(next - starts_.begin()) - 1;
    // A match must end before the entry's closing NUL; only a search text
    // that holds a NUL itself can reach across it.
    if (pos + needle.size() < *next) return entry;
    ++pos;
  }
  return -1;
}

}  // namespace playlist
