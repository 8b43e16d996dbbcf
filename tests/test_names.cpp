// File names as the file system has them: names that are not UTF-8 keep
// their bytes on every way into the list and out of it, and names the
// playlist file can't hold are left out with a word.
#include <QCheckBox>
#include <QCoreApplication>
#include <QFile>
#include <QLabel>
#include <QTemporaryDir>
#include <QUrl>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <ftw.h>
#include <sys/stat.h>
#include <unistd.h>

#include "desktop/CommandLine.h"
#include "desktop/Opening.h"
#include "engine/Decoder.h"
#include "platform/FileNames.h"
#include "platform/Folders.h"
#include "support/Dialogs.h"
#include "support/TestApp.h"
#include "windows/ImportWindow.h"
#include "windows/main/MainWindow.h"

using platform::decodeFileName;
using platform::encodeFileName;

namespace {

// A surrogate that is not half of a pair: a kept byte.
bool hasLoneSurrogate(const QString& s) {
  for (qsizetype i = 0; i < s.size(); ++i) {
    if (s[i].isHighSurrogate() && i + 1 < s.size() && s[i + 1].isLowSurrogate()) {
      ++i;
      continue;
    }
    if (s[i].isSurrogate()) return true;
  }
  return false;
}

// Makes a file (and its folders) under a raw byte path, with `bytes` in it.
void makeRaw(const QByteArray& path, const QByteArray& bytes = {}) {
  for (qsizetype i = 1; i < path.size(); ++i)
    if (path[i] == '/') mkdir(path.left(i).constData(), 0755);
  const int fd = open(path.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  ASSERT_GE(fd, 0) << path.toStdString();
  ASSERT_EQ(write(fd, bytes.constData(), bytes.size()), bytes.size());
  close(fd);
}

// A temporary folder that holds names Qt can't spell: removed by their bytes.
class RawTempDir {
 public:
  ~RawTempDir() {
    nftw(
        QFile::encodeName(dir_.path()).constData(),
        [](const char* p, const struct stat*, int, FTW*) { return ::remove(p); }, 16, FTW_DEPTH | FTW_PHYS);
  }
  QString path() const { return dir_.path(); }
  QByteArray bytes() const { return QFile::encodeName(dir_.path()); }

 private:
  QTemporaryDir dir_;
};

QByteArray fixtureBytes(const char* name) {
  QFile f(QStringLiteral(VV_SOURCE_DIR "/tests/fixtures/audio/") + name);
  EXPECT_TRUE(f.open(QIODevice::ReadOnly));
  return f.readAll();
}

}  // namespace

TEST(FileNames, EveryByteStringComesBackAsTheSameBytes) {
  struct Case {
    const char* name;
    QByteArray bytes;
    bool utf8;
  };
  const Case cases[] = {
      {"ASCII", "/m/uno.mp3", true},
      {"UTF-8", "/m/m\xc3\xbasica/\xe6\x9b\xb2 \xf0\x9f\x8e\xb5.mp3", true},
      {"Latin-1", "/m/caf\xe9.mp3", false},
      {"bytes that start nothing", "/m/\xff\xfe.mp3", false},
      {"sequence cut at the end", "/m/x\xc3", false},
      {"overlong slash", "/m/\xc0\xaf.mp3", false},
      {"encoded surrogate", "/m/\xed\xa0\x80.mp3", false},
      {"above U+10FFFF", "/m/\xf4\x90\x80\x80.mp3", false},
      {"escape right after a pair", "/m/\xf0\x90\x82\x80\x81", false},
      {"escapes that would spell a character", "/m/\xc3\x28\xa9", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const QString name = decodeFileName(c.bytes);
    EXPECT_EQ(encodeFileName(name), c.bytes);
    EXPECT_EQ(hasLoneSurrogate(name), !c.utf8);  // kept bytes only where there is no text
    // Shown with U+FFFD in place of each kept byte; real characters stay.
    const QString shown = platform::readableName(name);
    EXPECT_FALSE(hasLoneSurrogate(shown));
    EXPECT_EQ(shown.contains(QChar::ReplacementCharacter), !c.utf8);
    if (c.utf8) {
      EXPECT_EQ(name, QString::fromUtf8(c.bytes));
      EXPECT_EQ(shown, name);
    }
  }
  // Encoding a lone surrogate that no decoding made gives U+FFFD, not junk.
  EXPECT_EQ(encodeFileName(QString(QChar(0xD800))), QByteArray("\xef\xbf\xbd"));
}

TEST(FileNames, APathFromTheDialogLeadsBackToTheFileItShowed) {
  RawTempDir dir;
  const QByteArray root = dir.bytes();
  const QByteArray file = root + "/\xe9t\xe9/caf\xe9.mp3";
  makeRaw(file);
  makeRaw(root + "/\xe9t\xe9/caf\xc3\xa9.mp3");  // the same name in UTF-8: a different file
  // What the dialog gives back: Qt's lossy decoding of the same bytes.
  const QString shown = QFile::decodeName(file);
  ASSERT_TRUE(shown.contains(QChar::ReplacementCharacter));
  EXPECT_EQ(encodeFileName(platform::pathFromDialog(shown)), file);
  EXPECT_EQ(encodeFileName(platform::pathFromDialog(QFile::decodeName(root + "/\xe9t\xe9/caf\xc3\xa9.mp3"))),
            root + "/\xe9t\xe9/caf\xc3\xa9.mp3");
  // A new name typed into a save dialog, in a folder of such a name.
  const QString typed = QFile::decodeName(root + "/\xe9t\xe9/") + QStringLiteral("nueva \uFFFD.ply");
  EXPECT_EQ(encodeFileName(platform::pathFromDialog(typed)), root + "/\xe9t\xe9/nueva \xef\xbf\xbd.ply");
}

class NamesTest : public FormTest {
 protected:
  void SetUp() override {
    FormTest::SetUp();
    Form2::txtdir.clear();
  }
  // Imports `folder` without its subfolders, through the import window.
  void importFlat(Form1& f, const QString& folder) {
    f.mdirectory_Click();
    ASSERT_TRUE(f.form2);
    ASSERT_TRUE(f.form2->Dir1->setPath(folder));
    f.form2->Check1->setChecked(false);
    f.form2->Image1_MouseUp(1);
  }
};

// A file whose name is not UTF-8 is taken in by the folder walk, the file
// dialog, the command line, a file URL and a playlist file; the entry opens in the real decoder, is saved
// as the same bytes, and is shown readably.
TEST_F(NamesTest, ANameThatIsNotUtf8ReachesTheEngineAndTheSavedListAsItsBytes) {
  RawTempDir music;
  // Qt's file dialog can't enter a folder whose own name is not UTF-8: that
  // row's file lies in a folder it can list.
  const QByteArray rawFolder = music.bytes() + "/m\xfasica";
  const QByteArray utf8Folder = music.bytes() + "/m\xc3\xbasica";
  const QByteArray name = "/caf\xe9 \xff\xfe.mp3";
  for (const QByteArray& folder : {rawFolder, utf8Folder}) makeRaw(folder + name, fixtureBytes("cbr192.mp3"));
  struct Case {
    const char* name;
    QByteArray song;
    std::function<void(Form1&, ModalAnswerer&, const QByteArray&)> add;
  };
  const Case cases[] = {
      {"folder import", rawFolder + name,
       [&](Form1& f, ModalAnswerer&, const QByteArray&) {
         importFlat(f, decodeFileName(rawFolder));
         // The folder is remembered as its bytes, and the window opens there again.
         EXPECT_EQ(app->read("dir.vlo"), rawFolder + "\r\n");
         QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
         f.mdirectory_Click();
         ASSERT_TRUE(f.form2);
         EXPECT_EQ(encodeFileName(f.form2->Dir1->Path()), rawFolder);
         f.form2->close();
       }},
      {"file dialog", utf8Folder + name,
       [&](Form1& f, ModalAnswerer& modal, const QByteArray& song) {
         modal.answerFile(QFile::decodeName(song));  // the name as the dialog lists it
         f.mfile_Click();
       }},
      {"command line", rawFolder + name,
       [&](Form1& f, ModalAnswerer&, const QByteArray& song) {
         const desktop::CommandLine cl = desktop::parseCommandLine({decodeFileName(song)}, music.path());
         ASSERT_EQ(cl.paths.size(), 1);
         desktop::addPaths(f, cl.paths, nullptr);
       }},
      {"file URL (a drop, OpenUri, a second start)", rawFolder + name,
       [&](Form1& f, ModalAnswerer&, const QByteArray& song) {
         const QUrl url(platform::fileUrlOf(decodeFileName(song)));
         desktop::addPaths(f, {platform::pathFromFileUrl(url)}, nullptr);
       }},
      {"playlist file", rawFolder + name,
       [&](Form1& f, ModalAnswerer&, const QByteArray& song) {
         app->write("lista.ply", song + "\r\n");
         f.ListName = app->file("lista.ply");
         f.CargarLista();
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ModalAnswerer modal;
    Form1& f = makeForm();
    c.add(f, modal, c.song);
    ASSERT_EQ(f.List1->ListCount(), 1);
    const QString entry = f.List1->List(0);
    EXPECT_EQ(encodeFileName(entry), c.song);
    EXPECT_NO_THROW(engine::openDecoder(entry));
    // Shown readably, never as lone surrogates (which no font or D-Bus takes).
    const QString shown = f.List1->model()->index(0, 0).data().toString();
    EXPECT_FALSE(hasLoneSurrogate(shown));
    EXPECT_TRUE(shown.endsWith(QStringLiteral("caf\uFFFD \uFFFD\uFFFD.mp3"))) << shown.toStdString();
    f.List1->setListIndex(0);
    f.player().setCurrentFile(entry);
    f.TenerNombre();
    EXPECT_EQ(f.Label1->text(), QStringLiteral("CAF\uFFFD \uFFFD\uFFFD"));

    f.ListName = app->file("guardada.ply");
    f.GuardarLista();
    EXPECT_EQ(app->read("guardada.ply"), c.song + "\r\n");
    EXPECT_EQ(modal.boxes.size(), 0);
  }
}

// A CR or LF in a name would split its entry in two when the list is read
// back, so such files are left out, and the user is told how many and why.
TEST_F(NamesTest, NamesWithALineBreakAreLeftOutWithAWord) {
  RawTempDir music;
  const QByteArray root = music.bytes();
  for (const char* n : {"/a\nb.mp3", "/c\rd.mp3", "/bien.mp3", "/e\r\n.mp3"}) makeRaw(root + n);
  const QString two =
      "No se agregaron 3 archivos: sus nombres contienen saltos de línea, que la lista de reproducción no "
      "puede guardar.";
  struct Case {
    const char* name;
    std::function<void(Form1&, ModalAnswerer&)> add;
    QStringList added;
    QString says;
  };
  const Case cases[] = {
      {"folder import",
       [&](Form1& f, ModalAnswerer&) { importFlat(f, music.path()); },
       {music.path() + "/bien.mp3"},
       two},
      {"folder walk",
       [&](Form1& f, ModalAnswerer&) {
         f.mdirectory_Click();
         f.form2->Dir1->setPath(music.path());
         f.form2->Image1_MouseUp(1);
       },
       {music.path() + "/bien.mp3"},
       two},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ModalAnswerer modal;
    modal.answerBox(QMessageBox::Ok);
    Form1& f = makeForm();
    c.add(f, modal);
    EXPECT_EQ(f.List1->items(), c.added);
    ASSERT_EQ(modal.boxes.size(), 1);
    EXPECT_EQ(modal.boxes[0].text, c.says);
    EXPECT_EQ(modal.boxes[0].title, "Error");
    // What was added comes back as it went.
    f.ListName = app->file("ida.ply");
    f.GuardarLista();
    f.List1->Clear();
    f.CargarLista();
    EXPECT_EQ(f.List1->items(), c.added);
  }
}
