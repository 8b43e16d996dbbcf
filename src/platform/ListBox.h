#pragma once
#include <QAbstractListModel>
#include <QListView>
#include <QStringList>

namespace platform {

// The entries of a list box: plain texts, appended at the end.
class ListModel : public QAbstractListModel {
  Q_OBJECT
 public:
  using QAbstractListModel::QAbstractListModel;
  int rowCount(const QModelIndex& parent = {}) const override {
    return parent.isValid() ? 0 : static_cast<int>(items_.size());
  }
  QVariant data(const QModelIndex& index, int role) const override;
  const QStringList& items() const { return items_; }
  void append(const QStringList& texts);
  void removeAt(int row);
  void clear();

 private:
  QStringList items_;
};

// An unsorted list box with one selection, in the designs' terms. The
// program decides the selection: removing an entry leaves nothing selected.
class ListBox : public QListView {
  Q_OBJECT
 public:
  // Indexes are 16-bit: the list holds at most this many entries.
  static constexpr int kMaxEntries = 32767;

  explicit ListBox(QWidget* parent = nullptr);

  int ListCount() const { return model_.rowCount(); }
  QString List(int i) const { return model_.items().value(i); }
  const QStringList& items() const { return model_.items(); }
  // The selected index, -1 when nothing is selected.
  int ListIndex() const;
  // Selects entry i (and shows it); -1 selects nothing.
  void setListIndex(int i);
  // The selected entry's text, "" when nothing is selected.
  QString Text() const;

  // Appends entries at the end, up to the limit; returns how many were added.
  int AddItem(const QString& text) { return AddItems(QStringList{text}); }
  int AddItems(const QStringList& texts);
  void RemoveItem(int i);
  void Clear();

 signals:
  void DblClick();
  void KeyUp(int keyCode);     // 38 up, 40 down, 13 Enter, ...
  void MouseDown(int button);  // after the press has moved the selection

 protected:
  void mousePressEvent(QMouseEvent* e) override;
  void mouseDoubleClickEvent(QMouseEvent* e) override;
  void keyReleaseEvent(QKeyEvent* e) override;

 private:
  ListModel model_;
};

// The designs' key code of a Qt key (38 up, 40 down, 13 Enter, 27 Escape),
// or 0 for keys they never test.
int vbKeyCode(int qtKey);

}  // namespace platform
