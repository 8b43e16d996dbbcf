// A file system that does not answer, met from outside the window (the
// command line, a second start, OpenUri, a drop) and by the default list:
// the window keeps answering, what can't be read is said, and no list is
// lost. The stalls are real: a FUSE file system whose gate the test holds.
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTimer>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "desktop/Opening.h"
#include "desktop/PathLookup.h"
#include "platform/Bounded.h"
#include "support/Dialogs.h"
#include "support/TestApp.h"
#include "support/core/Files.h"
#include "support/core/StallingMount.h"
#include "support/core/Wait.h"
#include "windows/main/MainWindow.h"

namespace {

// How long the window's thread takes to answer an event posted to it now,
// in milliseconds, waiting at most `limitMs`.
qint64 pingMs(int limitMs) {
  QElapsedTimer t;
  t.start();
  bool answered = false;
  QTimer::singleShot(0, qApp, [&] { answered = true; });
  waitUntil([&] { return answered; }, limitMs);
  return answered ? t.elapsed() : limitMs;
}

// The default list's folder made a link into the mount.
void defaultListOn(const TempAppFolder& app, const StallingMount& mount, const QStringList& lines) {
  ASSERT_TRUE(writeFile(mount.backing("DefaultList/Dlist.ply"), crlfLines(lines)));
  QDir(app.file("DefaultList")).removeRecursively();
  ASSERT_EQ(::symlink(QFile::encodeName(mount.path("DefaultList")).constData(),
                      QFile::encodeName(app.file("DefaultList")).constData()),
            0);
}

}  // namespace

class StallTest : public FormTest {
 protected:
  void SetUp() override {
    FormTest::SetUp();
    SKIP_WITHOUT_FUSE(mount);
  }
  StallingMount mount;
};

// The window's thread blocked longer than this fails; it answers in a few
// milliseconds, the stall lasts until the test releases it.
constexpr int kAnswerMs = 1000;

TEST_F(StallTest, PathsFromOutsideOnAStalledMountLeaveTheWindowAnsweringAndComeInOrder) {
  struct Case {
    const char* name;
    QStringList paths;  // under the mount
    QStringList added;  // what the list gets once the mount answers
  };
  const Case cases[] = {
      {"a song", {"uno.mp3"}, {"uno.mp3"}},
      {"a folder, walked", {"música"}, {"música/a.mp3", "música/sub/b.mp3"}},
      {"the mount itself and a song after it",
       {"", "uno.mp3"},
       {"uno.mp3", "música/a.mp3", "música/sub/b.mp3", "uno.mp3"}},
  };
  for (const char* rel : {"uno.mp3", "música/a.mp3", "música/sub/b.mp3"})
    ASSERT_TRUE(writeFile(mount.backing(rel), "x"));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Form1& f = formWith({});
    engine->openAnything = true;
    QStringList paths, added;
    for (const QString& p : c.paths) paths.append(p.isEmpty() ? mount.path() : mount.path(p));
    for (const QString& p : c.added) added.append(mount.path(p));
    const int before = mount.held();
    mount.stall("lookup");
    mount.releaseAfter(8000);  // a window that waits for the mount fails, late
    QElapsedTimer t;
    t.start();
    desktop::openPaths(f, paths);
    EXPECT_LT(t.elapsed(), kAnswerMs) << "the call waited for the file system";
    ASSERT_TRUE(mount.waitForHeld(before));
    EXPECT_LT(pingMs(kAnswerMs), kAnswerMs) << "the window did not answer while the mount stalled";
    EXPECT_EQ(f.List1->ListCount(), 0);
    mount.release();
    EXPECT_TRUE(waitUntil([&] { return f.List1->ListCount() == added.size(); }, 10000));
    EXPECT_EQ(f.List1->items(), added);
    EXPECT_TRUE(f.player().flags().Playing) << "the first entry added plays";
    form.reset();
  }
}

TEST_F(StallTest, APathThatDoesNotAnswerIsLeftOutAndTheRestComes) {
  ASSERT_TRUE(writeFile(app->file("suelta.wav"), "x"));
  Form1& f = formWith({});
  mount.stall("lookup");
  bool done = false;
  int first = -2;
  desktop::addPathsLater(f, {mount.path("no/responde.mp3"), app->file("suelta.wav")}, [&](int i) {
    first = i;
    done = true;
  });
  EXPECT_TRUE(waitUntil([&] { return done; }, 10000));
  EXPECT_EQ(first, 0);
  EXPECT_EQ(f.List1->items(), QStringList{app->file("suelta.wav")});
  const QList<desktop::LookedUp> l = desktop::lookUp({mount.path("x.mp3")}, 10);
  ASSERT_EQ(l.size(), 1);
  EXPECT_EQ(l[0].kind, desktop::PathKind::NotAnswering);
  EXPECT_EQ(l[0].why, platform::notAnswering());
}

TEST_F(StallTest, ADefaultListThatDoesNotAnswerAtStartIsSaidAndKeptAtTheExit) {
  defaultListOn(*app, mount, {"/guardada/a.mp3", "/guardada/b.mp3"});
  const QByteArray old = crlfLines({"/guardada/a.mp3", "/guardada/b.mp3"});
  mount.stall("all");
  mount.releaseAfter(10000);
  ModalAnswerer modal;
  modal.answerBox(QMessageBox::Ok);
  QElapsedTimer t;
  t.start();
  Form1& f = makeForm(Shown::Yes);
  EXPECT_LT(t.elapsed(), platform::kFileAnswerMs + kAnswerMs) << "the window waited for the list";
  ASSERT_TRUE(waitUntil([&] { return !modal.boxes.isEmpty(); }));
  EXPECT_TRUE(modal.boxes[0].text.contains(QStringLiteral("no responde: no se pudo leer todavía")))
      << modal.boxes[0].text.toStdString();
  EXPECT_EQ(f.List1->ListCount(), 0);
  f.AgregarArchivo(QStringLiteral("/nueva/c.mp3"));

  // Once the mount answers, the confirmed exit keeps the old file beside the new list.
  mount.release();
  modal.answerBox(QMessageBox::Ok);  // the exit question
  modal.answerBox(QMessageBox::Ok);  // where the old file was kept
  f.Image5_MouseUp(platform::kLeftButton);
  EXPECT_EQ(programEnds, 1);
  QFile kept(mount.backing("DefaultList/Dlist (anterior).ply"));
  ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
  EXPECT_EQ(kept.readAll(), old);
  QFile now(mount.backing("DefaultList/Dlist.ply"));
  ASSERT_TRUE(now.open(QIODevice::ReadOnly));
  EXPECT_EQ(now.readAll(), crlfLines({"/nueva/c.mp3"}));
}

TEST_F(StallTest, ASaveThatDoesNotAnswerIsSaidAndLeavesTheOldListWhole) {
  defaultListOn(*app, mount, {"/guardada/a.mp3"});
  const QByteArray old = crlfLines({"/guardada/a.mp3"});
  Form1& f = makeForm();
  ASSERT_EQ(f.List1->ListCount(), 1);
  f.AgregarArchivo(QStringLiteral("/nueva/c.mp3"));
  mount.stall("write");
  mount.releaseAfter(10000);
  ModalAnswerer modal;
  modal.answerBox(QMessageBox::Ok);  // the exit question
  modal.answerBox(QMessageBox::Ok);  // the save's message
  QElapsedTimer t;
  t.start();
  f.Image5_MouseUp(platform::kLeftButton);
  EXPECT_LT(t.elapsed(), platform::kFileAnswerMs + kAnswerMs) << "the exit waited for the disk";
  ASSERT_EQ(modal.boxes.size(), 2);
  EXPECT_TRUE(modal.boxes[1].text.contains(QStringLiteral("No se pudo guardar la lista de reproducción")));
  EXPECT_TRUE(modal.boxes[1].text.contains(platform::notAnswering()));
  EXPECT_EQ(programEnds, 1);
  QFile file(mount.backing("DefaultList/Dlist.ply"));
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  EXPECT_EQ(file.readAll(), old);
}

// Folder imports from outside: the kernel's trees are never walked, and a
// walk as large as the disk stops at the list's room.
TEST(FolderWalk, SkipsTheKernelsTreesAndStopsAtTheListsRoom) {
  QTemporaryDir shm(QStringLiteral("/dev/shm/vv-walk-XXXXXX"));
  ASSERT_TRUE(shm.isValid());
  ASSERT_TRUE(writeFile(shm.path() + "/a.mp3", "x"));
  for (const QString& root : {QStringLiteral("/dev"), shm.path(), QStringLiteral("/proc"), QStringLiteral("/sys")}) {
    SCOPED_TRACE(root.toStdString());
    const QList<desktop::LookedUp> l = desktop::lookUp({root}, 100);
    ASSERT_EQ(l.size(), 1);
    EXPECT_EQ(l[0].kind, desktop::PathKind::Folder);
    EXPECT_EQ(l[0].files, QStringList{});
  }
  QTemporaryDir many;
  for (int i = 0; i < 30; ++i)
    ASSERT_TRUE(writeFile(many.path() + QStringLiteral("/d%1/s%2.mp3").arg(i % 3).arg(i), "x"));
  const QList<desktop::LookedUp> l = desktop::lookUp({many.path()}, 10);
  ASSERT_EQ(l.size(), 1);
  // As many as there is room for; the rest counted, for the full list's message.
  EXPECT_EQ(l[0].files.size(), 10);
  EXPECT_EQ(l[0].beyond, 20);
}

TEST(FileUrls, OnlyThoseOfThisComputerNameLocalFiles) {
  struct Case {
    const char* url;
    const char* path;  // "" when refused
  };
  const Case cases[] = {
      {"file:///x.mp3", "/x.mp3"},          {"file://localhost/m%C3%BAsica/x.mp3", "/música/x.mp3"},
      {"file://LocalHost/x.mp3", "/x.mp3"}, {"file://otrohost/x.mp3", ""},
      {"file://192.168.1.2/x.mp3", ""},     {"http://localhost/x.mp3", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.url);
    QString why;
    EXPECT_EQ(desktop::localPathOf(QUrl(QString::fromUtf8(c.url)), &why), QString::fromUtf8(c.path));
    EXPECT_EQ(why.isEmpty(), *c.path != 0);
    if (!why.isEmpty()) {
      EXPECT_TRUE(why.endsWith(QStringLiteral("no es un archivo de este equipo")));
    }
  }
}
