// The song search's index: fast case folding and composition of the entries,
// kept in step with the list, and the substring search over them.
#include "windows/SearchIndex.h"

#include <QStringView>
#include <algorithm>
#include <cstring>
#include <memory>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "windows/controls/ListBox.h"

namespace windows {

namespace {

constexpr char16_t kEnd = 0;  // follows every folded entry

// Unicode simple case folding of every UTF-16 code unit, as QChar folds it.
// QString::toCaseFolded looks each character up anew and costs ten times a
// table lookup; a full list is 2.5 million characters.
const char16_t* foldTable() {
  static const std::unique_ptr<char16_t[]> table = [] {
    auto t = std::make_unique<char16_t[]>(0x10000);
    for (char32_t c = 0; c < 0x10000; ++c)
      t[c] = QChar::isSurrogate(c) ? char16_t(c) : char16_t(QChar::toCaseFolded(c));
    return t;
  }();
  return table.get();
}

// Texts below U+0300, where the combining marks begin, are already composed;
// only others pay for composing.
bool needsComposing(QStringView text) {
  return std::any_of(text.begin(), text.end(), [](QChar c) { return c.unicode() >= 0x300; });
}

// Appends the folded `text`, composed already, to `out`. Simple folding keeps
// every character's length, so the result is as long as the text.
void appendFolded(QStringView text, QString& out) {
  const char16_t* table = foldTable();
  const qsizetype at = out.size(), n = text.size();
  out.resize(at + n);
  char16_t* dst = reinterpret_cast<char16_t*>(out.data()) + at;
  const char16_t* src = text.utf16();
  for (qsizetype i = 0; i < n; ++i) {
    const char16_t c = src[i];
    if (QChar::isHighSurrogate(c) && i + 1 < n && QChar::isLowSurrogate(src[i + 1])) {
      const char32_t f = QChar::toCaseFolded(QChar::surrogateToUcs4(c, src[i + 1]));
      dst[i] = QChar::highSurrogate(f);
      dst[++i] = QChar::lowSurrogate(f);
    } else {
      dst[i] = table[c];
    }
  }
}

void appendFoldedEntry(const QString& text, QString& out) {
  if (needsComposing(text))
    appendFolded(text.normalized(QString::NormalizationForm_C), out);
  else
    appendFolded(text, out);
}

// Where `needle` (two characters or more) first occurs in `hay` at `from` or
// after, -1 if nowhere. Positions whose first and last characters both
// match are found eight at a time; only those are compared in full. Short
// search texts are the common case, and there Boyer-Moore skips too little to
// pay off.
qsizetype findText(QStringView hay, qsizetype from, QStringView needle) {
  const qsizetype len = needle.size();
  const qsizetype lastStart = hay.size() - len;  // the last position a match may begin at
  const char16_t* h = hay.utf16();
  const char16_t* n = needle.utf16();
  const char16_t first = n[0], last = n[len - 1];
  auto rest = [&](qsizetype i) { return std::memcmp(h + i + 1, n + 1, (len - 2) * sizeof(char16_t)) == 0; };
  qsizetype i = from;
#if defined(__SSE2__)
  const __m128i vFirst = _mm_set1_epi16(static_cast<short>(first));
  const __m128i vLast = _mm_set1_epi16(static_cast<short>(last));
  for (; i + 7 <= lastStart; i += 8) {
    const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(h + i));
    const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(h + i + len - 1));
    unsigned mask =
        static_cast<unsigned>(_mm_movemask_epi8(_mm_and_si128(_mm_cmpeq_epi16(a, vFirst), _mm_cmpeq_epi16(b, vLast))));
    while (mask) {
      const int lane = __builtin_ctz(mask) / 2;  // two mask bits per character
      if (rest(i + lane)) return i + lane;
      mask &= ~(3u << (2 * lane));
    }
  }
#endif
  for (; i <= lastStart; ++i)
    if (h[i] == first && h[i + len - 1] == last && rest(i)) return i;
  return -1;
}

}  // namespace

SearchIndex::SearchIndex(const controls::ListBox* list, QObject* parent) : QObject(parent), list_(list) {
  const QAbstractItemModel* model = list_->model();
  connect(model, &QAbstractItemModel::rowsInserted, this, [this](const QModelIndex& p, int first, int last) {
    if (!p.isValid()) insertRows(first, last);
  });
  connect(model, &QAbstractItemModel::rowsRemoved, this, [this](const QModelIndex& p, int first, int last) {
    if (!p.isValid()) removeRows(first, last);
  });
  // Anything else that may change texts or their order: fold everything anew.
  connect(model, &QAbstractItemModel::modelReset, this, &SearchIndex::rebuild);
  connect(model, &QAbstractItemModel::layoutChanged, this, &SearchIndex::rebuild);
  connect(model, &QAbstractItemModel::rowsMoved, this, &SearchIndex::rebuild);
  connect(model, &QAbstractItemModel::dataChanged, this, &SearchIndex::rebuild);
  rebuild();
}

QString SearchIndex::fold(const QString& text) {
  QString out;
  appendFoldedEntry(text, out);
  return out;
}

void SearchIndex::rebuild() {
  folded_.clear();
  starts_.assign(1, 0);
  insertRows(0, list_->ListCount() - 1);
}

void SearchIndex::insertRows(int first, int last) {
  if (last < first) return;
  // The list only ever appends; anything else is folded anew.
  if (first != count()) {
    rebuild();
    return;
  }
  // No entry takes more UTF-16 units folded than it takes UTF-8 bytes, so the
  // list's own text bounds the room needed: one allocation for a whole
  // playlist, and a growing one for entries added one by one.
  const qsizetype need = list_->crlfText().size();
  if (folded_.capacity() < need) folded_.reserve(std::max(need, folded_.capacity() * 3 / 2));
  for (int i = first; i <= last; ++i) {
    appendFoldedEntry(list_->List(i), folded_);
    folded_ += QChar(kEnd);
    starts_.push_back(folded_.size());
  }
}

void SearchIndex::removeRows(int first, int last) {
  if (last < first || last >= count()) {
    rebuild();
    return;
  }
  const qsizetype from = starts_[first];
  const qsizetype len = starts_[last + 1] - from;
  folded_.remove(from, len);
  starts_.erase(starts_.begin() + first + 1, starts_.begin() + last + 2);
  for (auto it = starts_.begin() + first + 1; it != starts_.end(); ++it) *it -= len;
}

int SearchIndex::find(const QString& text, int from) const {
  if (text.isEmpty() || from >= count()) return -1;
  from = std::max(from, 0);
  const QString needle = fold(text);
  const QStringView hay(folded_);
  qsizetype pos = starts_[from];
  for (;;) {
    pos = needle.size() == 1 ? hay.indexOf(needle.front(), pos) : findText(hay, pos, needle);
    if (pos < 0) return -1;
    // The entry the match begins in: the last start at or before it.
    const auto next = std::upper_bound(starts_.begin() + from, starts_.end(), pos);
    const int entry = static_cast<int>(next - starts_.begin()) - 1;
    // A match must end before the entry's closing NUL; only a search text
    // that holds a NUL itself can reach across it.
    if (pos + needle.size() < *next) return entry;
    ++pos;
  }
}

}  // namespace windows
