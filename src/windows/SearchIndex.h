// The song search's index of the playlist: the entries folded once and kept in
// step with `List1`.
#pragma once
#include <QObject>
#include <QString>
#include <vector>

namespace controls {
class ListBox;
}

namespace windows {

// The playlist's entries in the form the song search compares them, folded
// once and kept in step with the list box through its model's signals, so a
// search over a full list is one pass of a plain substring search instead of
// 32,767 case-insensitive comparisons.
//
// The folded entries lie end to end in one text, each followed by a NUL, and
// `starts_` tells where each one begins; a match is mapped back to its entry
// by a binary search over those starts.
class SearchIndex : public QObject {
  Q_OBJECT
 public:
  explicit SearchIndex(const controls::ListBox* list, QObject* parent = nullptr);

  // The form both the entries and the search text are compared in: canonical
  // composition (a path stored with decomposed accents, as some file systems
  // keep them, compares equal to the same name typed), then Unicode case
  // folding. Accents stay: "canción" and "cancion" differ.
  static QString fold(const QString& text);

  // The first entry at index `from` or after whose text contains `text`,
  // letter case ignored; -1 when there is none, when `from` lies past the
  // last entry, or when `text` is empty.
  int find(const QString& text, int from) const;

  int count() const { return static_cast<int>(starts_.size()) - 1; }

 private:
  void rebuild();
  void insertRows(int first, int last);
  void removeRows(int first, int last);

  const controls::ListBox* list_;
  QString folded_;
  std::vector<qsizetype> starts_{0};  // one more than there are entries: the end
};

}  // namespace windows
