// The playlist file format and the playlist store.
#include <QFile>
#include <gtest/gtest.h>
#include <csignal>
#include <sys/resource.h>

#include "platform/ListBox.h"
#include "shell/Form1.h"
#include "support/Dialogs.h"
#include "support/TestApp.h"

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
    platform::ListBox list;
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
  const QStringList paths = {"/home/ana/Música/Canción de cuna.mp3", "/d/日本語/曲.wav",
                             "/d/emoji 🎵.mp3", "/d/  espacios  .mp3", "/d/ä|ö.mp3"};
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

TEST_F(StoreTest, AnOversizedDefaultListFillsTheListSilently) {
  QStringList lines;
  for (int i = 0; i < 32767 + 2; ++i) lines << QStringLiteral("/m/%1.mp3").arg(i);
  app->writeDefaultList(lines);
  ModalAnswerer modal;
  Form1& f = makeForm();
  EXPECT_EQ(f.List1->ListCount(), 32767);
  EXPECT_TRUE(modal.boxes.isEmpty());
}
