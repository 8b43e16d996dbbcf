// The played history: the "|"-separated paths played since it was emptied, and
// the only routines that know that form.
#pragma once
#include <QSet>
#include <QString>
#include <QStringList>
#include <utility>

namespace rules {

// The played history: every path played since the history was last emptied,
// in the order first played, each followed by the separator "|". These are
// the only routines that know that form; PlayedHistory holds one.

// Adds `path` unless the history already contains it anywhere, letter case
// aside (so a path inside a longer recorded one counts as recorded). Returns
// whether it was added.
bool recordPlayed(QString& history, const QString& path);

// Takes every element equal to `path` out of the history. Returns whether
// there was one; a history not ended by the separator is left alone.
bool forgetPlayed(QString& history, const QString& path);

// The elements of a history: the text less its last character, split at
// every separator. An empty history gives one empty element.
QStringList playedPaths(const QString& history);

// The path played before `path` by the history: the element before it, or
// the last element when `path` is not in it. "" when there is none.
QString playedBefore(const QString& history, const QString& path);

// A history's elements to look paths up in (exact comparison).
class PlayedSet {
 public:
  explicit PlayedSet(const QString& history);
  // How many elements the history holds, one path recorded twice counting twice.
  qsizetype count() const { return count_; }
  bool contains(const QString& path) const { return set_.contains(path); }

 private:
  qsizetype count_;
  QSet<QString> set_;
};

// One played history, as the player keeps it.
class PlayedHistory {
 public:
  PlayedHistory() = default;
  // A history in its written form ("a.mp3|b.mp3|").
  explicit PlayedHistory(QString text) : text_(std::move(text)) {}
  bool record(const QString& path) { return recordPlayed(text_, path); }
  bool forget(const QString& path) { return forgetPlayed(text_, path); }
  void clear() { text_.clear(); }
  bool isEmpty() const { return text_.isEmpty(); }
  const QString& text() const { return text_; }
  QStringList paths() const { return playedPaths(text_); }
  bool operator==(const PlayedHistory&) const = default;

 private:
  QString text_;
};

}  // namespace rules
