// What follows the end of a track by the play modes, and the shuffle choice's
// verdict on a candidate against the played history.
#pragma once
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

#include "rules/Played.h"

namespace rules {

// The entry after `index` in a list of `count` entries, wrapping from the
// last to the first; entry 0 when none is selected (-1).
constexpr int nextIndex(int index, int count) { return index == count - 1 ? 0 : index + 1; }

// The entry before `index` in a list of `count` entries, wrapping from the
// first to the last; the last entry when none is selected (-1).
constexpr int previousIndex(int index, int count) { return index <= 0 ? count - 1 : index - 1; }

// What follows the end of a track, by the play modes.
struct AfterTrack {
  int play = -1;           // the entry to select and play from its start; -1 for none
  bool askShuffle = true;  // then ask the shuffle choice (which acts only with Shuffle on)
};

// The decision at the end of a track, from the three mode flags and the
// selection (`index`, -1 for none) in a list of `count` entries:
// - continuous play, shuffle off: the next entry; at the last entry the
//   first one with repeat on, else nothing at all (not even the shuffle
//   choice);
// - continuous play off, repeat on: the same entry again (nothing when none
//   is selected);
// - otherwise no entry of its own.
AfterTrack afterTrack(bool continuar, bool replay, bool shuffle, int index, int count);

// The shuffle choice's verdict on a candidate entry.
enum class Candidate {
  Unplayed,   // not in the history: it plays
  Played,     // in the history: draw again
  AllPlayed,  // no draw can find an unplayed entry: the choice ends
};

// One run of the shuffle choice against the played history. The history is
// split once; the list's entries are asked for only when a played candidate
// makes it worth checking that some entry is still unplayed.
class ShuffleRound {
 public:
  ShuffleRound(const QString& history, int count, std::function<QStringList()> entries);

  // Everything counts as played once the history holds as many elements as
  // the list has entries, and also when every entry is in the history
  // (entries removed from the list, or one path listed twice).
  Candidate judge(const QString& candidate);

 private:
  PlayedSet played_;
  int count_;
  std::function<QStringList()> entries_;
  std::optional<bool> noneLeft_;
};

}  // namespace rules
