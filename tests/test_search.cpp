// The song search window: its frame and unroll, its keys and buttons, and the
// search itself over the main window's playlist.
#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QRandomGenerator>
#include <QTest>
#include <gtest/gtest.h>

#include "platform/AppFolder.h"
#include "platform/Regions.h"
#include "platform/Windows.h"
#include "support/Dialogs.h"
#include "support/TestApp.h"
#include "support/core/Wait.h"
#include "windows/SearchIndex.h"
#include "windows/SearchWindow.h"
#include "windows/main/MainWindow.h"

namespace {
const QString kEnd = "No se encontró una palabra que concordará con su busqueda";
const QString kEmptyList = "La lista de reproduccion esta vacia!";
const QString kNoText = "Ingrese el nombre de una canción, o una sus palabras para buscar";

void processDeletes() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }
}  // namespace

class SearchTest : public FormTest {
 protected:
  void SetUp() override {
    FormTest::SetUp();
    Form4::resetSearch();
  }
  void TearDown() override {
    FormTest::TearDown();
    processDeletes();
    Form4::resetSearch();
  }

  // The search window, opened as the user does: the "Buscar" menu item.
  Form4* open(Form1& f) {
    f.msearch->trigger();
    EXPECT_TRUE(f.form4);
    return f.form4;
  }
  // What the user typed (key events can't carry accented letters here).
  void type(Form4* w, const QString& text) { w->Text1->setText(text); }
  void enter(Form4* w) { QTest::keyClick(w->Text1, Qt::Key_Return); }
  void unrollAll(Form4* w) {
    while (w->Timer1.enabled()) w->Timer1_Timer();
  }
};

// ---- The window ----

TEST_F(SearchTest, WindowFrameControlsAndPlace) {
  Form1& f = makeForm();
  Form4* w = open(f);
  EXPECT_EQ(w->windowTitle(), "Buscar canción");
  EXPECT_TRUE(w->windowFlags() & Qt::FramelessWindowHint);
  EXPECT_TRUE(w->windowFlags() & Qt::WindowStaysOnTopHint);
  EXPECT_TRUE(w->testAttribute(Qt::WA_DeleteOnClose));
  EXPECT_TRUE(w->isVisible());
  // The client area inside the drawn frame, at its place on the screen.
  EXPECT_EQ(w->client->size(), QSize(246, 101));
  EXPECT_EQ(w->client->mapToGlobal(QPoint(0, 0)), QPoint(97, 208));
  EXPECT_EQ(w->size(), QSize(252, 126));
  EXPECT_EQ(w->client->palette().color(QPalette::Window), QColor(255, 255, 0));

  EXPECT_EQ(w->Label1->text(), "Buscar:");
  EXPECT_EQ(w->Label1->geometry(), QRect(8, 8, 57, 17));
  EXPECT_EQ(w->Label1->palette().color(QPalette::WindowText), QColor(0, 0, 255));
  EXPECT_EQ(w->Label1->palette().color(QPalette::Window), QColor(255, 255, 0));
  EXPECT_TRUE(w->Label1->font().bold());
  EXPECT_EQ(w->Label1->font().pixelSize(), 13);  // 9.75 points at 96 dpi
  EXPECT_EQ(w->Text1->geometry(), QRect(72, 8, 160, 19));
  EXPECT_EQ(w->Image3->pos(), QPoint(8, 32));
  EXPECT_EQ(w->Image2->pos(), QPoint(16, 64));
  EXPECT_EQ(w->Image3->picturePath(), platform::pixPath("searchn_off.jpg"));
  EXPECT_EQ(w->Image2->picturePath(), platform::pixPath("can_off.jpg"));

  // The text box has the focus, and a click gives it to nothing else (the
  // buttons take it by Tab only).
  QList<QWidget*> clickFocus;
  for (QWidget* c : w->findChildren<QWidget*>())
    if (c->focusPolicy() & Qt::ClickFocus) clickFocus << c;
  EXPECT_EQ(clickFocus, QList<QWidget*>{w->Text1});
  EXPECT_EQ(w->focusWidget(), w->Text1);
}

// The window opens with nothing showing and unrolls from the left in 41
// ticks, 6 pixels at a time, to the rectangle 5, 5 to 245, 120.
TEST_F(SearchTest, UnrollTakesFortyOneTicksToItsFinalShape) {
  Form1& f = makeForm();
  Form4* w = open(f);
  EXPECT_TRUE(platform::visibleArea(w).isEmpty());
  EXPECT_EQ(w->Rayar, 0);
  EXPECT_TRUE(w->Timer1.enabled());
  EXPECT_EQ(w->Timer1.interval(), 10);

  QList<QRegion> shapes;
  QObject::connect(&w->Timer1, &platform::VbTimer::Timer, w, [&] { shapes << platform::visibleArea(w); });
  ASSERT_TRUE(waitUntil([&] { return !w->Timer1.enabled(); }, 10000));
  const qsizetype ticks = shapes.size();
  EXPECT_TRUE(nothingHappensFor(100, [&] { return shapes.size() != ticks; })) << "a tick after the last one";

  ASSERT_EQ(shapes.size(), 41);
  EXPECT_TRUE(shapes.first().isEmpty());
  for (int k = 1; k < shapes.size(); ++k)
    EXPECT_EQ(shapes[k], platform::rectRegion(5, 5, 6 * k + 5, 120)) << "tick " << k + 1;
  EXPECT_EQ(shapes.last(), QRegion(5, 5, 240, 115));
  EXPECT_EQ(w->Rayar, 246);
  EXPECT_EQ(platform::visibleArea(w), QRegion(5, 5, 240, 115));
}

TEST_F(SearchTest, EscapeAndTheCancelButtonCloseTheWindow) {
  Form1& f = makeForm();
  QTest::keyClick(open(f)->Text1, Qt::Key_Escape);
  processDeletes();
  EXPECT_FALSE(f.form4);

  QTest::mouseClick(open(f)->Image2, Qt::LeftButton);
  processDeletes();
  EXPECT_FALSE(f.form4);

  // Any button closes; only the left release brings back the released picture.
  Form4* w = open(f);
  emit w->Image2->MouseDown(1);
  EXPECT_EQ(w->Image2->picturePath(), platform::pixPath("can_on.jpg"));
  emit w->Image2->MouseUp(2);
  EXPECT_EQ(w->Image2->picturePath(), platform::pixPath("can_on.jpg"));
  EXPECT_FALSE(w->isVisible());
  processDeletes();
  EXPECT_FALSE(f.form4);
}

// Choosing the menu item while the window is open neither reloads it (no new
// unroll) nor clears what was typed.
TEST_F(SearchTest, OpeningAgainWhileOpenKeepsTheWindowAsItIs) {
  Form1& f = makeForm();
  Form4* w = open(f);
  for (int i = 0; i < 10; ++i) w->Timer1_Timer();
  type(w, "rock");
  const QRegion shown = platform::visibleArea(w);
  const int rayar = w->Rayar;
  ASSERT_GT(rayar, 0);
  f.msearch->trigger();
  EXPECT_EQ(f.form4, w);
  EXPECT_EQ(w->Text1->text(), "rock");
  EXPECT_EQ(w->Rayar, rayar);
  EXPECT_EQ(platform::visibleArea(w), shown);
  EXPECT_TRUE(w->isVisible());
}

TEST_F(SearchTest, ReopeningLoadsTheWindowAfresh) {
  Form1& f = makeForm();
  Form4* w = open(f);
  unrollAll(w);
  type(w, "rock");
  w->close();
  processDeletes();
  w = open(f);
  EXPECT_EQ(w->Text1->text(), "");
  EXPECT_EQ(w->Rayar, 0);
  EXPECT_TRUE(w->Timer1.enabled());
  EXPECT_TRUE(platform::visibleArea(w).isEmpty());
}

// ---- Searching ----

// Sequences of searches from a given selection; each step expects the entry
// selected, or -1 for the end message.
TEST_F(SearchTest, SearchSequences) {
  struct Step {
    QString text;
    int found;
  };
  struct Case {
    const char* name;
    QStringList entries;
    int selected;  // before the first search
    QList<Step> steps;
  };
  const QStringList rock = {"/m/rock/uno.mp3", "/m/pop/dos.mp3", "/m/rock/tres.mp3", "/m/jazz/cuatro.wav",
                            "/m/rock/cinco.mp3"};
  const Case cases[] = {
      {"three matches, the end, then the first again",
       rock,
       -1,
       {{"rock", 0}, {"rock", 2}, {"rock", 4}, {"rock", -1}, {"rock", 0}}},
      {"capitals find lower case", rock, -1, {{"ROCK", 0}, {"RoCk/TrEs", 2}}},
      {"with entry 0 selected a fresh search begins at entry 1", rock, 0, {{"uno", -1}, {"uno", -1}, {"rock", 2}}},
      {"a match in the last entry, the end, then the top", rock, -1, {{"cinco", 4}, {"cinco", -1}, {"cinco", 4}}},
      {"folder names and extensions match too", rock, -1, {{"/M/JAZZ", 3}, {".WAV", -1}, {".wav", 3}}},
      {"nothing trimmed", rock, -1, {{" uno", -1}, {"uno ", -1}}},
      {"accents count, case does not",
       {"/música/Canción.mp3", "/musica/cancion.mp3", "/MÚSICA/ÑANDÚ.mp3"},
       -1,
       {{"cancion", 1}, {"cancion", -1}, {"CANCIÓN", 0}, {"CANCIÓN", -1}, {"Musica/Ñandu", -1}, {"música/ñandú", 2}}},
      {"decomposed accents equal composed ones",
       {QString::fromUtf8("/Cancio\xcc\x81n.mp3"), "/otra.mp3"},
       -1,
       {{"cancion", -1}, {"CANCIÓN", 0}}},
      {"other scripts fold too", {"/d/ΣΟΦΊΑ.mp3", "/d/Straße.mp3"}, -1, {{"σοφία", 0}, {"STRAẞE", 1}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Form4::resetSearch();
    ModalAnswerer modal;
    Form1& f = formWith(c.entries);
    f.List1->setListIndex(c.selected);
    engine->log.clear();
    Form4* w = open(f);
    int boxes = 0;
    for (const Step& s : c.steps) {
      SCOPED_TRACE(s.text.toStdString());
      const int before = f.List1->ListIndex();
      if (s.found < 0) modal.answerBox(QMessageBox::Ok);
      type(w, s.text);
      enter(w);
      if (s.found >= 0) {
        EXPECT_EQ(modal.boxes.size(), boxes);
        EXPECT_EQ(f.List1->ListIndex(), s.found);
        EXPECT_EQ(f.player().currentFile(), c.entries[s.found]);
      } else {
        ASSERT_EQ(modal.boxes.size(), ++boxes);
        EXPECT_EQ(modal.boxes.last().text, kEnd);
        EXPECT_EQ(modal.boxes.last().title, "Busqueda finalizada");
        EXPECT_EQ(modal.boxes.last().icon, QMessageBox::NoIcon);
        EXPECT_EQ(modal.boxes.last().buttons, QMessageBox::Ok);
        EXPECT_EQ(f.List1->ListIndex(), before);
        EXPECT_EQ(Form4::UltimoHallado, 0);
        EXPECT_EQ(Form4::Saltar, 0);
      }
    }
    EXPECT_EQ(modal.unexpected, 0);
    // The search selects and titles; it never plays.
    EXPECT_TRUE(engine->log.filter("open:").isEmpty() && !engine->log.contains("play"))
        << engine->log.join(", ").toStdString();
    EXPECT_FALSE(f.player().flags().Playing);
    w->close();
    processDeletes();
  }
}

TEST_F(SearchTest, TheFoundEntryIsTitledInTheMainWindow) {
  ModalAnswerer modal;
  Form1& f = formWith({"/a/uno.mp3", "/música/Mi canción.wav"});
  Form4* w = open(f);
  type(w, "CANC");
  QTest::mouseClick(w->Image3, Qt::LeftButton);
  EXPECT_EQ(f.List1->ListIndex(), 1);
  EXPECT_EQ(f.Label1->text(), "MI CANCIÓN");
  EXPECT_EQ(w->Image3->picturePath(), platform::pixPath("searchn_off.jpg"));
  EXPECT_TRUE(modal.boxes.isEmpty());
}

// The search position outlives the window: reopening goes on after the last
// entry found.
TEST_F(SearchTest, ClosingAndReopeningContinuesAfterTheLastMatch) {
  ModalAnswerer modal;
  Form1& f = formWith({"/x/a1.mp3", "/x/b.mp3", "/x/a2.mp3", "/x/a3.mp3"});
  f.List1->setListIndex(-1);
  Form4* w = open(f);
  type(w, "/a");
  enter(w);
  EXPECT_EQ(f.List1->ListIndex(), 0);
  QTest::keyClick(w->Text1, Qt::Key_Escape);
  processDeletes();
  w = open(f);
  type(w, "/a");
  enter(w);
  EXPECT_EQ(f.List1->ListIndex(), 2);
  EXPECT_EQ(Form4::UltimoHallado, 2);
  EXPECT_TRUE(modal.boxes.isEmpty());
}

// The list changes under the open window: the search sees the list as it is.
TEST_F(SearchTest, EntriesAddedAndRemovedWhileOpen) {
  ModalAnswerer modal;
  Form1& f = formWith({"/x/a1.mp3", "/x/b.mp3", "/x/a2.mp3", "/x/a3.mp3"});
  f.List1->setListIndex(-1);
  Form4* w = open(f);
  type(w, "/a");
  enter(w);
  enter(w);
  EXPECT_EQ(f.List1->ListIndex(), 2);
  // The next search would begin at entry 3, which is gone.
  f.List1->RemoveItem(3);
  f.List1->RemoveItem(2);
  modal.answerBox(QMessageBox::Ok);
  enter(w);
  ASSERT_EQ(modal.boxes.size(), 1);
  EXPECT_EQ(modal.boxes[0].text, kEnd);
  // Fresh again; entry 1 removed, so the matches shift.
  f.List1->RemoveItem(1);
  f.List1->AddItems({"/y/c.mp3", "/y/a4.mp3"});
  EXPECT_EQ(f.List1->items(), QStringList({"/x/a1.mp3", "/y/c.mp3", "/y/a4.mp3"}));
  enter(w);
  EXPECT_EQ(f.List1->ListIndex(), 0);
  enter(w);
  EXPECT_EQ(f.List1->ListIndex(), 2);
  // Cleared and filled with fewer entries: the end, then the top.
  f.List1->Clear();
  f.List1->AddItems({"/z/b.mp3", "/z/a5.mp3"});
  modal.answerBox(QMessageBox::Ok);
  enter(w);
  EXPECT_EQ(modal.boxes.size(), 2);
  enter(w);
  EXPECT_EQ(f.List1->ListIndex(), 1);
  EXPECT_EQ(modal.unexpected, 0);
}

// The messages for an empty list and an empty text, by Enter and by the
// search-next button (which says nothing about an empty text).
TEST_F(SearchTest, EmptyListAndEmptyText) {
  struct Case {
    const char* name;
    QStringList entries;
    QString text;
    bool button;
    QString message;  // "" for none
  };
  const Case cases[] = {
      {"Enter, empty text", {"/a.mp3"}, "", false, kNoText},     {"button, empty text", {"/a.mp3"}, "", true, ""},
      {"Enter, empty list", {}, "a", false, kEmptyList},         {"button, empty list", {}, "a", true, kEmptyList},
      {"button, empty list and text", {}, "", true, kEmptyList}, {"Enter, empty list and text", {}, "", false, kNoText},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ModalAnswerer modal;
    Form1& f = formWith(c.entries);
    f.List1->setListIndex(-1);
    Form4* w = open(f);
    type(w, c.text);
    for (int i = 0; i < 2; ++i) {
      if (!c.message.isEmpty()) modal.answerBox(QMessageBox::Ok);
      if (c.button)
        QTest::mouseClick(w->Image3, Qt::LeftButton);
      else
        enter(w);
    }
    EXPECT_EQ(modal.unexpected, 0);
    if (c.message.isEmpty()) {
      EXPECT_TRUE(modal.boxes.isEmpty());
    } else {
      ASSERT_EQ(modal.boxes.size(), 2);
      for (const auto& b : modal.boxes) {
        EXPECT_EQ(b.text, c.message);
        EXPECT_EQ(b.title, "Error");
        EXPECT_EQ(b.icon, QMessageBox::NoIcon);
        EXPECT_EQ(b.buttons, QMessageBox::Ok);
      }
    }
    EXPECT_EQ(f.List1->ListIndex(), -1);
    EXPECT_EQ(Form4::UltimoHallado, 0);
    EXPECT_EQ(Form4::Saltar, 0);
    w->close();
    processDeletes();
  }
}

// ---- The folded entries kept in step with the list ----

// After any mix of appends, removals and clearing, the index finds exactly
// what a plain case-insensitive scan of the list finds.
TEST_F(SearchTest, IndexAgreesWithAPlainScanThroughEdits) {
  Form1& f = makeForm();
  windows::SearchIndex index(f.List1);
  const QStringList words = {"Río", "rio", "ÁRBOL", "árbol", "Ñu", "nu", "mp3", "/", "ß", "SS"};
  QRandomGenerator rng(7);
  auto entry = [&] {
    QString s = "/";
    const int n = rng.bounded(1, 4);
    for (int i = 0; i < n; ++i) s += words[rng.bounded(int(words.size()))] + (rng.bounded(2) ? "/" : " ");
    return s;
  };
  auto plainFind = [&](const QString& text, int from) {
    const QString needle = windows::SearchIndex::fold(text);
    for (int i = std::max(from, 0); i < f.List1->ListCount(); ++i)
      if (windows::SearchIndex::fold(f.List1->List(i)).contains(needle)) return i;
    return -1;
  };
  for (int round = 0; round < 300; ++round) {
    const int op = rng.bounded(10);
    if (op < 5) {
      QStringList batch;
      for (int i = rng.bounded(1, 5); i > 0; --i) batch << entry();
      f.List1->AddItems(batch);
    } else if (op < 9 && f.List1->ListCount() > 0) {
      f.List1->RemoveItem(rng.bounded(f.List1->ListCount()));
    } else if (op == 9 && rng.bounded(4) == 0) {
      f.List1->Clear();
    }
    ASSERT_EQ(index.count(), f.List1->ListCount());
    const QString text = words[rng.bounded(int(words.size()))];
    const int from = rng.bounded(-1, f.List1->ListCount() + 2);
    ASSERT_EQ(index.find(text, from), plainFind(text, from))
        << "round " << round << " text " << text.toStdString() << " from " << from;
  }
}

// Matches at every offset of a long text, for search texts of several
// lengths, among entries that hold nearly the same text.
TEST_F(SearchTest, IndexFindsMatchesAtEveryOffset) {
  Form1& f = makeForm();
  windows::SearchIndex index(f.List1);
  const QString filler = "/música/ÁLBUM/canción-abcdefghijklmnopqrstuvwxyz-0123456789.mp3";
  for (int len = 2; len <= 12; len += 5) {
    for (int offset = 0; offset + len <= filler.size(); ++offset) {
      f.List1->Clear();
      const QString needle = filler.mid(offset, len);
      QString target = filler;
      target.replace(offset, len, needle.toUpper() == needle ? needle.toLower() : needle.toUpper());
      // The others lack the text by one changed character in the middle.
      QString other = filler;
      other[offset + len / 2] = QChar(u'#');
      f.List1->AddItems({other, other, target, other});
      // Where the text occurs elsewhere in the filler, the others hold it too.
      const bool inOther = other.contains(needle, Qt::CaseInsensitive);
      ASSERT_EQ(index.find(needle, 0), inOther ? 0 : 2) << "len " << len << " offset " << offset;
      ASSERT_EQ(index.find(needle, 3), inOther ? 3 : -1);
    }
  }
}

TEST(SearchIndexFold, CaseGoesAccentsStay) {
  using windows::SearchIndex;
  EXPECT_EQ(SearchIndex::fold("CANCIÓN"), SearchIndex::fold("canción"));
  EXPECT_NE(SearchIndex::fold("canción"), SearchIndex::fold("cancion"));
  EXPECT_EQ(SearchIndex::fold(QString::fromUtf8("Cancio\xcc\x81n")), SearchIndex::fold("CANCIÓN"));
  EXPECT_EQ(SearchIndex::fold(" a "), " a ");
}

// A search text holding a NUL can't match across two entries.
TEST_F(SearchTest, IndexMatchesNeverSpanTwoEntries) {
  Form1& f = makeForm();
  f.List1->AddItems({"/a/fin", "inicio/b", QString("/c/x") + QChar(0) + "y"});
  windows::SearchIndex index(f.List1);
  EXPECT_EQ(index.find("fininicio", 0), -1);
  EXPECT_EQ(index.find(QString("fin") + QChar(0), 0), -1);
  EXPECT_EQ(index.find(QString("fin") + QChar(0) + "inicio", 0), -1);
  EXPECT_EQ(index.find(QString("x") + QChar(0) + "y", 0), 2);
  EXPECT_EQ(index.find("/", 3), -1);
  EXPECT_EQ(index.find("", 0), -1);
}
