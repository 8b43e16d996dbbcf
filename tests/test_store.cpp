// The playlist file format and the playlist store.
#include <QFile>
#include <QTest>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/TextFile.h"
#include "support/Dialogs.h"
#include "support/TestApp.h"
#include "windows/controls/ListBox.h"
#include "windows/main/MainWindow.h"

// The reading rules, as bytes in and entries out.
TEST(PlaylistFormat, ReadingRules) {
  struct Case {
    const char* name;
    QByteArray bytes;
    QStringList entries;
  };
  const Case cases[] = {
      {"empty file", "", {}},
      {"two entries", "/a.mp3\r\n/b.mp3\r\n", {"/a.mp3", "/b.mp3"}},
      {"empty lines skipped", "\r\n/a.mp3\r\n\r\n\r\n/b.mp3\r\n", {"/a.mp3", "/b.mp3"}},
      {"blank line is an entry", "/a.mp3\r\n   \r\n", {"/a.mp3", "   "}},
      {"last line without end", "/a.mp3\r\n/b.mp3", {"/a.mp3", "/b.mp3"}},
      {"lone CR ends a line", "/a.mp3\r/b.mp3\r", {"/a.mp3", "/b.mp3"}},
      {"lone LF stays in the text", "/a.mp3\n/b.mp3\n", {"/a.mp3\n/b.mp3\n"}},
      {"CR CR LF", "/a.mp3\r\r\n/b.mp3", {"/a.mp3", "/b.mp3"}},
      {"runs broken by every kind of end", "/a\r\n/b\r\n\r\n/c\r/d\r\n/e", {"/a", "/b", "/c", "/d", "/e"}},
      {"only line ends", "\r\n\r\r\n", {}},
      {"UTF-8", "/m\xc3\xbasica/\xc3\xb1u.mp3\r\n", {"/música/ñu.mp3"}},
      {"no trimming", " /a.mp3 \r\n", {" /a.mp3 "}},
  };
  for (const Case& c : cases) {
    controls::ListBox list;
    list.AddItem("/antes.mp3");
    bool full = true;
    EXPECT_EQ(list.AddLines(c.bytes, &full), c.entries.size()) << c.name;
    EXPECT_FALSE(full) << c.name;
    EXPECT_EQ(list.items(), QStringList{"/antes.mp3"} + c.entries) << c.name;
    // Written back as it is held: each entry followed by CR LF.
    EXPECT_EQ(list.crlfText(), crlfLines(QStringList{"/antes.mp3"} + c.entries)) << c.name;
  }
}

class StoreTest : public FormTest {
 protected:
  Form1& load(const QByteArray& bytes) {
    app->write("lista.ply", bytes);
    Form1& f = makeForm();
    f.ListName = app->file("lista.ply");
    f.Entrada = false;
    f.CargarLista();
    return f;
  }
};

TEST_F(StoreTest, LoadingAppendsAfterTheEntriesAlreadyThere) {
  app->writeDefaultList({"/x/uno.mp3"});
  ModalAnswerer modal;
  Form1& f = load("/x/uno.mp3\r\n/x/dos.mp3\r\n");
  EXPECT_EQ(f.List1->items(), QStringList({"/x/uno.mp3", "/x/uno.mp3", "/x/dos.mp3"}));
  EXPECT_TRUE(modal.boxes.isEmpty());
}

TEST_F(StoreTest, EmptyListIsAZeroByteFileAndReadsBackAsNothing) {
  ModalAnswerer modal;
  Form1& f = makeForm();
  f.ListName = app->file("vacia.ply");
  f.GuardarLista();
  EXPECT_TRUE(QFile::exists(f.ListName));
  EXPECT_EQ(QFileInfo(f.ListName).size(), 0);
  f.CargarLista();
  EXPECT_EQ(f.List1->ListCount(), 0);
  EXPECT_TRUE(modal.boxes.isEmpty());
}

TEST_F(StoreTest, WriteThenReadRoundTripsNonAsciiPaths) {
  const QStringList paths = {"/home/ana/Música/Canción de cuna.mp3", "/d/日本語/曲.wav", "/d/emoji 🎵.mp3",
                             "/d/  espacios  .mp3", "/d/ä|ö.mp3"};
  ModalAnswerer modal;
  Form1& f = makeForm();
  f.List1->AddItems(paths);
  f.ListName = app->file("ida y vuelta.ply");
  f.GuardarLista();
  QByteArray expected;
  for (const QString& p : paths) expected += p.toUtf8() + "\r\n";
  EXPECT_EQ(app->read("ida y vuelta.ply"), expected);  // UTF-8, CR LF, no BOM
  f.List1->Clear();
  f.CargarLista();
  EXPECT_EQ(f.List1->items(), paths);
}

TEST_F(StoreTest, MissingFileIsSilentOnlyAtStartUp) {
  ModalAnswerer modal;
  Form1& f = makeForm();
  EXPECT_TRUE(modal.boxes.isEmpty());  // the start-up read had no file
  f.ListName = app->file("no existe.ply");
  f.CargarLista();
  ASSERT_EQ(modal.boxes.size(), 1);
  EXPECT_EQ(modal.boxes[0].text, "El archivo no fue hallado!");
  EXPECT_EQ(modal.boxes[0].title, "Error");
  EXPECT_EQ(modal.boxes[0].icon, QMessageBox::Warning);
  // A folder given as the playlist is a file that can't be read.
  f.ListName = app->path();
  f.CargarLista();
  EXPECT_EQ(modal.boxes.size(), 2);
  EXPECT_EQ(f.List1->ListCount(), 0);
}

TEST_F(StoreTest, AFailedWriteLeavesTheOldFileWholeAndIsReported) {
  // A disk that fills up half-way: file sizes above 4 KiB fail (EFBIG).
  app->write("lista.ply", "/viejo/uno.mp3\r\n/viejo/dos.mp3\r\n");
  ModalAnswerer modal;
  Form1& f = makeForm();
  QStringList many;
  for (int i = 0; i < 1000; ++i) many << QStringLiteral("/nuevo/%1.mp3").arg(i);
  f.List1->AddItems(many);
  f.ListName = app->file("lista.ply");
  struct rlimit old {};
  getrlimit(RLIMIT_FSIZE, &old);
  struct rlimit small = old;
  small.rlim_cur = 4096;
  auto oldHandler = signal(SIGXFSZ, SIG_IGN);
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
  f.GuardarLista();
  setrlimit(RLIMIT_FSIZE, &old);
  signal(SIGXFSZ, oldHandler);
  EXPECT_EQ(app->read("lista.ply"), "/viejo/uno.mp3\r\n/viejo/dos.mp3\r\n");
  ASSERT_EQ(modal.boxes.size(), 1);
  EXPECT_EQ(modal.boxes[0].title, "Error");
  EXPECT_EQ(modal.boxes[0].icon, QMessageBox::Warning);
  EXPECT_TRUE(modal.boxes[0].text.startsWith("No se pudo guardar la lista de reproducción"));
  EXPECT_EQ(QDir(app->path()).entryList(QDir::Files), QStringList({"lista.ply"}));
}

TEST_F(StoreTest, AnUnwritablePathIsReportedAndNothingIsReplaced) {
  // A playlist path whose folder is a file: works the same for root.
  app->write("archivo", "x");
  app->write("lista.ply", "/viejo.mp3\r\n");
  ModalAnswerer modal;
  Form1& f = makeForm();
  f.List1->AddItem("/nuevo.mp3");
  f.ListName = app->file("archivo/lista.ply");
  f.GuardarLista();
  ASSERT_EQ(modal.boxes.size(), 1);
  EXPECT_TRUE(modal.boxes[0].text.startsWith("No se pudo guardar la lista de reproducción"));
  EXPECT_EQ(app->read("archivo"), "x");
}

TEST_F(StoreTest, ReplacingIsAtomic) {
  // The old file is never truncated in place: a reader holding it open still
  // sees the old bytes, and no temporary file is left behind.
  app->write("lista.ply", "/viejo.mp3\r\n");
  QFile old(app->file("lista.ply"));
  ASSERT_TRUE(old.open(QIODevice::ReadOnly));
  ModalAnswerer modal;
  Form1& f = makeForm();
  f.List1->AddItem("/nuevo.mp3");
  f.ListName = app->file("lista.ply");
  f.GuardarLista();
  EXPECT_EQ(old.readAll(), "/viejo.mp3\r\n");
  EXPECT_EQ(app->read("lista.ply"), "/nuevo.mp3\r\n");
  EXPECT_EQ(QDir(app->path()).entryList(QDir::Files), QStringList({"lista.ply"}));
}

TEST_F(StoreTest, TheListStopsAtItsLimitAndSaysSo) {
  QByteArray bytes;
  for (int i = 0; i < 32767 + 5; ++i) bytes += "/m/" + QByteArray::number(i) + ".mp3\r\n";
  ModalAnswerer modal;
  Form1& f = load(bytes);
  EXPECT_EQ(f.List1->ListCount(), 32767);
  EXPECT_EQ(f.List1->List(32766), "/m/32766.mp3");
  ASSERT_EQ(modal.boxes.size(), 1);
  EXPECT_TRUE(modal.boxes[0].text.contains("32767"));
  EXPECT_NE(modal.boxes[0].text, "El archivo no fue hallado!");
}

// ---- The default list when the start-up read can't take all of it ----

namespace {

QStringList filesIn(const QString& folder) {
  QStringList names = QDir(folder).entryList(QDir::Files | QDir::System | QDir::Hidden);
  names.sort();
  return names;
}

bool runningAsRoot() { return geteuid() == 0; }

}  // namespace

class DefaultListTest : public FormTest {
 protected:
  void TearDown() override {
    platform::clearFileFaults();
    FormTest::TearDown();
  }
  // A fresh application folder for each row of a table.
  void freshFolder() {
    form.reset();
    programEnds = 0;
    app.reset();  // before the next one takes its place as the application folder
    app = std::make_unique<TempAppFolder>();
  }
  QString defaultList() const { return app->file("DefaultList/Dlist.ply"); }
  // Confirms the exit, answering every box that follows with OK.
  void exitWithOk(Form1& f, ModalAnswerer& modal) {
    for (int i = 0; i < 3; ++i) modal.answerBox(QMessageBox::Ok);
    f.Image5_MouseUp(1);
  }
};

// A start-up read that fails or is cut at the limit is said once the window
// shows, with the file's path, and at the confirmed exit the file on disk is
// kept whole beside the new list: nothing the user had is lost.
TEST_F(DefaultListTest, AListNotReadWholeIsSaidOnceAndKeptAtTheExit) {
  QByteArray over;
  for (int i = 0; i < 32767 + 3; ++i) over += "/m/" + QByteArray::number(i) + ".mp3\r\n";
  const QByteArray small = "/a/uno.mp3\r\n/a/dos.mp3\r\n";
  struct Case {
    const char* name;
    QByteArray bytes;
    platform::FileStep step;
    int error;        // injected at `step`; 0 for none
    bool noRead;      // the file is write-only
    bool keptBefore;  // a list kept at an earlier exit lies beside it
    int loaded;
    const char* says;
    const char* keptAs;
  };
  const Case cases[] = {
      {"I/O error on the open", small, platform::FileStep::Open, EIO, false, false, 0,
       "No se pudo leer la lista de reproducción guardada", "Dlist (anterior).ply"},
      {"I/O error while reading", small, platform::FileStep::Read, EIO, false, false, 0,
       "No se pudo leer la lista de reproducción guardada", "Dlist (anterior).ply"},
      {"write-only file", small, platform::FileStep::Open, 0, true, false, 0,
       "No se pudo leer la lista de reproducción guardada", "Dlist (anterior).ply"},
      {"more lines than the list holds", over, platform::FileStep::Open, 0, false, false, 32767,
       "tiene más de 32767 elementos", "Dlist (anterior).ply"},
      {"a list was kept before", over, platform::FileStep::Open, 0, false, true, 32767, "tiene más de 32767 elementos",
       "Dlist (anterior 2).ply"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.noRead && runningAsRoot()) continue;  // permissions do not bind root
    freshFolder();
    app->write("DefaultList/Dlist.ply", c.bytes);
    if (c.keptBefore) app->write("DefaultList/Dlist (anterior).ply", "/antes/kept.mp3\r\n");
    if (c.noRead) {
      ASSERT_EQ(chmod(QFile::encodeName(defaultList()).constData(), 0200), 0);
    }
    if (c.error) platform::injectFileFault(c.step, c.error);
    ModalAnswerer modal;
    Form1& f = makeForm();
    platform::clearFileFaults();
    EXPECT_EQ(f.List1->ListCount(), c.loaded);
    EXPECT_TRUE(modal.boxes.isEmpty());  // nothing while the window loads

    f.show();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !modal.boxes.isEmpty(); }, 5000));
    f.hide();
    f.show();  // shown again: said only once
    QCoreApplication::processEvents();
    ASSERT_EQ(modal.boxes.size(), 1);
    EXPECT_TRUE(modal.boxes[0].text.contains(c.says)) << modal.boxes[0].text.toStdString();
    EXPECT_TRUE(modal.boxes[0].text.contains(defaultList())) << modal.boxes[0].text.toStdString();
    EXPECT_EQ(modal.boxes[0].title, "Error");

    f.List1->AddItem("/nuevo.mp3");
    exitWithOk(f, modal);
    EXPECT_EQ(programEnds, 1);
    EXPECT_EQ(app->read("DefaultList/Dlist.ply"), f.List1->crlfText());
    EXPECT_EQ(app->read(QStringLiteral("DefaultList/") + c.keptAs), c.bytes);
    if (c.keptBefore) {
      EXPECT_EQ(app->read("DefaultList/Dlist (anterior).ply"), "/antes/kept.mp3\r\n");
    }
    ASSERT_EQ(modal.boxes.size(), 3);  // the notice, the question, where the file went
    EXPECT_TRUE(modal.boxes[2].text.contains(app->file(QStringLiteral("DefaultList/") + c.keptAs)))
        << modal.boxes[2].text.toStdString();
    EXPECT_EQ(filesIn(app->file("DefaultList")).size(), c.keptBefore ? 3 : 2);
  }
}

// Missing, or anything that is not a regular file: at start-up that is
// silent and never hangs (a FIFO would block an ordinary open for ever); the
// load button says what is wrong.
TEST_F(DefaultListTest, WhatIsNoRegularFileIsSilentAtStartUpAndRefusedByTheLoadButton) {
  struct Case {
    const char* name;
    std::function<void(const QString&)> make;  // makes the path
  };
  const Case cases[] = {
      {"missing", [](const QString&) {}},
      {"FIFO", [](const QString& p) { ASSERT_EQ(mkfifo(QFile::encodeName(p).constData(), 0600), 0); }},
      {"link to a device that never ends",
       [](const QString& p) { ASSERT_EQ(symlink("/dev/zero", QFile::encodeName(p).constData()), 0); }},
      {"folder", [](const QString& p) { ASSERT_TRUE(QDir().mkpath(p)); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    freshFolder();
    c.make(defaultList());
    ModalAnswerer modal;
    Form1& f = makeForm();
    f.show();
    // A notice would come from the first pass of the event loop after the
    // show, and the answerer records it while it waits.
    QCoreApplication::processEvents();
    EXPECT_EQ(f.List1->ListCount(), 0);
    EXPECT_TRUE(modal.boxes.isEmpty());

    f.ListName = defaultList();
    f.CargarLista();
    ASSERT_EQ(modal.boxes.size(), 1);
    const QString expected = QString::fromLatin1(c.name) == "missing"
                                 ? QStringLiteral("El archivo no fue hallado!")
                                 : QStringLiteral(
                                       "\"%1\" no es un archivo normal: no se puede leer como lista "
                                       "de reproducción.")
                                       .arg(defaultList());
    EXPECT_EQ(modal.boxes[0].text, expected);
  }
  // A missing list is simply written at the exit: nothing to keep.
  freshFolder();
  ModalAnswerer modal;
  Form1& f = makeForm();
  f.List1->AddItem("/nuevo.mp3");
  exitWithOk(f, modal);
  EXPECT_EQ(modal.boxes.size(), 1);
  EXPECT_EQ(filesIn(app->file("DefaultList")), QStringList{"Dlist.ply"});
}

// Every step of the replace is checked. A failure before the rename leaves
// the old file whole and no temporary file behind; a failed sync of the
// folder after it is reported too, since the new name may not survive a
// power cut.
TEST_F(DefaultListTest, EveryStepOfTheReplaceIsCheckedAndReported) {
  struct Case {
    const char* name;
    platform::FileStep step;
    bool replaced;
  };
  const Case cases[] = {
      {"write", platform::FileStep::Write, false},
      {"sync of the file", platform::FileStep::Sync, false},
      {"close", platform::FileStep::Close, false},
      {"rename", platform::FileStep::Rename, false},
      {"sync of the folder", platform::FileStep::SyncFolder, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    freshFolder();
    app->write("lista.ply", "/viejo.mp3\r\n");
    ModalAnswerer modal;
    Form1& f = makeForm();
    f.List1->AddItem("/nuevo.mp3");
    f.ListName = app->file("lista.ply");
    platform::injectFileFault(c.step, EIO);
    f.GuardarLista();
    platform::clearFileFaults();
    EXPECT_EQ(app->read("lista.ply"), c.replaced ? "/nuevo.mp3\r\n" : "/viejo.mp3\r\n");
    ASSERT_EQ(modal.boxes.size(), 1);
    EXPECT_TRUE(modal.boxes[0].text.startsWith("No se pudo guardar la lista de reproducción"))
        << modal.boxes[0].text.toStdString();
    EXPECT_TRUE(modal.boxes[0].text.contains("error de lectura o escritura del disco"))
        << modal.boxes[0].text.toStdString();
    EXPECT_EQ(filesIn(app->path()), QStringList{"lista.ply"});
  }
}

// A kill between the temporary file's creation and the rename leaves it
// beside the list; the next start removes it. A write still under way in
// another process holds its file locked and keeps it; other files stay.
TEST_F(DefaultListTest, StaleTemporaryFilesAreRemovedAtStartUp) {
  app->writeDefaultList({"/a/uno.mp3"});
  const QStringList stale = {"Dlist.ply.tmp-aB3dE9", "Dlist.ply.tmp-000000"};
  const QStringList kept = {
      "Dlist (anterior).ply", "Dlist.ply",          "Dlist.ply.backup", "Dlist.ply.tmp-Lock01", "Dlist.ply.tmp-toolong",
      "Dlist.ply.tmp-ab.d_f", "otra.ply.tmp-aB3dE9"};
  for (const QString& n : stale + kept)
    if (n != "Dlist.ply") app->write("DefaultList/" + n, "/medio/escrito.mp3\r\n/med");
  const int busy = open(QFile::encodeName(app->file("DefaultList/Dlist.ply.tmp-Lock01")).constData(), O_RDONLY);
  ASSERT_GE(busy, 0);
  ASSERT_EQ(flock(busy, LOCK_EX), 0);
  ModalAnswerer modal;
  Form1& f = makeForm();
  close(busy);
  QStringList expected = kept;
  expected.sort();
  EXPECT_EQ(filesIn(app->file("DefaultList")), expected);
  EXPECT_EQ(f.List1->items(), QStringList{"/a/uno.mp3"});
  EXPECT_TRUE(modal.boxes.isEmpty());
}
