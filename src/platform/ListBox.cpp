/*
 * Stores a list box's entries as UTF-8 in one byte buffer, each followed by CR LF, with an array
 * of the offsets where they end, and shows them in a list view. The view changes entries through
 * the model, which announces each change to Qt around its edits, and limits additions to the room
 * left under `kMaxEntries`. Removing or clearing entries also drops the selection, and mouse and
 * key input goes out as signals.
 */
#include "platform/ListBox.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <cstring>

#include "platform/Slider.h"

namespace platform {

QVariant ListModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || index.row() >= rowCount()) return {};
  if (role == Qt::DisplayRole || role == Qt::ToolTipRole || role == Qt::AccessibleTextRole)
    return at(index.row());
  return {};
}

QString ListModel::at(int row) const {
  if (row < 0 || row >= rowCount()) return {};
  const qsizetype s = start(row);
  // The 2 is the CR LF. Entries "ab" and "c" are stored in 7 bytes with ends 4 and 7, so row 1
  // runs from 4 to 5.
  return QString::fromUtf8(text_.constData() + s, ends_[row] - 2 - s);
}

QStringList ListModel::items() const {
  QStringList out;
  out.reserve(rowCount());
  for (int i = 0; i < rowCount(); ++i) out << at(i);
  return out;
}

// Compares encoded bytes in place, so no row is decoded; the match is exact, including case.
bool ListModel::contains(const QString& text) const {
  const QByteArray want = text.toUtf8();
  for (int i = 0; i < rowCount(); ++i) {
    const qsizetype s = start(i);
    if (ends_[i] - 2 - s == want.size() && memcmp(text_.constData() + s, want.constData(), want.size()) == 0)
      return true;
  }
  return false;
}

void ListModel::append(const QStringList& texts) {
  if (texts.isEmpty()) return;
  const int first = rowCount();
  // Qt wants the last new row inclusive, hence the -1; an empty list has to return before this.
  beginInsertRows({}, first, first + static_cast<int>(texts.size()) - 1);
  for (const QString& t : texts) {
    text_ += t.toUtf8();
    text_ += "\r\n";
    ends_.push_back(text_.size());
  }
  endInsertRows();
}

// Lines end at CR, with or without LF after it; an LF alone doesn't split. Empty lines are
// dropped: "a\r\n\r\nb\rc" gives three entries. Returns how many were added.
int ListModel::appendLines(const QByteArray& text, int maxLines, bool* more) {
  *more = false;
  // First find the lines, then add them in one insertion.
  std::vector<std::pair<qsizetype, qsizetype>> lines;  // [from, to) in text
  const char* data = text.constData();
  const char* const end = data + text.size();
  const char* p = data;
  while (p < end) {
    const char* cr = static_cast<const char*>(memchr(p, '\r', end - p));
    const char* lineEnd = cr ? cr : end;
    if (lineEnd > p) {
      // Tested only when another non-empty line turns up, so blank lines after the last one that
      // fits don't set `*more`.
      if (static_cast<int>(lines.size()) == maxLines) {
        *more = true;
        break;
      }
      lines.emplace_back(p - data, lineEnd - data);
    }
    if (!cr) break;
    p = cr + 1;
    if (p < end && *p == '\n') ++p;
  }
  if (lines.empty()) return 0;
  const int first = rowCount();
  beginInsertRows({}, first, first + static_cast<int>(lines.size()) - 1);
  qsizetype bytes = 0;
  // Two extra bytes for each line's CR LF, so the buffer grows at most once.
  for (const auto& [from, to] : lines) bytes += to - from + 2;
  text_.reserve(text_.size() + bytes);
  ends_.reserve(ends_.size() + lines.size());
  for (const auto& [from, to] : lines) {
    text_.append(data + from, to - from);
    text_.append("\r\n", 2);
    ends_.push_back(text_.size());
  }
  endInsertRows();
  return static_cast<int>(lines.size());
}

void ListModel::removeAt(int row) {
  if (row < 0 || row >= rowCount()) return;
  beginRemoveRows({}, row, row);
  // `len` includes the CR LF. Removing row 0 of "ab", "c" takes out 4 bytes, and the remaining end
  // slides from 7 to 3.
  const qsizetype s = start(row), len = ends_[row] - s;
  text_.remove(s, len);
  ends_.erase(ends_.begin() + row);
  for (auto it = ends_.begin() + row; it != ends_.end(); ++it) *it -= len;
  endRemoveRows();
}

void ListModel::clear() {
  if (ends_.empty()) return;
  beginResetModel();
  text_.clear();
  ends_.clear();
  endResetModel();
}

int vbKeyCode(int qtKey) {
  switch (qtKey) {
    case Qt::Key_Up: return 38;
    case Qt::Key_Down: return 40;
    case Qt::Key_Return:
    case Qt::Key_Enter: return 13;
    case Qt::Key_Escape: return 27;
    default: return 0;
  }
}

ListBox::ListBox(QWidget* parent) : QListView(parent) {
  setModel(&model_);
  setSelectionMode(QAbstractItemView::SingleSelection);
  setEditTriggers(QAbstractItemView::NoEditTriggers);
  setUniformItemSizes(true);
  // Lays out long lists in batches between events, so the window keeps responding.
  setLayoutMode(QListView::Batched);
  setBatchSize(2048);
}

int ListBox::ListIndex() const {
  const QModelIndex cur = currentIndex();
  // An entry can be current without being selected; that counts as no selection.
  if (!cur.isValid() || !selectionModel()->isSelected(cur)) return -1;
  return cur.row();
}

void ListBox::setListIndex(int i) {
  if (i < 0 || i >= ListCount()) {
    // Drops the current entry too, not just the selection.
    selectionModel()->clear();
    return;
  }
  const QModelIndex idx = model_.index(i);
  selectionModel()->setCurrentIndex(idx, QItemSelectionModel::ClearAndSelect);
  scrollTo(idx);
}

QString ListBox::Text() const {
  const int i = ListIndex();
  // With nothing selected the index is -1, for which at() gives an empty string.
  return model_.at(i);
}

int ListBox::AddItems(const QStringList& texts) {
  const int room = kMaxEntries - ListCount();
  if (room <= 0) return 0;
  if (texts.size() <= room) {
    model_.append(texts);
    return static_cast<int>(texts.size());
  }
  // Takes the first texts that fit: with 32765 entries present, two more go in and the rest are
  // left out.
  model_.append(texts.mid(0, room));
  return room;
}

int ListBox::AddLines(const QByteArray& text, bool* full) {
  return model_.appendLines(text, kMaxEntries - ListCount(), full);
}

void ListBox::RemoveItem(int i) {
  if (i < 0 || i >= ListCount()) return;
  model_.removeAt(i);
  // Qt may move the current entry to a neighbour when its row goes, so the selection is cleared
  // after the removal.
  selectionModel()->clear();
}

void ListBox::Clear() {
  model_.clear();
  selectionModel()->clear();
}

QItemSelectionModel::SelectionFlags ListBox::selectionCommand(const QModelIndex& index,
                                                              const QEvent*) const {
  // A click on empty space keeps the selection. On an entry, Ctrl and Shift make no difference: it
  // becomes the only one selected.
  if (!index.isValid()) return QItemSelectionModel::NoUpdate;
  return QItemSelectionModel::ClearAndSelect;
}

void ListBox::mousePressEvent(QMouseEvent* e) {
  // Other buttons leave the selection alone but are still reported.
  if (e->button() == Qt::LeftButton) QListView::mousePressEvent(e);
  emit MouseDown(vbButton(e->button()));
}

void ListBox::mouseDoubleClickEvent(QMouseEvent* e) {
  QListView::mouseDoubleClickEvent(e);
  if (e->button() == Qt::LeftButton) emit DblClick();
}

void ListBox::keyReleaseEvent(QKeyEvent* e) {
  QListView::keyReleaseEvent(e);
  // A held key sends repeated releases; only the real one is reported. Keys without a code emit 0.
  if (e->isAutoRepeat()) return;
  emit KeyUp(vbKeyCode(e->key()));
}

}  // namespace platform
