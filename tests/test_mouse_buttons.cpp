// The command buttons act on the left mouse button only: each row is one
// button, tried with each mouse button on a fresh window. The left button
// carries the command out; the right and middle buttons change nothing the
// user could see (list, selection, engine, boxes and dialogs, pictures, the
// program's end).
#include <QLineEdit>
#include <QTest>
#include <gtest/gtest.h>

#include <functional>

#include "support/Dialogs.h"
#include "support/TestApp.h"
#include "windows/SearchWindow.h"
#include "windows/controls/ImageButton.h"
#include "windows/main/MainWindow.h"

// Runs one test body on every pairing of a table row with a mouse button. Each row brings its
// window into position, makes the press and tells whether the command took effect. The body takes
// a snapshot between the first two steps, then checks either the row's own verdict or that a
// second snapshot matches the first. The fixture is declared here because the rows' callbacks take
// it by reference, and defined before the table because their lambdas use its members.
class MouseButtonsTest;

namespace {

// Stands above the rows that copy it: namespace-level objects of one file are initialised in the
// order they are written.
const QStringList kThree = {"/m/uno.mp3", "/m/dos.wav", "/m/tres.mp3"};

// The button codes the handlers take.
int code(Qt::MouseButton b) { return b == Qt::LeftButton ? 1 : b == Qt::RightButton ? 2 : 4; }

// A press and release, as the user makes them.
void click(QWidget* w, Qt::MouseButton b) {
  QTest::mousePress(w, b);
  QTest::mouseRelease(w, b);
}

// The body tests `prepare` for null before calling it, but not `press` or `acted`, so a row has to
// supply both of those.
struct Row {
  const char* name;
  QStringList entries;
  // Brings the window to where the button is tried (nothing for most).
  std::function<void(MouseButtonsTest&, Form1&)> prepare;
  // What the user does with mouse button `b`.
  std::function<void(MouseButtonsTest&, Form1&, Qt::MouseButton b)> press;
  // Whether the command was carried out.
  std::function<bool(MouseButtonsTest&, Form1&)> acted;
};

// What the user can see of the player.
struct Seen {
  QStringList entries;
  int index;
  bool playing, paused, stopped;
  QStringList engineLog;
  // Counts, not contents: one more box or dialog than before is enough to fail the comparison.
  qsizetype boxes, dialogs;
  int unexpected, programEnds;
  QStringList pictures;
};

}  // namespace

class MouseButtonsTest : public FormTest, public ::testing::WithParamInterface<std::tuple<Row, Qt::MouseButton>> {
 protected:
  // Set in the constructor, which googletest runs before SetUp.
  MouseButtonsTest() { shown = Shown::Yes; }
  void TearDown() override {
    // The search row leaves its window open, so it is closed before the base class cleans up.
    if (form && form->form4) form->form4->close();
    // Objects given to deleteLater normally wait for an event loop; this destroys them now,
    // whichever object they are (null means all receivers).
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    FormTest::TearDown();
  }

  Seen seen(Form1& f) const {
    QStringList pictures;
    // The pictures are compared by position, so both snapshots rely on findChildren walking the
    // same unchanged tree of children.
    for (const auto* b : f.findChildren<controls::ImageButton*>()) pictures << b->picturePath();
    return {f.List1->items(),
            f.List1->ListIndex(),
            f.player().flags().Playing,
            f.player().flags().Pausa,
            f.player().flags().Paro,
            engine->log,
            modal.boxes.size(),
            modal.fileDialogs.size(),
            modal.unexpected,
            programEnds,
            pictures};
  }

 public:
  using FormTest::programEnds;
  QString pix(const char* file) const { return app->file(QStringLiteral("Pix/") + QLatin1String(file)); }
  // The rows' lambdas are not members of the fixture, so what they need is offered in its public
  // part.
  FakeEngine& engineRef() const { return *engine; }
  ModalAnswerer modal;
};

namespace {

// A new row's `acted` must be false after `prepare` and true after a left press. "remove", for
// instance, starts with three entries and looks for exactly two.
const Row kRows[] = {
    {"clear", kThree,
     // The release of another button over the pressed-looking button leaves
     // its picture as it is.
     [](MouseButtonsTest& t, Form1& f) { f.Image7->setPicture(t.pix("clear_on.jpg")); },
     [](MouseButtonsTest&, Form1& f, Qt::MouseButton b) {
       // The other buttons go straight to the release handler, with code 2 or 4. The picture set
       // by `prepare` is part of the snapshot, so a handler that restored it for them would fail
       // the test.
       if (b == Qt::LeftButton)
         click(f.Image7, b);
       else
         f.Image7_MouseUp(code(b));
     },
     [](MouseButtonsTest&, Form1& f) { return f.List1->ListCount() == 0; }},
    {"remove", kThree, [](MouseButtonsTest& t, Form1& f) { f.Image8->setPicture(t.pix("rem_on.jpg")); },
     [](MouseButtonsTest&, Form1& f, Qt::MouseButton b) {
       if (b == Qt::LeftButton)
         click(f.Image8, b);
       else
         f.Image8_MouseUp(code(b));
     },
     [](MouseButtonsTest&, Form1& f) { return f.List1->ListCount() == 2; }},
    {"save", kThree, nullptr,
     [](MouseButtonsTest& t, Form1& f, Qt::MouseButton b) {
       // Only the left button gets an answer queued; with the others a dialog would show up as a
       // higher count in the second snapshot.
       if (b == Qt::LeftButton) t.modal.answerFile("");
       QTest::mouseClick(f.Image13, b);
     },
     [](MouseButtonsTest& t, Form1&) { return t.modal.fileDialogs.size() == 1; }},
    {"load", kThree, nullptr,
     [](MouseButtonsTest& t, Form1& f, Qt::MouseButton b) {
       if (b == Qt::LeftButton) t.modal.answerFile("");
       QTest::mouseClick(f.Image14, b);
     },
     [](MouseButtonsTest& t, Form1&) { return t.modal.fileDialogs.size() == 1; }},
    {"search",
     {"/a/uno.mp3", "/a/dos.mp3"},
     [](MouseButtonsTest&, Form1& f) {
       // The search window exists only once the menu action has run. "dos" matches the second
       // entry, so success is index 1.
       f.msearch->trigger();
       ASSERT_TRUE(f.form4);
       f.form4->Text1->setText("dos");
     },
     [](MouseButtonsTest&, Form1& f, Qt::MouseButton b) { QTest::mouseClick(f.form4->Image3, b); },
     [](MouseButtonsTest&, Form1& f) { return f.List1->ListIndex() == 1; }},
    {"exit", kThree, nullptr,
     [](MouseButtonsTest& t, Form1& f, Qt::MouseButton b) {
       if (b == Qt::LeftButton) t.modal.answerBox(QMessageBox::Ok);
       f.Image5_MouseUp(code(b));
     },
     [](MouseButtonsTest& t, Form1&) { return t.modal.boxes.size() == 1 && t.programEnds == 1; }},
    {"play", kThree, nullptr, [](MouseButtonsTest&, Form1& f, Qt::MouseButton b) { click(f.Image2, b); },
     [](MouseButtonsTest& t, Form1& f) { return f.player().flags().Playing && t.engineRef().playing; }},
    {"stop", kThree, [](MouseButtonsTest&, Form1& f) { click(f.Image2, Qt::LeftButton); },
     [](MouseButtonsTest&, Form1& f, Qt::MouseButton b) { click(f.Image4, b); },
     [](MouseButtonsTest& t, Form1& f) {
       // Three signs together: the playing flag is down, the stopped flag is up and the engine
       // itself is silent.
       return !f.player().flags().Playing && f.player().flags().Paro && !t.engineRef().playing;
     }},
};

}  // namespace

TEST_P(MouseButtonsTest, OnlyTheLeftButtonActs) {
  const auto& [row, button] = GetParam();
  Form1& f = formWith(row.entries);
  if (row.prepare) row.prepare(*this, f);
  // Proves the verdict is false beforehand, so that a true one later can only come from the press.
  ASSERT_FALSE(row.acted(*this, f));
  // Taken after `prepare`, so the engine log it left, such as the stop row's start of play, is in
  // both snapshots.
  const Seen before = seen(f);
  row.press(*this, f, button);
  if (button == Qt::LeftButton) {
    EXPECT_TRUE(row.acted(*this, f));
    EXPECT_EQ(modal.unexpected, 0);
  } else {
    const Seen after = seen(f);
    EXPECT_EQ(after.entries, before.entries);
    EXPECT_EQ(after.index, before.index);
    EXPECT_EQ(after.playing, before.playing);
    EXPECT_EQ(after.paused, before.paused);
    EXPECT_EQ(after.stopped, before.stopped);
    EXPECT_EQ(after.engineLog, before.engineLog);
    EXPECT_EQ(after.boxes, before.boxes);
    EXPECT_EQ(after.dialogs, before.dialogs);
    EXPECT_EQ(after.unexpected, before.unexpected);
    EXPECT_EQ(after.programEnds, before.programEnds);
    EXPECT_EQ(after.pictures, before.pictures);
  }
}

// Eight rows by three buttons give 24 tests.
INSTANTIATE_TEST_SUITE_P(Buttons, MouseButtonsTest,
                         ::testing::Combine(::testing::ValuesIn(kRows),
                                            ::testing::Values(Qt::LeftButton, Qt::RightButton, Qt::MiddleButton)),
                         [](const auto& info) {
                           const Qt::MouseButton b = std::get<1>(info.param);
                           // Gives names such as "clear_left". googletest accepts only letters,
                           // digits and underscores here and wants each name unique, which limits
                           // what a row may be called.
                           return std::string(std::get<0>(info.param).name) + (b == Qt::LeftButton    ? "_left"
                                                                               : b == Qt::RightButton ? "_right"
                                                                                                      : "_middle");
                         });
