// Saving the playlist under a chosen name and loading playlist files, through
// the two buttons of the "OPCIONES DE LISTA" frame.
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QTest>
#include <gtest/gtest.h>

#include "platform/AppFolder.h"
#include "support/Dialogs.h"
#include "support/TestApp.h"
#include "windows/main/MainWindow.h"

namespace {
// Clicks the save and load pictures of a Form1 and checks what follows: the dialogs shown, the
// files written, the list's entries and selection, ListName and the player's current file. Answers
// are queued in a ModalAnswerer before the click, and its records are read straight after it, so a
// click has to return with its dialogs already finished. Playlist files are written and read back
// in the application folder that the fixture provides. Loading adds to the list and moves the
// selection to the top, while saving leaves the entries alone.
const QStringList kThree = {"/música/rock/Canción uno.mp3", "/música/pop/dos.wav", "/música/tres.mp3"};
}  // namespace

// Adds the two clicks and the shared dialog checks to FormTest, which supplies the form, the
// application folder and the engine used below.
class SaveLoadTest : public FormTest {
 protected:
  void clickSave(Form1& f) { QTest::mouseClick(f.Image13, Qt::LeftButton); }
  void clickLoad(Form1& f) { QTest::mouseClick(f.Image14, Qt::LeftButton); }

  // What the playlist dialog looked like: a dialog of the kind asked, opened
  // in the application folder, with the playlist filter and no name in it.
  void expectPlaylistDialog(const ModalAnswerer::FileDialog& d, bool save) {
    EXPECT_EQ(d.save, save);
    // Canonical paths resolve links and dot segments, so two spellings of the same folder compare
    // equal.
    EXPECT_EQ(QFileInfo(d.directory).canonicalFilePath(), QFileInfo(app->path()).canonicalFilePath());
    // Guards the at(0) below. A failed ASSERT only leaves this helper; the calling test carries
    // on.
    ASSERT_EQ(d.filters.size(), 1);
    EXPECT_TRUE(d.filters.at(0).startsWith("VinelosMP3Player's Lista [*.ply]")) << d.filters.at(0).toStdString();
    EXPECT_EQ(d.fileName, "");
  }
  void expectReplaceQuestion(const ModalAnswerer::Box& b) {
    EXPECT_EQ(b.text, "El nombre de archivo ya existe desea reemplazarlo?");
    EXPECT_EQ(b.title, "El archivo ya existe");
    EXPECT_EQ(b.icon, QMessageBox::Warning);
    EXPECT_EQ(b.buttons, QMessageBox::Yes | QMessageBox::No);
  }
};

// ---- Saving ----

TEST_F(SaveLoadTest, SavingAnEmptyListSaysSoAndOpensNoDialog) {
  ModalAnswerer modal;
  Form1& f = makeForm();
  // The starting ListName is captured rather than assumed, so the check at the end holds whatever
  // a new form begins with.
  const QString before = f.ListName;
  modal.answerBox(QMessageBox::Ok);
  clickSave(f);
  // ASSERT rather than EXPECT, because boxes[0] would be out of range if no message had come up.
  ASSERT_EQ(modal.boxes.size(), 1);
  EXPECT_EQ(modal.boxes[0].text, "No hay elementos en la lista de reproducción");
  EXPECT_EQ(modal.boxes[0].title, "Error");
  EXPECT_EQ(modal.boxes[0].icon, QMessageBox::Warning);
  EXPECT_EQ(modal.boxes[0].buttons, QMessageBox::Ok);
  EXPECT_TRUE(modal.fileDialogs.isEmpty());
  EXPECT_EQ(f.ListName, before);
  // The click includes the release, so the picture has to be back in its off state even though the
  // save was refused.
  EXPECT_EQ(f.Image13->picturePath(), platform::pixPath("save_off.jpg"));
}

TEST_F(SaveLoadTest, SavingUnderANewNameWritesTheWholeList) {
  ModalAnswerer modal;
  Form1& f = formWith(kThree);
  const QString target = app->file("mi lista.ply");
  modal.answerFile(target);
  clickSave(f);
  ASSERT_EQ(modal.fileDialogs.size(), 1);
  expectPlaylistDialog(modal.fileDialogs[0], /*save=*/true);
  EXPECT_TRUE(modal.boxes.isEmpty());
  EXPECT_EQ(app->read("mi lista.ply"), crlfLines(kThree));
  EXPECT_EQ(f.ListName, target);
  EXPECT_EQ(f.Image13->picturePath(), platform::pixPath("save_off.jpg"));
  EXPECT_EQ(f.List1->items(), kThree);
}

TEST_F(SaveLoadTest, ANameWithoutExtensionIsSavedExactlyAsTyped) {
  ModalAnswerer modal;
  Form1& f = formWith(kThree);
  modal.answerFile(app->file("sin extension"));
  clickSave(f);
  EXPECT_EQ(app->read("sin extension"), crlfLines(kThree));
  // Catches a default suffix being added: the list must be in the bare name, with no second file
  // carrying .ply.
  EXPECT_FALSE(QFile::exists(app->file("sin extension.ply")));
  EXPECT_TRUE(modal.boxes.isEmpty());
}

TEST_F(SaveLoadTest, CancellingTheDialogWritesNothing) {
  ModalAnswerer modal;
  Form1& f = formWith(kThree);
  // Hidden entries are listed too, so a dot file or temporary file left behind by a cancelled save
  // would make the two listings differ.
  const QStringList before = QDir(app->path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
  modal.answerFile("");
  clickSave(f);
  EXPECT_EQ(modal.fileDialogs.size(), 1);
  EXPECT_TRUE(modal.boxes.isEmpty());
  EXPECT_EQ(f.ListName, "");
  EXPECT_EQ(QDir(app->path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), before);
}

// Replacing an existing file asks first, a hidden one included; Yes replaces
// its content with the list.
TEST_F(SaveLoadTest, AnExistingFileIsReplacedOnlyAfterYes) {
  for (const QString name : {"vieja.ply", ".oculta.ply"}) {
    SCOPED_TRACE(name.toStdString());
    // A new answerer for each name starts the counts at zero, so the single box and single dialog
    // expected below belong to this pass alone.
    ModalAnswerer modal;
    Form1& f = formWith(kThree);
    // Four old entries against three new ones, none in common, so appending to the file instead of
    // replacing it would show in the comparison.
    app->write(name, "/antes.mp3\r\n/otra.mp3\r\n/y otra.mp3\r\n/mas.mp3\r\n");
    modal.answerFile(app->file(name));
    modal.answerBox(QMessageBox::Yes);
    clickSave(f);
    ASSERT_EQ(modal.boxes.size(), 1);
    expectReplaceQuestion(modal.boxes[0]);
    EXPECT_EQ(modal.fileDialogs.size(), 1);
    EXPECT_EQ(app->read(name), crlfLines(kThree));
    EXPECT_EQ(f.ListName, app->file(name));
  }
}

// Each No brings the dialog back with an empty name; cancelling it then
// leaves the existing file as it was.
TEST_F(SaveLoadTest, NoAsksForAnotherNameAndCancelLeavesTheFileAlone) {
  ModalAnswerer modal;
  Form1& f = formWith(kThree);
  const QByteArray old = "/guardada.mp3\r\n";
  app->write("guardada.ply", old);
  modal.answerFile(app->file("guardada.ply"));
  modal.answerBox(QMessageBox::No);
  modal.answerFile(app->file("guardada.ply"));
  modal.answerBox(QMessageBox::No);
  modal.answerFile("");
  clickSave(f);
  // Dialog, No, dialog, No, dialog, cancel: three dialogs and two questions from a single click.
  ASSERT_EQ(modal.fileDialogs.size(), 3);
  for (const auto& d : modal.fileDialogs) expectPlaylistDialog(d, /*save=*/true);
  ASSERT_EQ(modal.boxes.size(), 2);
  for (const auto& b : modal.boxes) expectReplaceQuestion(b);
  // Counts dialogs beyond the queued answers, so a further question after the cancel would be
  // noticed.
  EXPECT_EQ(modal.unexpected, 0);
  EXPECT_EQ(app->read("guardada.ply"), old);
  EXPECT_EQ(f.ListName, "");
}

TEST_F(SaveLoadTest, NoThenAFreeNameSavesThereAndKeepsTheOldFile) {
  ModalAnswerer modal;
  Form1& f = formWith(kThree);
  app->write("guardada.ply", "/guardada.mp3\r\n");
  modal.answerFile(app->file("guardada.ply"));
  modal.answerBox(QMessageBox::No);
  modal.answerFile(app->file("nueva.ply"));
  clickSave(f);
  // One question for two dialogs: nueva.ply doesn't exist yet, so the second name is accepted
  // without asking.
  EXPECT_EQ(modal.boxes.size(), 1);
  EXPECT_EQ(modal.fileDialogs.size(), 2);
  EXPECT_EQ(app->read("guardada.ply"), "/guardada.mp3\r\n");
  EXPECT_EQ(app->read("nueva.ply"), crlfLines(kThree));
  EXPECT_EQ(f.ListName, app->file("nueva.ply"));
}

// A write that can't be done is reported, never passed over in silence.
TEST_F(SaveLoadTest, ASaveThatFailsIsReported) {
  ModalAnswerer modal;
  Form1& f = formWith(kThree);
  // A plain file stands where the path needs a folder, so the write fails whatever the user's
  // permissions are. The target itself can't exist, so no replace question comes first and the
  // only box is the error.
  app->write("archivo", "no es una carpeta");
  modal.answerFile(app->file("archivo/lista.ply"));
  modal.answerBox(QMessageBox::Ok);
  clickSave(f);
  ASSERT_EQ(modal.boxes.size(), 1);
  EXPECT_EQ(modal.boxes[0].title, "Error");
  EXPECT_EQ(modal.boxes[0].icon, QMessageBox::Warning);
  EXPECT_TRUE(modal.boxes[0].text.contains(app->file("archivo/lista.ply"))) << modal.boxes[0].text.toStdString();
  EXPECT_EQ(app->read("archivo"), "no es una carpeta");
}

// ---- Loading ----

TEST_F(SaveLoadTest, LoadingTwiceAppendsEveryEntryTwiceAndSelectsTheTop) {
  ModalAnswerer modal;
  Form1& f = makeForm();
  app->write("tres.ply", crlfLines(kThree));
  for (int i = 0; i < 2; ++i) {
    // One answer is queued per pass, since each click opens its own dialog.
    modal.answerFile(app->file("tres.ply"));
    clickLoad(f);
  }
  ASSERT_EQ(modal.fileDialogs.size(), 2);
  for (const auto& d : modal.fileDialogs) expectPlaylistDialog(d, /*save=*/false);
  EXPECT_TRUE(modal.boxes.isEmpty());
  // The second load neither replaces the list nor drops duplicates: three entries become six, in
  // file order, twice over.
  EXPECT_EQ(f.List1->items(), kThree + kThree);
  EXPECT_EQ(f.List1->ListIndex(), 0);
  EXPECT_EQ(f.player().currentFile(), kThree[0]);
  // The title is the file name without folder or extension, in capitals, the accented letter
  // included.
  EXPECT_EQ(f.Label1->text(), "CANCIÓN UNO");
  EXPECT_EQ(f.ListName, app->file("tres.ply"));
  EXPECT_EQ(f.Image14->picturePath(), platform::pixPath("load_off.jpg"));
}

// Into a list that already holds entries, the selection goes to the top of
// the whole list, not to the first entry loaded.
TEST_F(SaveLoadTest, LoadingIntoAFilledListSelectsItsFirstEntry) {
  ModalAnswerer modal;
  Form1& f = formWith({"/ya/estaba.mp3", "/ya/tambien.mp3"});
  // Starts away from the top, so index 0 afterwards can only come from the load. The loaded entry
  // itself lands at index 2.
  f.List1->setListIndex(1);
  app->write("mas.ply", crlfLines({"/nuevo/uno.mp3"}));
  modal.answerFile(app->file("mas.ply"));
  clickLoad(f);
  EXPECT_EQ(f.List1->items(), QStringList({"/ya/estaba.mp3", "/ya/tambien.mp3", "/nuevo/uno.mp3"}));
  EXPECT_EQ(f.List1->ListIndex(), 0);
  EXPECT_EQ(f.player().currentFile(), "/ya/estaba.mp3");
  EXPECT_EQ(f.Label1->text(), "ESTABA");
}

TEST_F(SaveLoadTest, LoadingAnEmptyFileIntoAnEmptyListSelectsNothingAndSaysNothing) {
  ModalAnswerer modal;
  Form1& f = makeForm();
  app->write("vacia.ply", "");
  modal.answerFile(app->file("vacia.ply"));
  clickLoad(f);
  // An empty file is not an error, unlike a missing one, which brings up a message.
  EXPECT_TRUE(modal.boxes.isEmpty());
  EXPECT_EQ(f.List1->ListCount(), 0);
  EXPECT_EQ(f.List1->ListIndex(), -1);
  EXPECT_EQ(f.player().currentFile(), "");
  EXPECT_EQ(f.Label1->text(), "");
}

// A file that is gone by the time it is read: the message, and the list's
// own entries stay, with the selection at the top.
TEST_F(SaveLoadTest, LoadingAMissingFileSaysSoAndKeepsTheList) {
  ModalAnswerer modal;
  Form1& f = formWith(kThree);
  // The last entry is selected first, so the check for index 0 shows that even a failed load moves
  // the selection.
  f.List1->setListIndex(2);
  const QString path = app->file("se va.ply");
  app->write("se va.ply", crlfLines({"/nunca/leida.mp3"}));
  // The dialog only takes a file that exists; it is removed as the dialog
  // hands it over.
  modal.onNext([path](QWidget* w) {
    // The path is captured by value, so the slot doesn't depend on the outer lambda still existing
    // when the signal comes.
    QObject::connect(qobject_cast<QFileDialog*>(w), &QFileDialog::fileSelected, [path] { QFile::remove(path); });
  });
  modal.answerFile(path);
  modal.answerBox(QMessageBox::Ok);
  clickLoad(f);
  ASSERT_EQ(modal.boxes.size(), 1);
  EXPECT_EQ(modal.boxes[0].text, "El archivo no fue hallado!");
  EXPECT_EQ(modal.boxes[0].title, "Error");
  EXPECT_EQ(modal.boxes[0].icon, QMessageBox::Warning);
  EXPECT_EQ(f.List1->items(), kThree);
  EXPECT_EQ(f.List1->ListIndex(), 0);
  EXPECT_EQ(f.player().currentFile(), kThree[0]);
}

TEST_F(SaveLoadTest, CancellingTheLoadChangesNothing) {
  ModalAnswerer modal;
  Form1& f = formWith(kThree);
  f.List1->setListIndex(1);
  // Gives the player a known file to keep; otherwise the last checks would depend on whether
  // setListIndex tells the player.
  f.player().setCurrentFile(kThree[1]);
  modal.answerFile("");
  clickLoad(f);
  EXPECT_TRUE(modal.boxes.isEmpty());
  EXPECT_EQ(f.List1->items(), kThree);
  EXPECT_EQ(f.List1->ListIndex(), 1);
  EXPECT_EQ(f.player().currentFile(), kThree[1]);
  EXPECT_EQ(f.ListName, "");
}

// The first entry whose text is not empty is the one selected.
TEST_F(SaveLoadTest, TheSelectionSkipsEmptyEntries) {
  ModalAnswerer modal;
  Form1& f = makeForm();
  // With the loaded entry at index 3, the list reads empty, empty, tercera, cuarta, so the first
  // entry with text is at index 2.
  f.List1->AddItems({"", "", "/d/tercera.mp3"});
  app->write("una.ply", crlfLines({"/d/cuarta.mp3"}));
  modal.answerFile(app->file("una.ply"));
  clickLoad(f);
  EXPECT_EQ(f.List1->ListIndex(), 2);
  EXPECT_EQ(f.player().currentFile(), "/d/tercera.mp3");
  EXPECT_EQ(f.Label1->text(), "TERCERA");
}

// Neither saving nor loading touches playback: the track goes on.
TEST_F(SaveLoadTest, SavingAndLoadingLeavePlaybackRunning) {
  ModalAnswerer modal;
  Form1& f = formWith(kThree);
  f.List1->setListIndex(1);
  engine->setFileName(kThree[1]);
  engine->play();
  f.player().enterState(rules::PlaybackState::Running);
  // Cleared once playback is set up, so whatever the log holds later was caused by the load or the
  // save.
  engine->log.clear();

  app->write("otra.ply", crlfLines({"/otra/cosa.mp3"}));
  modal.answerFile(app->file("otra.ply"));
  clickLoad(f);
  // This name is new in the folder, so no replace question is due and one queued answer is enough.
  modal.answerFile(app->file("guardada.ply"));
  clickSave(f);

  EXPECT_TRUE(modal.boxes.isEmpty());
  EXPECT_TRUE(engine->log.isEmpty()) << engine->log.join(", ").toStdString();
  EXPECT_TRUE(engine->playing);
  // The engine stays on entry 1 while the player's current file moves to entry 0 below: the
  // selected file and the sounding one may differ after a load.
  EXPECT_EQ(engine->fileName(), kThree[1]);
  EXPECT_TRUE(f.player().flags().Playing);
  EXPECT_FALSE(f.player().flags().Paro);
  EXPECT_EQ(f.List1->ListIndex(), 0);
  EXPECT_EQ(f.player().currentFile(), kThree[0]);
  // The save comes after the load, so the file holds the three original entries followed by the
  // loaded one.
  EXPECT_EQ(app->read("guardada.ply"), crlfLines(kThree + QStringList{"/otra/cosa.mp3"}));
}
