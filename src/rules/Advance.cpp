// What follows the end of a track, and the shuffle choice's verdict.
#include "rules/Advance.h"

namespace rules {

AfterTrack afterTrack(bool continuar, bool replay, bool shuffle, int index, int count) {
  if (continuar) {
    if (shuffle || count == 0) return {};
    // The end of the list ends continuous play, unless repeat wraps it round.
    if (index == count - 1 && !replay) return {-1, false};
    return {nextIndex(index, count), true};
  }
  // With nothing selected there is nothing to repeat.
  if (replay && index >= 0) return {index, true};
  return {};
}

ShuffleRound::ShuffleRound(const QString& history, int count, std::function<QStringList()> entries)
    : played_(history), count_(count), entries_(std::move(entries)) {}

Candidate ShuffleRound::judge(const QString& candidate) {
  if (count_ == played_.count()) return Candidate::AllPlayed;
  if (!played_.contains(candidate)) return Candidate::Unplayed;
  if (!noneLeft_) {
    noneLeft_ = true;
    for (const QString& entry : entries_())
      if (!played_.contains(entry)) {
        noneLeft_ = false;
        break;
      }
  }
  return *noneLeft_ ? Candidate::AllPlayed : Candidate::Played;
}

}  // namespace rules
