#include "platform/ListBox.h"

#include <QKeyEvent>
#include <QMouseEvent>

#include "platform/Slider.h"

namespace platform {

QVariant ListModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || index.row() >= items_.size()) return {};
  if (role == Qt::DisplayRole || role == Qt::ToolTipRole || role == Qt::AccessibleTextRole)
    return items_.at(index.row());
  return {};
}

void ListModel::append(const QStringList& texts) {
  if (texts.isEmpty()) return;
  const int first = static_cast<int>(items_.size());
  beginInsertRows({}, first, first + static_cast<int>(texts.size()) - 1);
  items_.append(texts);
  endInsertRows();
}

void ListModel::removeAt(int row) {
  if (row < 0 || row >= items_.size()) return;
  beginRemoveRows({}, row, row);
  items_.removeAt(row);
  endRemoveRows();
}

void ListModel::clear() {
  if (items_.isEmpty()) return;
  beginResetModel();
  items_.clear();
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
  setLayoutMode(QListView::Batched);
  setBatchSize(2048);
}

int ListBox::ListIndex() const {
  const QModelIndex cur = currentIndex();
  if (!cur.isValid() || !selectionModel()->isSelected(cur)) return -1;
  return cur.row();
}

void ListBox::setListIndex(int i) {
  if (i < 0 || i >= ListCount()) {
    selectionModel()->clear();
    return;
  }
  const QModelIndex idx = model_.index(i);
  selectionModel()->setCurrentIndex(idx, QItemSelectionModel::ClearAndSelect);
  scrollTo(idx);
}

QString ListBox::Text() const {
  const int i = ListIndex();
  return i < 0 ? QString() : model_.items().at(i);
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

void ListBox::RemoveItem(int i) {
  if (i < 0 || i >= ListCount()) return;
  model_.removeAt(i);
  selectionModel()->clear();
}

void ListBox::Clear() {
  model_.clear();
  selectionModel()->clear();
}

void ListBox::mousePressEvent(QMouseEvent* e) {
  QListView::mousePressEvent(e);
  emit MouseDown(vbButton(e->button()));
}

void ListBox::mouseDoubleClickEvent(QMouseEvent* e) {
  QListView::mouseDoubleClickEvent(e);
  if (e->button() == Qt::LeftButton) emit DblClick();
}

void ListBox::keyReleaseEvent(QKeyEvent* e) {
  QListView::keyReleaseEvent(e);
  if (e->isAutoRepeat()) return;
  emit KeyUp(vbKeyCode(e->key()));
}

}  // namespace platform
