// The played history: recording, forgetting and splitting its paths.
#include "rules/Played.h"

namespace rules {

namespace {
constexpr QChar kSeparator = u'|';
}  // namespace

bool recordPlayed(QString& history, const QString& path) {
  // A substring test: after "ab.mp3|", "B.mp3" counts as recorded. An empty path is never added,
  // since every text contains it.
  if (history.contains(path, Qt::CaseInsensitive)) return false;
  history += path + kSeparator;
  return true;
}

bool forgetPlayed(QString& history, const QString& path) {
  // Without the closing separator, playedPaths would cut a real character off the last path.
  if (!history.endsWith(kSeparator)) return false;
  bool found = false;
  QString kept;
  for (const QString& played : playedPaths(history)) {
    // Exact comparison, unlike recordPlayed: a path differing only in letter case stays.
    if (played == path)
      found = true;
    else
      kept += played + kSeparator;
  }
  if (found) history = kept;
  return found;
}

// "a|b|" is cut to "a|b" and gives "a" and "b".
QStringList playedPaths(const QString& history) { return history.left(history.size() - 1).split(kSeparator); }

PlayedSet::PlayedSet(const QString& history) {
  const QStringList paths = playedPaths(history);
  count_ = paths.size();
  set_ = QSet<QString>(paths.cbegin(), paths.cend());
}

QString playedBefore(const QString& history, const QString& path) {
  if (history.isEmpty()) return {};
  const QStringList paths = playedPaths(history);
  const qsizetype at = paths.indexOf(path);
  // last() is valid here, because split returns at least one element.
  if (at < 0) return paths.last();
  return at > 0 ? paths[at - 1] : QString();
}

}  // namespace rules
