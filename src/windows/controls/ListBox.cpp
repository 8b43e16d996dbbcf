// The list box of the playlist (`List1`): its entries' buffer, additions and
// removals, and the selection.
#include "windows/controls/ListBox.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QScrollBar>
#include <QTimer>
#include <cstring>

#include "platform/FileNames.h"
#include "platform/InputCodes.h"

namespace controls {

QVariant ListModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || index.row() >= rowCount()) return {};
  // Shown readably; the entry itself keeps the bytes of its name.
  if (role == Qt::DisplayRole || role == Qt::ToolTipRole || role == Qt::AccessibleTextRole)
    return platform::readableName(at(index.row()));
  return {};
}

QString ListModel::at(int row) const {
  if (row < 0 || row >= rowCount()) return {};
  const qsizetype s = start(row);
  return platform::decodeFileName(QByteArrayView(text_.constData() + s, ends_[row] - 2 - s));
}

QStringList ListModel::items() const {
  QStringList out;
  out.reserve(rowCount());
  for (int i = 0; i < rowCount(); ++i) out << at(i);
  return out;
}

bool ListModel::contains(const QString& text) const {
  const QByteArray want = platform::encodeFileName(text);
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
  beginInsertRows({}, first, first + static_cast<int>(texts.size()) - 1);
  for (const QString& t : texts) {
    text_ += platform::encodeFileName(t);
    text_ += "\r\n";
    ends_.push_back(text_.size());
  }
  endInsertRows();
}

int ListModel::appendLines(const QByteArray& text, int maxLines, bool* more) {
  ListLines lines = parseLines(text, maxLines);
  *more = lines.more;
  return appendParsed(std::move(lines));
}

// Kept whole: one pass over the bytes, with the open run's state shared by
// every branch of the loop.
ListLines ListModel::parseLines(const QByteArray& text, int maxLines) {
  ListLines out;
  out.limit = maxLines;
  // Lines already in the stored form (text, CR LF) are copied in runs; only
  // empty lines, lone CRs and a last line without an end break a run.
  const char* const end = text.constData() + text.size();
  QByteArray& add = out.text;
  std::vector<qsizetype>& addEnds = out.ends;
  const char* runStart = nullptr;
  qsizetype runAt = 0;   // where the run goes in `add`
  bool copying = false;  // `add` holds bytes of its own (else the run is all of it)
  auto flush = [&](const char* runEnd) {
    if (!runStart) return;
    if (!copying && runStart == text.constData() && runEnd == end) {
      add = text;  // the whole text is in the stored form: shared
    } else {
      if (!copying) add.reserve(text.size() + 2);
      copying = true;
      add.append(runStart, runEnd - runStart);
    }
    runStart = nullptr;
  };
  auto copy = [&](const char* from, qsizetype n) {
    if (!copying) add.reserve(text.size() + 2);
    copying = true;
    add.append(from, n);
  };
  const char* p = text.constData();
  while (p < end) {
    const char* cr = static_cast<const char*>(memchr(p, '\r', end - p));
    const char* lineEnd = cr ? cr : end;
    const bool crlf = cr && cr + 1 < end && cr[1] == '\n';
    if (lineEnd > p) {
      if (static_cast<int>(addEnds.size()) == maxLines) {
        out.more = true;
        break;
      }
      if (crlf) {
        if (!runStart) {
          runStart = p;
          runAt = add.size();
        }
        addEnds.push_back(runAt + (cr + 2 - runStart));
      } else {
        flush(p);
        copy(p, lineEnd - p);
        copy("\r\n", 2);
        addEnds.push_back(add.size());
      }
    } else {
      flush(p);
    }
    if (!cr) {
      p = end;
      break;
    }
    p = crlf ? cr + 2 : cr + 1;
  }
  flush(p);
  return out;
}

int ListModel::appendParsed(ListLines lines) {
  if (lines.ends.empty()) return 0;
  const int first = rowCount();
  const int added = static_cast<int>(lines.ends.size());
  beginInsertRows({}, first, first + added - 1);
  if (ends_.empty()) {
    text_ = std::move(lines.text);
    ends_ = std::move(lines.ends);
  } else {
    const qsizetype base = text_.size();
    text_.append(lines.text);
    ends_.reserve(ends_.size() + lines.ends.size());
    for (const qsizetype e : lines.ends) ends_.push_back(base + e);
  }
  endInsertRows();
  return added;
}

void ListModel::removeAt(int row) {
  if (row < 0 || row >= rowCount()) return;
  beginRemoveRows({}, row, row);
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

ListBox::ListBox(QWidget* parent) : QListView(parent) {
  setModel(&model_);
  setSelectionMode(QAbstractItemView::SingleSelection);
  setEditTriggers(QAbstractItemView::NoEditTriggers);
  setUniformItemSizes(true);
  setLayoutMode(QListView::Batched);
  setBatchSize(2048);
  connect(selectionModel(), &QItemSelectionModel::selectionChanged, this, [this] {
    if (!own_) selectionChangedFromOutside();
  });
}

// A selection made from outside (through the accessibility interface, which
// selects rows without moving the current entry) is settled once it is
// complete: the entry it selected becomes the one selected entry and the
// current one, as a click would make it; a selection emptied from outside
// goes back to the current entry, since the user can't empty it either.
void ListBox::selectionChangedFromOutside() {
  if (settlePending_) return;
  settlePending_ = true;
  QTimer::singleShot(0, this, [this] { settleOutsideSelection(); });
}

void ListBox::settleOutsideSelection() {
  settlePending_ = false;
  const QModelIndexList rows = selectionModel()->selectedIndexes();
  const QModelIndex cur = current();
  own([&] {
    if (rows.isEmpty()) {
      if (cur.isValid()) selectionModel()->select(cur, QItemSelectionModel::ClearAndSelect);
      return;
    }
    // The newest row is the one that is not the current entry.
    QModelIndex chosen = rows.last();
    for (const QModelIndex& r : rows)
      if (r != cur) chosen = r;
    makeCurrent(chosen);
  });
  if (!rows.isEmpty()) emit Chosen();
}

// Screen readers take a list's current entry for the object with the focus.
// While the list has no focus its current entry is parked here, out of the
// selection model, and goes back there when the list takes the focus again
// (or its keys are used): one focused object at a time.
QModelIndex ListBox::current() const { return currentIndex().isValid() ? currentIndex() : QModelIndex(parked_); }

void ListBox::makeCurrent(const QModelIndex& idx) {
  if (hasFocus()) {
    parked_ = QPersistentModelIndex();
    selectionModel()->setCurrentIndex(idx, QItemSelectionModel::ClearAndSelect);
    return;
  }
  selectionModel()->clearCurrentIndex();
  selectionModel()->select(idx, QItemSelectionModel::ClearAndSelect);
  parked_ = idx;
}

void ListBox::park() {
  if (!currentIndex().isValid()) return;
  own([&] {
    parked_ = currentIndex();
    selectionModel()->clearCurrentIndex();
  });
}

void ListBox::unpark() {
  if (currentIndex().isValid() || !parked_.isValid()) return;
  const QModelIndex idx(parked_);
  parked_ = QPersistentModelIndex();
  own([&] { selectionModel()->setCurrentIndex(idx, QItemSelectionModel::NoUpdate); });
}

int ListBox::ListIndex() const {
  const QModelIndex cur = current();
  if (!cur.isValid() || !selectionModel()->isSelected(cur)) return -1;
  return cur.row();
}

void ListBox::setListIndex(int i) {
  own([&] {
    if (i < 0 || i >= ListCount()) {
      selectionModel()->clear();
      parked_ = QPersistentModelIndex();
      return;
    }
    const QModelIndex idx = model_.index(i);
    makeCurrent(idx);
    // The first entry of a list scrolled to its start is in view already:
    // a scroll would only lay the whole list out now rather than at its
    // first paint (at start-up, before the window shows).
    if (i == 0 && verticalScrollBar()->value() == 0 && horizontalScrollBar()->value() == 0) return;
    scrollTo(idx);
  });
}

QString ListBox::Text() const {
  const int i = ListIndex();
  return model_.at(i);
}

int ListBox::AddItems(const QStringList& texts) {
  const int room = kMaxEntries - ListCount();
  if (room <= 0) return 0;
  if (texts.size() <= room) {
    model_.append(texts);
    return static_cast<int>(texts.size());
  }
  model_.append(texts.mid(0, room));
  return room;
}

int ListBox::AddLines(const QByteArray& text, bool* full) {
  return model_.appendLines(text, kMaxEntries - ListCount(), full);
}

int ListBox::AddLines(const QByteArray& text, ListLines lines, bool* full) {
  if (ListCount() != 0 || lines.limit != kMaxEntries) return AddLines(text, full);
  *full = lines.more;
  return model_.appendParsed(std::move(lines));
}

void ListBox::RemoveItem(int i) {
  if (i < 0 || i >= ListCount()) return;
  own([&] {
    model_.removeAt(i);
    selectionModel()->clear();
    parked_ = QPersistentModelIndex();
  });
}

void ListBox::Clear() {
  own([&] {
    model_.clear();
    selectionModel()->clear();
    parked_ = QPersistentModelIndex();
  });
}

QItemSelectionModel::SelectionFlags ListBox::selectionCommand(const QModelIndex& index, const QEvent*) const {
  if (!index.isValid()) return QItemSelectionModel::NoUpdate;
  return QItemSelectionModel::ClearAndSelect;
}

void ListBox::mousePressEvent(QMouseEvent* e) {
  if (e->button() == Qt::LeftButton) QListView::mousePressEvent(e);
  emit MouseDown(platform::vbButton(e->button()));
}

void ListBox::mouseDoubleClickEvent(QMouseEvent* e) {
  QListView::mouseDoubleClickEvent(e);
  if (e->button() == Qt::LeftButton) emit DblClick();
}

bool ListBox::event(QEvent* e) {
  bool r = false;
  own([&] { r = QListView::event(e); });
  return r;
}

bool ListBox::viewportEvent(QEvent* e) {
  bool r = false;
  own([&] { r = QListView::viewportEvent(e); });
  return r;
}

void ListBox::keyPressEvent(QKeyEvent* e) {
  unpark();
  if (!e->isAutoRepeat()) keysDown_.insert(e->key());
  QListView::keyPressEvent(e);
}

void ListBox::keyReleaseEvent(QKeyEvent* e) {
  QListView::keyReleaseEvent(e);
  if (e->isAutoRepeat()) return;
  if (!keysDown_.remove(e->key())) return;  // pressed elsewhere
  emit KeyUp(platform::vbKeyCode(e->key()));
}

void ListBox::focusInEvent(QFocusEvent* e) {
  unpark();
  QListView::focusInEvent(e);
}

void ListBox::focusOutEvent(QFocusEvent* e) {
  keysDown_.clear();
  QListView::focusOutEvent(e);
  park();
}

}  // namespace controls
