// The directory import: its window, the folder lists, the flat import and the
// subfolder walk, on real widgets and real folder trees.
#include <QApplication>
#include <QCheckBox>
#include <QFile>
#include <QLabel>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include "platform/AppFolder.h"
#include "platform/Folders.h"
#include "support/Dialogs.h"
#include "support/TestApp.h"
#include "support/core/Unprivileged.h"
#include "windows/ImportProgress.h"
#include "windows/ImportWindow.h"
#include "windows/main/MainWindow.h"

using platform::entryPath;

namespace {

const QString kWarning =
    QStringLiteral("Debido a lo complejo de este algoritmo, pueden haber errores en el alcance de los subdirectorios!");

// A folder tree under a temporary folder: files are made empty, with their
// folders.
class Tree {
 public:
  Tree() { EXPECT_TRUE(dir_.isValid()); }
  QString root() const { return dir_.path(); }
  QString path(const QString& rel) const { return rel.isEmpty() ? root() : root() + "/" + rel; }
  void files(const QStringList& rels) const {
    for (const QString& rel : rels) {
      const QString p = path(rel);
      QDir().mkpath(QFileInfo(p).absolutePath());
      QFile f(p);
      EXPECT_TRUE(f.open(QIODevice::WriteOnly)) << p.toStdString();
    }
  }
  void folders(const QStringList& rels) const {
    for (const QString& rel : rels) QDir().mkpath(path(rel));
  }
  void link(const QString& target, const QString& rel) const {
    EXPECT_TRUE(QFile::link(target, path(rel))) << rel.toStdString();
  }
  QStringList paths(const QStringList& rels) const {
    QStringList out;
    for (const QString& rel : rels) out << path(rel);
    return out;
  }

 private:
  QTemporaryDir dir_;
};

bool runningAsRoot() { return geteuid() == 0; }

}  // namespace

class ImportTest : public FormTest {
 protected:
  void SetUp() override {
    FormTest::SetUp();
    Form2::txtdir.clear();
    Form2::warningCount = 0;
  }

  Form2& open(Form1& f) {
    f.mdirectory_Click();
    EXPECT_TRUE(f.form2);
    return *f.form2;
  }

  // Opens the window, goes to `folder` and releases OK with the left button.
  // Returns the progress window, which is closed but not yet deleted.
  QPointer<Form5> import(Form1& f, const QString& folder, bool subfolders) {
    Form2& w = open(f);
    EXPECT_TRUE(w.Dir1->setPath(folder)) << folder.toStdString();
    w.Check1->setChecked(subfolders);
    w.Image1_MouseUp(1);
    return w.form5;
  }

  // Deletes the windows that closed.
  static void settle() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }

  QByteArray lastFolderFile() const { return app->read("dir.vlo"); }
};

// ---- Folder lists and the entry rule ----

TEST(EntryRule, RootTakesTheNameDirectlyOtherFoldersGetOneSeparator) {
  const std::tuple<const char*, const char*, const char*> cases[] = {
      {"/", "canción.mp3", "/canción.mp3"},
      {"/media", "a.mp3", "/media/a.mp3"},
      {"/home/u/Música", "x.MP3", "/home/u/Música/x.MP3"},
      {"/a/b", "c d.mp3", "/a/b/c d.mp3"},
  };
  for (const auto& [folder, name, entry] : cases)
    EXPECT_EQ(entryPath(QString::fromUtf8(folder), QString::fromUtf8(name)), QString::fromUtf8(entry)) << folder;

  // The folder list's own form of a path: no trailing separator but the root's.
  EXPECT_EQ(platform::folderPath("/"), "/");
  EXPECT_EQ(platform::folderPath("/a/b/"), "/a/b");
  EXPECT_EQ(platform::folderPath("/a//b/../c"), "/a/c");
  EXPECT_EQ(platform::folderPath(""), "");
}

// One pass over a folder: MP3 files in any letter case, links to files
// followed, hidden entries and other types left out, ascending names.
TEST(FolderListing, MatchesMp3WithoutRegardToCaseAndSkipsHiddenAndOtherFiles) {
  Tree t;
  t.files({"b.mp3", "A.MP3", "c.Mp3", "d.wav", "e.mp3.txt", "mp3", ".oculto.mp3", "sub/x.mp3", "Zeta/y.mp3",
           ".carpeta/z.mp3"});
  t.folders({"f.mp3", "alfa"});
  t.link(t.path("b.mp3"), "enlace.mp3");
  t.link(t.path("no-existe.mp3"), "roto.mp3");
  t.link(t.path("sub"), "atajo");
  ASSERT_EQ(mkfifo(QFile::encodeName(t.path("tubo.mp3")).constData(), 0600), 0);

  const platform::FolderListing l = platform::listFolder(t.root(), "*.mp3");
  EXPECT_TRUE(l.ok);
  EXPECT_EQ(l.files, (QStringList{"A.MP3", "b.mp3", "c.Mp3", "enlace.mp3"}));
  EXPECT_EQ(l.folders, (QStringList{"alfa", "f.mp3", "sub", "Zeta"}));
  EXPECT_EQ(l.linkedFolders, QStringList{"atajo"});

  EXPECT_FALSE(platform::listFolder(t.path("no-existe"), "*.mp3").ok);
  EXPECT_FALSE(platform::listFolder(t.path("b.mp3"), "*.mp3").ok);

  for (const auto& [name, match] : {std::pair{"x.mp3", true},
                                    {"X.MP3", true},
                                    {"x.mP3", true},
                                    {"x.mp3 ", false},
                                    {"x.wav", false},
                                    {"xmp3", false}})
    EXPECT_EQ(platform::matchesPattern(QString::fromLatin1(name), "*.mp3"), match) << name;
}

// The folder list: current folder, its ancestors and its subfolders; a
// folder that can't be opened leaves it where it was.
TEST(FolderList, OpensFoldersAndListsSubfoldersAsFullPaths) {
  Tree t;
  t.folders({"Rock/Clásico", "rock2", "Jazz", ".oculta"});
  t.files({"suelto.mp3"});
  platform::DirListBox dir;
  ASSERT_TRUE(dir.setPath(t.root() + "/"));
  EXPECT_EQ(dir.Path(), t.root());
  EXPECT_EQ(dir.ListCount(), 3);
  EXPECT_EQ(dir.List(0), t.path("Jazz"));
  EXPECT_EQ(dir.List(1), t.path("Rock"));
  EXPECT_EQ(dir.List(2), t.path("rock2"));
  // Rows: "/" and every ancestor down to the current folder, then the subfolders.
  const int depth = t.root().count('/');
  ASSERT_EQ(dir.count(), depth + 1 + 3);
  EXPECT_EQ(dir.item(0)->text(), "/");
  EXPECT_EQ(dir.currentRow(), depth);

  QSignalSpy changes(&dir, &platform::DirListBox::Change);
  EXPECT_FALSE(dir.setPath(t.path("no-existe")));
  EXPECT_FALSE(dir.setPath(""));
  EXPECT_FALSE(dir.setPath(t.path("suelto.mp3")));
  EXPECT_EQ(dir.Path(), t.root());
  EXPECT_EQ(changes.count(), 0);

  // A double-click opens a subfolder, and one on an ancestor goes back up.
  dir.resize(300, 400);
  dir.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&dir));
  auto doubleClick = [&](int row) {
    dir.scrollToItem(dir.item(row));
    const QPoint at = dir.visualItemRect(dir.item(row)).center();
    // Qt's test double-click needs the press of a click before it to count.
    QTest::mouseClick(dir.viewport(), Qt::LeftButton, {}, at);
    QTest::mouseDClick(dir.viewport(), Qt::LeftButton, {}, at);
  };
  doubleClick(depth + 2);
  EXPECT_EQ(dir.Path(), t.path("Rock"));
  EXPECT_EQ(dir.ListCount(), 1);
  EXPECT_EQ(dir.List(0), t.path("Rock/Clásico"));
  EXPECT_EQ(changes.count(), 1);
  doubleClick(depth);
  EXPECT_EQ(dir.Path(), t.root());

  // The root: its subfolders get a single separator.
  ASSERT_TRUE(dir.setPath("/"));
  EXPECT_EQ(dir.Path(), "/");
  ASSERT_GT(dir.ListCount(), 0);
  for (int i = 0; i < dir.ListCount(); ++i) {
    EXPECT_TRUE(dir.List(i).startsWith('/')) << dir.List(i).toStdString();
    EXPECT_FALSE(dir.List(i).startsWith("//")) << dir.List(i).toStdString();
  }
}

// Run as root, the check is made as the user nobody: permissions don't bind
// root.
TEST(FolderList, UnreadableFolderCannotBeOpened) {
  Tree t;
  t.folders({"cerrada"});
  ASSERT_EQ(chmod(QFile::encodeName(t.root()).constData(), 0755), 0);
  ASSERT_EQ(chmod(QFile::encodeName(t.path("cerrada")).constData(), 0), 0);
  {
    Unprivileged user;
    ASSERT_TRUE(user.ok());
    platform::DirListBox dir;
    ASSERT_TRUE(dir.setPath(t.root()));
    EXPECT_FALSE(dir.setPath(t.path("cerrada")));
    EXPECT_EQ(dir.Path(), t.root());
  }
  chmod(QFile::encodeName(t.path("cerrada")).constData(), 0700);
}

// The drives a user browses: the root, the home folder's volume and
// removable media; pseudo file systems, system mounts and drives that are
// not ready are left out.
TEST(DriveList, OffersTheRootHomeAndRemovableMedia) {
  using platform::Volume;
  const QList<Volume> mounted = {
      {"/proc", "", true},
      {"/", "", true},
      {"/home", "casa", true},
      {"/run/media/ana/LIBRE", "LIBRE", true},
      {"/media/ana/USB", "USB", true},
      {"/media/ana/CD", "CD", false},
      {"/mnt", "", true},
      {"/boot/efi", "", true},
      {"/snap/core/1", "", true},
      {"/sys/fs/cgroup", "", true},
      {"/", "", true},
  };
  QStringList roots;
  for (const Volume& v : platform::browsableVolumes(mounted, "/home/ana")) roots << v.rootPath;
  EXPECT_EQ(roots, (QStringList{"/", "/home", "/media/ana/USB", "/mnt", "/run/media/ana/LIBRE"}));

  // A home folder on the root's volume adds nothing.
  roots.clear();
  for (const Volume& v : platform::browsableVolumes({{"/", "", true}, {"/tmp", "", true}}, "/root"))
    roots << v.rootPath;
  EXPECT_EQ(roots, QStringList{"/"});

  // This computer's list starts with the root.
  platform::DriveListBox drives;
  ASSERT_GT(drives.count(), 0);
  EXPECT_EQ(drives.itemData(0).toString(), "/");
}

// ---- The window ----

TEST_F(ImportTest, WindowLoadsWithItsControlsShapeAndRememberedFolder) {
  Tree t;
  t.folders({"Música"});
  // Only the first line of the last-folder file counts.
  app->write("dir.vlo", crlfLines({t.path("Música"), t.root()}));
  Form1& f = formWith();
  Form2& w = open(f);
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));

  EXPECT_EQ(w.windowTitle(), "Abrir Directorio");
  EXPECT_TRUE(w.windowFlags().testFlag(Qt::FramelessWindowHint));
  EXPECT_EQ(w.size(), QSize(185, 248));
  EXPECT_EQ(w.palette().color(QPalette::Window), QColor(255, 255, 0));
  EXPECT_EQ(w.Check1->text(), "INCLUIR SUBDIRECTORIOS");
  EXPECT_TRUE(w.Check1->isChecked());
  // Client positions from the design's twips, at the frame's client offset.
  EXPECT_EQ(w.Check1->geometry(), QRect(3 + 12, 22 + 208, 161, 25));
  EXPECT_EQ(w.Picture1->geometry(), QRect(3 + 8, 22 + 8, 169, 201));
  EXPECT_EQ(w.Drive1->geometry(), QRect(16, 0, 137, 21));
  EXPECT_EQ(w.Dir1->geometry(), QRect(16, 24, 137, 111));
  EXPECT_EQ(w.Image1->pos(), QPoint(54, 136));
  EXPECT_EQ(w.Image2->pos(), QPoint(35, 168));
  EXPECT_EQ(w.Image1->picturePath(), app->file("Pix/ok_off.jpg"));
  EXPECT_EQ(w.Image2->picturePath(), app->file("Pix/can_off.jpg"));
  EXPECT_EQ(w.File1->Pattern(), "*.mp3");

  // The shape: two rounded rectangles in outer-window pixels.
  const QRegion shape = w.mask();
  for (const auto& [x, y, in] : {std::tuple{96, 25, true},
                                 {96, 24, false},
                                 {10, 100, true},
                                 {9, 100, false},
                                 {182, 100, true},
                                 {183, 100, false},
                                 {10, 25, false},
                                 {96, 247, true},
                                 {96, 195, true},
                                 {11, 199, false}})
    EXPECT_EQ(shape.contains(QPoint(x, y)), in) << x << "," << y;

  EXPECT_EQ(Form2::txtdir, t.path("Música"));
  EXPECT_EQ(w.Dir1->Path(), t.path("Música"));
}

// A missing last-folder file keeps the folder read at an earlier opening; a
// folder that can't be opened leaves the list at its first folder.
TEST_F(ImportTest, RememberedFolderSurvivesAMissingFileButNotABadOne) {
  ModalAnswerer modal;
  Tree t;
  t.folders({"uno"});
  Form1& f = formWith();
  {
    Form2& w = open(f);
    EXPECT_EQ(w.Dir1->Path(), QDir::currentPath());
    w.Image2_MouseUp(1);
    settle();
  }
  app->write("dir.vlo", crlfLines({t.path("uno")}));
  open(f).Image2_MouseUp(1);
  settle();
  QFile::remove(app->file("dir.vlo"));
  EXPECT_EQ(open(f).Dir1->Path(), t.path("uno"));
  f.form2->Image2_MouseUp(1);
  settle();

  // A lone LF is part of the text: no such folder.
  app->write("dir.vlo", t.path("uno").toUtf8() + "\nx\r\n");
  EXPECT_EQ(open(f).Dir1->Path(), QDir::currentPath());
  EXPECT_TRUE(modal.boxes.isEmpty());
}

// Picking a drive takes the folder list to its top folder; a drive that
// can't be opened leaves it where it was.
TEST_F(ImportTest, DriveChangeTakesTheFolderListToThatDrive) {
  Tree t;
  t.folders({"usb"});
  Form1& f = formWith();
  Form2& w = open(f);
  w.Drive1->setVolumes({{"/", "", true}, {t.path("usb"), "USB", true}, {t.path("ausente"), "", true}});
  ASSERT_EQ(w.Drive1->count(), 3);
  EXPECT_EQ(w.Drive1->itemText(1), t.path("usb") + " [USB]");
  ASSERT_EQ(w.Drive1->Drive(), "/");

  w.Drive1->setCurrentIndex(1);
  EXPECT_EQ(w.Dir1->Path(), t.path("usb"));
  w.Drive1->setCurrentIndex(2);
  EXPECT_EQ(w.Dir1->Path(), t.path("usb"));
  w.Drive1->setCurrentIndex(0);
  EXPECT_EQ(w.Dir1->Path(), "/");
}

TEST_F(ImportTest, SubfolderWarningShowsOncePerRunAcrossOpenings) {
  ModalAnswerer modal;
  Form1& f = formWith();
  Form2& w = open(f);
  w.Check1->click();  // cleared: no warning
  EXPECT_TRUE(modal.boxes.isEmpty());
  modal.answerBox(QMessageBox::Ok);
  w.Check1->click();  // checked again: the warning
  ASSERT_EQ(modal.boxes.size(), 1);
  EXPECT_EQ(modal.boxes[0].text, kWarning);
  EXPECT_EQ(modal.boxes[0].title, "Atención");
  EXPECT_EQ(modal.boxes[0].icon, QMessageBox::NoIcon);
  EXPECT_EQ(modal.boxes[0].buttons, QMessageBox::StandardButtons(QMessageBox::Ok));
  EXPECT_TRUE(w.Check1->isChecked());
  w.Check1->click();
  w.Check1->click();
  w.Image2_MouseUp(1);
  settle();

  Form2& again = open(f);
  EXPECT_TRUE(again.Check1->isChecked());
  again.Check1->click();
  again.Check1->click();
  EXPECT_EQ(modal.boxes.size(), 1);
  EXPECT_EQ(Form2::warningCount, 1);
  EXPECT_EQ(modal.unexpected, 0);
}

TEST_F(ImportTest, CancelAndRightButtonOkCloseWithoutImporting) {
  ModalAnswerer modal;
  Tree t;
  t.files({"a.mp3"});
  Form1& f = formWith();
  struct Case {
    const char* what;
    std::function<void(Form2&)> release;
    bool closes;
  };
  const Case cases[] = {
      {"right button on OK", [](Form2& w) { w.Image1_MouseUp(2); }, true},
      {"left button on cancel", [](Form2& w) { w.Image2_MouseUp(1); }, true},
      {"right button on cancel", [](Form2& w) { w.Image2_MouseUp(2); }, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    QPointer<Form2> w = &open(f);
    ASSERT_TRUE(w->Dir1->setPath(t.root()));
    w->Image1->setPicture(app->file("Pix/ok_on.jpg"));
    w->Image2->setPicture(app->file("Pix/can_on.jpg"));
    c.release(*w);
    EXPECT_FALSE(w->form5);
    EXPECT_EQ(w->isVisible(), !c.closes);
    // A right release swaps no picture.
    EXPECT_EQ(w->Image1->picturePath(), app->file("Pix/ok_on.jpg"));
    settle();
    EXPECT_EQ(bool(w), !c.closes);
    if (w) w->close();
    settle();
  }
  EXPECT_EQ(f.List1->ListCount(), 0);
  EXPECT_FALSE(QFile::exists(app->file("dir.vlo")));
  EXPECT_TRUE(modal.boxes.isEmpty());
}

// ---- The flat import ----

TEST_F(ImportTest, FlatImportTakesTheFolderOwnMp3FilesOnly) {
  ModalAnswerer modal;
  Tree t;
  t.files({"d.mp3", "B.MP3", "a.mp3", "c.Mp3", "e.wav", ".oculto.mp3", "sub/f.mp3"});
  Form1& f = formWith({"/antes/x.mp3"});
  f.List1->setListIndex(-1);
  f.player().setCurrentFile("/otro.mp3");

  QPointer<Form5> progress = import(f, t.root(), false);

  EXPECT_EQ(f.List1->items(), QStringList{"/antes/x.mp3"} + t.paths({"a.mp3", "B.MP3", "c.Mp3", "d.mp3"}));
  ASSERT_TRUE(progress);
  EXPECT_EQ(progress->ProgressBar1->Max(), 100);
  EXPECT_DOUBLE_EQ(progress->ProgressBar1->Value(), 75);  // 100 x (4 - 1) / 4
  EXPECT_FALSE(progress->isVisible());
  // The first entry of the whole list becomes current.
  EXPECT_EQ(f.List1->ListIndex(), 0);
  EXPECT_EQ(f.player().currentFile(), "/antes/x.mp3");
  EXPECT_EQ(f.Label1->text(), "X");
  EXPECT_EQ(lastFolderFile(), t.root().toUtf8() + "\r\n");
  EXPECT_FALSE(f.form2->isVisible());
  settle();
  EXPECT_FALSE(f.form2);
  EXPECT_FALSE(progress);
  // Nothing plays.
  EXPECT_TRUE(engine->log.filter("open:").isEmpty());
  EXPECT_TRUE(modal.boxes.isEmpty());
}

TEST_F(ImportTest, FolderWithoutMusicAddsNothingAndClosesBothWindows) {
  ModalAnswerer modal;
  Tree t;
  t.files({"nota.txt", "x.wav"});
  for (bool subfolders : {false, true}) {
    SCOPED_TRACE(subfolders ? "with subfolders" : "flat");
    Form1& f = formWith();
    f.player().setCurrentFile("/antes.mp3");
    QPointer<Form5> progress = import(f, t.root(), subfolders);
    EXPECT_EQ(f.List1->ListCount(), 0);
    EXPECT_EQ(f.List1->ListIndex(), -1);
    EXPECT_EQ(f.player().currentFile(), "/antes.mp3");
    ASSERT_TRUE(progress);
    EXPECT_EQ(progress->ProgressBar1->Value(), subfolders ? 300 : 0);
    settle();
    EXPECT_FALSE(f.form2);
    EXPECT_FALSE(progress);
    form.reset();
  }
  EXPECT_TRUE(modal.boxes.isEmpty());
}

// ---- The subfolder walk ----

// Depth first, a folder's files before its subfolders, four levels down;
// hidden folders and links to folders are not walked.
TEST_F(ImportTest, WalkAddsFourLevelsInWalkOrder) {
  ModalAnswerer modal;
  Tree t;
  t.files({"r2.MP3", "r1.mp3", "r.wav",                 //
           "A/a.mp3", "A/A1/a1.mp3", "A/A1/A2/a2.mp3",  //
           "A/A1/A2/A3/a3.mp3",                         // level 4: in
           "A/A1/A2/A3/A4/a4.mp3",                      // level 5: out
           "A/A1b/x.mp3", "b/b.mp3", "b/B1/b1.mp3", ".oculta/h.mp3"});
  t.link(t.root(), "A/bucle");  // back to the top
  t.link(t.path("b"), "enlace");
  Form1& f = formWith({"/antes/x.mp3"});
  f.player().setCurrentFile("/otro.mp3");

  QPointer<Form5> progress = import(f, t.root(), true);

  EXPECT_EQ(f.List1->items(),
            QStringList{"/antes/x.mp3"} + t.paths({"r1.mp3", "r2.MP3", "A/a.mp3", "A/A1/a1.mp3", "A/A1/A2/a2.mp3",
                                                   "A/A1/A2/A3/a3.mp3", "A/A1b/x.mp3", "b/b.mp3", "b/B1/b1.mp3"}));
  ASSERT_TRUE(progress);
  EXPECT_EQ(progress->ProgressBar1->Max(), 300);
  EXPECT_EQ(progress->ProgressBar1->Value(), 300);
  EXPECT_EQ(f.List1->ListIndex(), 0);
  EXPECT_EQ(f.player().currentFile(), "/antes/x.mp3");
  EXPECT_EQ(lastFolderFile(), t.root().toUtf8() + "\r\n");
  settle();
  EXPECT_FALSE(f.form2);
  EXPECT_FALSE(progress);
  EXPECT_TRUE(modal.boxes.isEmpty());
}

// Pending events run after each first-level subfolder: by then the list
// holds everything walked so far, the progress window is up on top with
// 250, and the import window is hidden.
TEST_F(ImportTest, EventsBetweenFirstLevelFoldersSeeTheListInStep) {
  ModalAnswerer modal;
  Tree t;
  t.files({"r.mp3", "A/a.mp3", "A/A1/a1.mp3", "B/b.mp3", "C/c.mp3"});
  Form1& f = formWith();
  Form2& w = open(f);
  ASSERT_TRUE(w.Dir1->setPath(t.root()));

  struct Sample {
    int count;
    double progress;
    bool progressShown, progressOnTop, importShown;
  };
  QList<Sample> samples;
  QByteArray lastFolderDuringWalk;
  QTimer probe;
  probe.setInterval(0);
  QObject::connect(&probe, &QTimer::timeout, [&] {
    if (!w.importing() || !w.form5) return;
    if (samples.isEmpty()) lastFolderDuringWalk = lastFolderFile();
    samples.append({f.List1->ListCount(), w.form5->ProgressBar1->Value(), w.form5->isVisible(),
                    w.form5->windowFlags().testFlag(Qt::WindowStaysOnTopHint), w.isVisible()});
  });
  probe.start();
  w.Image1_MouseUp(1);
  probe.stop();

  ASSERT_GE(samples.size(), 3);
  // One sample per first-level folder at least; the counts only grow and
  // each one is the whole walk up to a first-level folder's end.
  QList<int> counts;
  for (const Sample& s : samples) {
    EXPECT_EQ(s.progress, 250);
    EXPECT_TRUE(s.progressShown);
    EXPECT_TRUE(s.progressOnTop);
    EXPECT_FALSE(s.importShown);
    if (counts.isEmpty() || counts.last() != s.count) counts << s.count;
  }
  EXPECT_EQ(counts, (QList<int>{3, 4, 5}));
  // The last-folder file was written before the scan.
  EXPECT_EQ(lastFolderDuringWalk, t.root().toUtf8() + "\r\n");
  EXPECT_EQ(f.List1->ListCount(), 5);
  EXPECT_TRUE(modal.boxes.isEmpty());
}

TEST_F(ImportTest, ProgressWindowLooksAsDesigned) {
  Form5 p;
  EXPECT_EQ(p.size(), QSize(173, 33));
  EXPECT_TRUE(p.windowFlags().testFlag(Qt::FramelessWindowHint));
  EXPECT_TRUE(p.windowFlags().testFlag(Qt::Tool));  // no task-bar button
  EXPECT_EQ(p.palette().color(QPalette::Window), QColor(255, 255, 128));
  EXPECT_EQ(p.ProgressBar1->geometry(), QRect(6, 4, 161, 25));
  // Real values map onto the bar's own scale.
  p.ProgressBar1->setMax(300);
  p.ProgressBar1->setValue(250);
  EXPECT_EQ(p.ProgressBar1->Value(), 250);
  EXPECT_EQ(p.ProgressBar1->value(), RealProgressBar::kSteps * 5 / 6);
  p.ProgressBar1->setMax(100);
  p.ProgressBar1->setValue(100.0 * 2 / 3);
  EXPECT_DOUBLE_EQ(p.ProgressBar1->Value(), 100.0 * 2 / 3);
  EXPECT_EQ(p.ProgressBar1->value(), RealProgressBar::kSteps * 2 / 3);
}

TEST_F(ImportTest, ImportingTwiceAddsEveryFileTwiceAndStartsInTheImportedFolder) {
  ModalAnswerer modal;
  Tree t;
  t.files({"a.mp3", "sub/b.mp3"});
  Form1& f = formWith();
  import(f, t.root(), true);
  settle();
  // The next opening starts in the imported folder.
  Form2& w = open(f);
  EXPECT_EQ(w.Dir1->Path(), t.root());
  w.Image1_MouseUp(1);
  settle();
  EXPECT_EQ(f.List1->items(), t.paths({"a.mp3", "sub/b.mp3", "a.mp3", "sub/b.mp3"}));

  // So does the open dialog of the add command.
  modal.answerFile("");
  f.mfile_Click();
  ASSERT_EQ(modal.fileDialogs.size(), 1);
  EXPECT_EQ(modal.fileDialogs[0].directory, t.root());
}

// A folder that can't be listed when the walk gets to it (removed meanwhile,
// or closed to us) adds nothing, and the walk goes on with the next one.
TEST_F(ImportTest, FolderThatCannotBeListedDuringTheWalkIsSkipped) {
  ModalAnswerer modal;
  Tree t;
  t.files({"A/a.mp3", "B/b.mp3", "B/B1/b1.mp3", "C/c.mp3", "C/C1/c1.mp3", "C/C2/c2.mp3"});
  QStringList expected = t.paths({"A/a.mp3", "C/c.mp3", "C/C1/c1.mp3", "C/C2/c2.mp3"});
  const QByteArray closed = QFile::encodeName(t.path("C/C1"));
  if (!runningAsRoot()) {  // permissions do not bind root
    ASSERT_EQ(chmod(closed.constData(), 0), 0);
    expected.removeAll(t.path("C/C1/c1.mp3"));
  }
  Form1& f = formWith();
  Form2& w = open(f);
  ASSERT_TRUE(w.Dir1->setPath(t.root()));
  // B goes away while events run after A.
  bool removed = false;
  QTimer probe;
  probe.setInterval(0);
  QObject::connect(&probe, &QTimer::timeout, [&] {
    if (removed || !w.importing()) return;
    removed = QDir(t.path("B")).removeRecursively();
  });
  probe.start();
  w.Image1_MouseUp(1);
  probe.stop();
  chmod(closed.constData(), 0700);
  ASSERT_TRUE(removed);
  EXPECT_EQ(f.List1->items(), expected);
  EXPECT_TRUE(modal.boxes.isEmpty());
}

TEST_F(ImportTest, UnwritableLastFolderFileDoesNotStopTheImport) {
  ModalAnswerer modal;
  Tree t;
  t.files({"a.mp3"});
  QDir().mkpath(app->file("dir.vlo"));  // a folder where the file should be
  Form1& f = formWith();
  import(f, t.root(), false);
  EXPECT_EQ(f.List1->items(), t.paths({"a.mp3"}));
  EXPECT_TRUE(QFileInfo(app->file("dir.vlo")).isDir());
  settle();
  EXPECT_FALSE(f.form2);
  EXPECT_TRUE(modal.boxes.isEmpty());
}

// The playlist holds 32,767 entries: the import fills it and says once that
// the rest did not fit; a walk that exactly fills it says nothing.
TEST_F(ImportTest, FullPlaylistStopsTheImportAndSaysSoOnce) {
  Tree t;
  t.files({"r1.mp3", "r2.mp3", "r3.mp3", "A/a1.mp3", "A/a2.mp3", "A/S/s1.mp3", "A/S/s2.mp3", "B/b1.mp3", "B/b2.mp3",
           "B/b3.mp3"});
  struct Case {
    int room;
    bool subfolders;
    int added;
    bool said;
  };
  const Case cases[] = {
      {7, true, 7, true}, {10, true, 10, false}, {0, true, 0, true}, {2, false, 2, true}, {3, false, 3, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(QStringLiteral("room %1, %2").arg(c.room).arg(c.subfolders ? "walk" : "flat").toStdString());
    ModalAnswerer modal;
    Form1& f = formWith();
    QStringList filler;
    for (int i = 0; i < controls::ListBox::kMaxEntries - c.room; ++i) filler << QStringLiteral("/lleno/%1.mp3").arg(i);
    ASSERT_EQ(f.List1->AddItems(filler), filler.size());
    if (c.said) modal.answerBox(QMessageBox::Ok);

    import(f, t.root(), c.subfolders);

    EXPECT_EQ(f.List1->ListCount(), filler.size() + c.added);
    const QStringList all = t.paths({"r1.mp3", "r2.mp3", "r3.mp3", "A/a1.mp3", "A/a2.mp3", "A/S/s1.mp3", "A/S/s2.mp3",
                                     "B/b1.mp3", "B/b2.mp3", "B/b3.mp3"});
    EXPECT_EQ(f.List1->items().mid(filler.size()), all.mid(0, c.added));
    ASSERT_EQ(modal.boxes.size(), c.said ? 1 : 0);
    if (c.said) {
      EXPECT_TRUE(modal.boxes[0].text.contains("32767")) << modal.boxes[0].text.toStdString();
      EXPECT_EQ(modal.boxes[0].title, "Error");
    }
    EXPECT_EQ(modal.unexpected, 0);
    EXPECT_EQ(f.List1->ListIndex(), 0);
    settle();
    EXPECT_FALSE(f.form2);
    form.reset();
  }
}

// While the walk lets events through, the import window stays hidden and
// alive: the directory command does not show it again, and a close asked
// for then (the program's exit) waits until the import has finished.
TEST_F(ImportTest, ImportWindowCannotBeReopenedOrClosedWhileTheWalkRuns) {
  ModalAnswerer modal;
  Tree t;
  t.files({"A/a.mp3", "B/b.mp3"});
  Form1& f = formWith();
  QPointer<Form2> w = &open(f);
  ASSERT_TRUE(w->Dir1->setPath(t.root()));
  bool poked = false;
  QTimer probe;
  probe.setInterval(0);
  QObject::connect(&probe, &QTimer::timeout, [&] {
    if (poked || !w || !w->importing()) return;
    poked = true;
    f.mdirectory_Click();
    EXPECT_FALSE(w->isVisible());
    w->close();
  });
  probe.start();
  w->Image1_MouseUp(1);
  probe.stop();
  ASSERT_TRUE(poked);
  settle();
  EXPECT_FALSE(w);
  EXPECT_EQ(f.List1->items(), t.paths({"A/a.mp3", "B/b.mp3"}));
  EXPECT_TRUE(modal.boxes.isEmpty());
}
