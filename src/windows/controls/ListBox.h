// The list box of the playlist (`List1`) and its entries, held as the bytes of
// their names.
#pragma once
#include <QAbstractListModel>
#include <QListView>
#include <QSet>
#include <QStringList>
#include <vector>

namespace controls {

// Lines of a playlist file in the list's stored form (each entry followed by
// CR LF, and the offset just past each), made on any thread so that the
// window's thread only takes them over.
struct ListLines {
  QByteArray text;
  std::vector<qsizetype> ends;
  int limit = 0;      // the most lines it was parsed for
  bool more = false;  // lines were left over past the limit
};

// The entries of a list box: texts appended at the end. They are held as one
// buffer of the bytes of their names (FileNames.h), each entry followed by
// CR LF, which is also the playlist file's form: a full list costs a third of
// what separate strings would, and is written to disk as it stands.
class ListModel : public QAbstractListModel {
  Q_OBJECT
 public:
  using QAbstractListModel::QAbstractListModel;
  int rowCount(const QModelIndex& parent = {}) const override {
    return parent.isValid() ? 0 : static_cast<int>(ends_.size());
  }
  QVariant data(const QModelIndex& index, int role) const override;
  QString at(int row) const;
  QStringList items() const;
  bool contains(const QString& text) const;
  // Every entry followed by CR LF.
  const QByteArray& crlfText() const { return text_; }
  void append(const QStringList& texts);
  // Appends the non-empty lines of a text (lines end at CR LF or a lone CR),
  // at most `maxLines` of them; returns how many were added and sets `more`
  // when lines were left over.
  int appendLines(const QByteArray& text, int maxLines, bool* more);
  // The non-empty lines of a text, as appendLines() takes them. A text that
  // is in the stored form already is shared, not copied. Safe on any thread.
  static ListLines parseLines(const QByteArray& text, int maxLines);
  // Appends lines parsed by parseLines(); returns how many were added.
  int appendParsed(ListLines lines);
  void removeAt(int row);
  void clear();

 private:
  qsizetype start(int row) const { return row == 0 ? 0 : ends_[row - 1]; }
  QByteArray text_;
  std::vector<qsizetype> ends_;  // offset just past each entry's CR LF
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
  QString List(int i) const { return model_.at(i); }
  // All entries (built on demand: prefer List(i) in loops).
  QStringList items() const { return model_.items(); }
  // Whether some entry is exactly `text`.
  bool Contains(const QString& text) const { return model_.contains(text); }
  // Every entry followed by CR LF: the list in the playlist file's form.
  const QByteArray& crlfText() const { return model_.crlfText(); }
  // The selected index, -1 when nothing is selected.
  int ListIndex() const;
  // Selects entry i (and shows it); -1 selects nothing.
  void setListIndex(int i);
  // The selected entry's text, "" when nothing is selected.
  QString Text() const;

  // Appends entries at the end, up to the limit; returns how many were added.
  int AddItem(const QString& text) { return AddItems(QStringList{text}); }
  int AddItems(const QStringList& texts);
  // Appends the non-empty lines of a playlist file's bytes, up to the limit;
  // returns how many were added and sets `full` when lines did not fit.
  int AddLines(const QByteArray& text, bool* full);
  // The same with the lines parsed already (ListModel::parseLines, for at
  // most kMaxEntries lines): taken over whole when the list is empty.
  int AddLines(const QByteArray& text, ListLines lines, bool* full);
  void RemoveItem(int i);
  void Clear();

 signals:
  void DblClick();
  // The release of a key whose press the list had (platform/InputCodes.h:
  // kKeyUp, kKeyDown, kKeyEnter, ...). A release whose press went elsewhere
  // (the Enter that closed a message box) is no key of the list's.
  void KeyUp(int keyCode);
  void MouseDown(int button);  // after the press has moved the selection
  // An entry selected from outside the list's own input and the program's
  // calls (a screen reader's selection): it is the list's current entry now.
  void Chosen();

 protected:
  // Only the left button moves the selection, and a click never clears it.
  QItemSelectionModel::SelectionFlags selectionCommand(const QModelIndex& index,
                                                       const QEvent* event = nullptr) const override;
  void mousePressEvent(QMouseEvent* e) override;
  void mouseDoubleClickEvent(QMouseEvent* e) override;
  void keyPressEvent(QKeyEvent* e) override;
  void keyReleaseEvent(QKeyEvent* e) override;
  void focusInEvent(QFocusEvent* e) override;
  void focusOutEvent(QFocusEvent* e) override;
  bool event(QEvent* e) override;
  bool viewportEvent(QEvent* e) override;

 private:
  // Runs `f` as the list's own change of selection (not one from outside).
  template <typename F>
  void own(F&& f) {
    ++own_;
    f();
    --own_;
  }
  void selectionChangedFromOutside();
  QModelIndex current() const;
  void makeCurrent(const QModelIndex& idx);
  void park();
  void unpark();
  void settleOutsideSelection();

  ListModel model_;
  QSet<int> keysDown_;  // keys pressed while the list had the focus, not yet released
  int own_ = 0;
  bool settlePending_ = false;
  QPersistentModelIndex parked_;  // the current entry while the list has no focus
};

}  // namespace controls
