// Start-up of the main window, the exit command and the titles.
#include <QLabel>
#include <QLineEdit>
#include <QTest>
#include <gtest/gtest.h>

#include "platform/AppFolder.h"
#include "support/Dialogs.h"
#include "support/TestApp.h"
#include "support/core/Wait.h"
#include "windows/main/MainWindow.h"

// Each test builds the form over an application folder of its own, drives it by calling handlers
// or sending Qt mouse events, then compares widgets, player state and files on disk. Whatever
// start-up must find, such as a default list or a removed picture, has to be put in place before
// makeForm. A test that opens a message box needs a ModalAnswerer with its answer queued
// beforehand. The app folder, the engine and the programEnds count come from the fixture, so a
// test can look behind the form.
class StartupTest : public FormTest {};

TEST_F(StartupTest, WithoutDefaultPlaylistTheListIsEmptyAndNothingIsSaid) {
  // Created before the form, so a box opened while the window is built would be recorded and fail
  // the check below.
  ModalAnswerer modal;
  Form1& f = makeForm();
  EXPECT_EQ(f.List1->ListCount(), 0);
  EXPECT_EQ(f.List1->ListIndex(), -1);
  EXPECT_EQ(f.Label1->text(), "");
  EXPECT_EQ(f.TiempO->text(), "00:00");
  EXPECT_TRUE(modal.boxes.isEmpty());
  // The flag is down once the window is built, so a later CargarLista counts as an ordinary load,
  // not as the start-up read.
  EXPECT_FALSE(f.Entrada);
  EXPECT_EQ(f.ListName, app->file("DefaultList/Dlist.ply"));
}

TEST_F(StartupTest, DefaultPlaylistComesBackWithEntryZeroSelectedAndNothingPlaying) {
  app->writeDefaultList({"/música/Rock/canción uno.mp3", "/a/b.wav", "/a/c.mp3"});
  Form1& f = makeForm();
  ASSERT_EQ(f.List1->ListCount(), 3);
  EXPECT_EQ(f.List1->ListIndex(), 0);
  EXPECT_EQ(f.player().currentFile(), "/música/Rock/canción uno.mp3");
  EXPECT_EQ(f.Label1->text(), "CANCIÓN UNO");
  // Selecting an entry sets the player's current file, but the engine has been given nothing yet.
  EXPECT_EQ(engine->fileName(), "");
  EXPECT_FALSE(engine->playing);
}

// The default list read ahead is for the window built next: a later
// start-up read reads the file as it is then.
TEST_F(StartupTest, TheListReadAheadIsTakenByTheNextStartUpOnly) {
  app->writeDefaultList({"/a/uno.mp3", "/a/dos.mp3"});
  // Has to come before makeForm, which takes the result of this read.
  Form1::readDefaultListAhead();
  Form1& f = makeForm();
  ASSERT_EQ(f.List1->ListCount(), 2);
  EXPECT_EQ(f.player().currentFile(), "/a/uno.mp3");

  // The file changes from two entries to one, so a leftover of the earlier read would show up as a
  // count of 2.
  app->writeDefaultList({"/a/tres.mp3"});
  // CargarLista appends to what the list holds; without this the count would be 3.
  f.List1->Clear();
  // Raising the flag again makes the next call a start-up read, and ListName still points at the
  // default list.
  f.Entrada = true;
  f.CargarLista();
  ASSERT_EQ(f.List1->ListCount(), 1);
  EXPECT_EQ(f.List1->List(0), "/a/tres.mp3");
}

TEST_F(StartupTest, InitialFlagsTimersAndDialogFolder) {
  Form1& f = makeForm();
  EXPECT_FALSE(f.player().flags().Pausa);
  EXPECT_TRUE(f.player().flags().Paro);
  EXPECT_FALSE(f.player().flags().Playing);
  EXPECT_TRUE(f.player().flags().Volumen1);
  EXPECT_TRUE(f.player().flags().Continuar);
  EXPECT_FALSE(f.player().flags().Replay);
  EXPECT_FALSE(f.player().flags().Shuffle);
  EXPECT_FALSE(f.Salida);
  EXPECT_FALSE(f.Timer1.enabled());
  EXPECT_FALSE(f.Timer2.enabled());
  EXPECT_TRUE(f.Timer3.enabled());
  EXPECT_TRUE(f.Timer4.enabled());
  EXPECT_FALSE(f.Timer5.enabled());
  EXPECT_FALSE(f.Timer6.enabled());
  EXPECT_EQ(f.CD2.InitDir, app->path() + "/");
}

TEST_F(StartupTest, EveryButtonShowsItsFirstPicture) {
  Form1& f = makeForm();
  // Image6 is the one button here that starts with its "on" picture, in step with Continuar being
  // true at start-up.
  const std::pair<controls::ImageButton*, const char*> first[] = {
      {f.Image1, "abrir_off.jpg"},    {f.Image2, "play_off.jpg"},  {f.Image3, "pausa_off.jpg"},
      {f.Image4, "stop_off.jpg"},     {f.Image5, "salir_off.jpg"}, {f.Image6, "cont_on.jpg"},
      {f.Image7, "clear_off.jpg"},    {f.Image8, "rem_off.jpg"},   {f.Image9, "loop_off.jpg"},
      {f.Image12, "shuffle_off.jpg"}, {f.Image13, "save_off.jpg"}, {f.Image14, "load_off.jpg"},
  };
  for (const auto& [button, file] : first) {
    EXPECT_EQ(button->picturePath(), app->file(QStringLiteral("Pix/") + file)) << file;
    EXPECT_NE(button->pictureId(), 0u) << file;
  }
  // A tooltip names what a click would do, not the present state: continuous play is on, so it
  // offers to turn it off, while the other two are off and offer to turn on.
  EXPECT_EQ(f.Image6->toolTip(), "Desactivar reproducción continua");
  EXPECT_EQ(f.Image9->toolTip(), "Activar repetición");
  EXPECT_EQ(f.Image12->toolTip(), "Activar reproducción al azar");
}

// TenerNombre: the file name after the last separator, less four characters,
// in capitals; texts that break the rule still get a sensible title.
TEST_F(StartupTest, TitleOfAPath) {
  Form1& f = makeForm();
  // The cut is by length, not by the last dot: "tema.flac" has 9 characters, and dropping four
  // leaves "tema.", dot included. ".mp3" has exactly four, so nothing remains. Capitals may
  // lengthen a title, as ß becomes SS.
  const std::pair<const char*, const char*> cases[] = {
      {"/Música/Rock/canción uno.mp3", "CANCIÓN UNO"},
      {"/Audio/x.y.wav", "X.Y"},
      {"/tema.flac", "TEMA."},
      {"/Audio/Mi canción.wav", "MI CANCIÓN"},
      {"/Audio/.mp3", ""},
      {"sin carpeta.mp3", "SIN CARPETA"},  // no separator: the whole text is the name
      {"/Audio/ab", "AB"},                 // shorter than an extension: shown whole
      {"/Audio/", ""},
      {"/Audio/straße ñu.mp3", "STRASSE ÑU"},
  };
  for (const auto& [path, title] : cases) {
    // Puts in a text no row expects, so rows with an empty title prove that TenerNombre wrote it.
    f.Label1->setText("antes");
    f.player().setCurrentFile(QString::fromUtf8(path));
    f.TenerNombre();
    EXPECT_EQ(f.Label1->text(), QString::fromUtf8(title)) << path;
    EXPECT_EQ(f.Label, QString::fromUtf8(title)) << path;
  }
  // An empty path leaves the title as it was.
  f.player().setCurrentFile(QString());
  // The expected text is the title of the table's last row; a row added after it changes this
  // check too.
  f.TenerNombre();
  EXPECT_EQ(f.Label1->text(), "STRASSE ÑU");
}

TEST_F(StartupTest, RefrescarNombreShowsTheSelectionAndRestartsTheTitleTimer) {
  app->writeDefaultList({"/a/uno.mp3", "/a/dos.mp3"});
  Form1& f = makeForm();
  f.List1->setListIndex(1);
  // Timer5 is off after start-up, so finding it enabled below is the work of this call.
  f.RefrescarNombre();
  EXPECT_EQ(f.Label1->text(), "DOS");
  EXPECT_TRUE(f.Timer5.enabled());

  // While a track plays, the title timer brings the playing track back.
  engine->setFileName("/a/uno.mp3");
  // Entry 1 stays selected while the engine holds uno.mp3, so "UNO" can come from the engine's
  // file but not from the selection.
  f.player().enterState(rules::PlaybackState::Running);
  f.Timer5_Timer();
  EXPECT_EQ(f.Label1->text(), "UNO");
  EXPECT_EQ(f.player().currentFile(), "/a/uno.mp3");
  // Nothing playing: the selected title stays.
  f.RefrescarNombre();
  f.player().enterState(rules::PlaybackState::Stopped);
  // The engine still names uno.mp3 here; the stopped state is what keeps the handler from bringing
  // it back.
  f.Timer5_Timer();
  EXPECT_EQ(f.Label1->text(), "DOS");
}

TEST_F(StartupTest, ExitCancelChangesNothing) {
  app->writeDefaultList({"/a/uno.mp3"});
  Form1& f = makeForm();
  // Makes the list differ from the file, so a write after Cancel would be seen on disk.
  f.List1->AddItem("/a/nuevo.mp3");
  ModalAnswerer modal;
  modal.answerBox(QMessageBox::Cancel);
  f.Image5_MouseUp(1);
  ASSERT_EQ(modal.boxes.size(), 1);
  EXPECT_EQ(modal.boxes[0].text, "En realidad quieres salir?");
  EXPECT_EQ(modal.boxes[0].title, "Salir?");
  EXPECT_EQ(modal.boxes[0].icon, QMessageBox::Question);
  EXPECT_EQ(modal.boxes[0].buttons, QMessageBox::Ok | QMessageBox::Cancel);
  // Qt's own Spanish translations name the buttons.
  EXPECT_TRUE(modal.boxes[0].buttonTexts.contains("&Aceptar") || modal.boxes[0].buttonTexts.contains("Aceptar"))
      << modal.boxes[0].buttonTexts.join(",").toStdString();
  // The & marks a keyboard mnemonic and is not part of the visible word, so both forms are
  // accepted.
  EXPECT_TRUE(modal.boxes[0].buttonTexts.contains("&Cancelar") || modal.boxes[0].buttonTexts.contains("Cancelar"))
      << modal.boxes[0].buttonTexts.join(",").toStdString();
  EXPECT_EQ(programEnds, 0);
  EXPECT_FALSE(f.Salida);
  EXPECT_EQ(app->read("DefaultList/Dlist.ply"), crlfLines({"/a/uno.mp3"}));
}

TEST_F(StartupTest, ExitOkWritesTheListAndEndsTheProgram) {
  app->writeDefaultList({"/a/uno.mp3"});
  Form1& f = makeForm();
  // The entry of three spaces must be written as it stands, since a blank line counts as an entry
  // in the playlist format.
  f.List1->AddItems({"/a/ñandú.mp3", "   "});
  ModalAnswerer modal;
  modal.answerBox(QMessageBox::Ok);
  f.Image5_MouseUp(1);
  // In the tests the end of the program is counted instead of carried out, so the form can still
  // be examined afterwards.
  EXPECT_EQ(programEnds, 1);
  EXPECT_TRUE(f.Salida);
  EXPECT_TRUE(f.ended());
  EXPECT_EQ(app->read("DefaultList/Dlist.ply"), crlfLines({"/a/uno.mp3", "/a/ñandú.mp3", "   "}));
  EXPECT_EQ(f.Image5->picturePath(), app->file("Pix/salir_off.jpg"));
}

TEST_F(StartupTest, ExitRecreatesAMissingDefaultListFolder) {
  Form1& f = makeForm();
  // Removed after the window is built, so the folder can come back only through the write at the
  // exit.
  QDir(app->file("DefaultList")).removeRecursively();
  f.List1->AddItem("/a/uno.mp3");
  ModalAnswerer modal;
  modal.answerBox(QMessageBox::Ok);
  f.Image5_MouseUp(1);
  EXPECT_EQ(app->read("DefaultList/Dlist.ply"), crlfLines({"/a/uno.mp3"}));
  EXPECT_EQ(modal.boxes.size(), 1);  // only the question: the write worked
}

TEST_F(StartupTest, ClosingTheWindowOtherwiseEndsWithoutSaving) {
  app->writeDefaultList({"/a/uno.mp3"});
  Form1& f = makeForm();
  f.List1->AddItem("/a/nuevo.mp3");
  f.show();
  f.close();  // as the window system's close command does
  EXPECT_EQ(programEnds, 1);
  // The added entry is lost: closing asks nothing and writes nothing, unlike the confirmed exit
  // through Image5.
  EXPECT_EQ(app->read("DefaultList/Dlist.ply"), crlfLines({"/a/uno.mp3"}));
}

// Press and release of a picture button, through real mouse events.
TEST_F(StartupTest, LeftPressShowsThePressedPictureAndTheReleaseRestoresIt) {
  Form1& f = makeForm();
  f.show();
  const quint64 before = f.Image4->pictureId();
  QTest::mousePress(f.Image4, Qt::RightButton);
  EXPECT_EQ(f.Image4->pictureId(), before);  // other buttons change nothing
  QTest::mouseRelease(f.Image4, Qt::RightButton);
  QTest::mousePress(f.Image4, Qt::LeftButton);
  EXPECT_EQ(f.Image4->picturePath(), app->file("Pix/stop_on.jpg"));
  // The release comes to the pressed button even far outside it.
  QTest::mouseRelease(f.Image4, Qt::LeftButton, {}, QPoint(-300, 200));
  EXPECT_EQ(f.Image4->picturePath(), app->file("Pix/stop_off.jpg"));
}

TEST_F(StartupTest, AMissingPictureLeavesTheButtonClickableAtItsDesignSize) {
  // Done before makeForm, because the buttons get their first pictures while the form is built.
  QFile::remove(app->file("Pix/salir_off.jpg"));
  Form1& f = makeForm();
  EXPECT_FALSE(f.Image5->hasPicture());
  EXPECT_EQ(f.Image5->size(), QSize(113, 27));
  ModalAnswerer modal;
  modal.answerBox(QMessageBox::Cancel);
  f.show();
  // A real click, not a direct handler call, shows that the button without a picture still has an
  // area that takes the mouse.
  QTest::mouseClick(f.Image5, Qt::LeftButton);
  EXPECT_EQ(modal.boxes.size(), 1);
}

TEST_F(StartupTest, APictureOfAnotherSizeResizesItsButton) {
  Form1& f = makeForm();
  QImage img(40, 10, QImage::Format_RGB32);
  img.fill(Qt::red);
  // The file is replaced after the form is built, so the test depends on the pressed picture not
  // being fixed at start-up.
  ASSERT_TRUE(img.save(app->file("Pix/stop_on.jpg"), "JPG"));
  f.show();
  QTest::mousePress(f.Image4, Qt::LeftButton);
  EXPECT_EQ(f.Image4->size(), QSize(40, 10));
  QTest::mouseRelease(f.Image4, Qt::LeftButton);
}

TEST_F(StartupTest, ControlsHaveAccessibleNames) {
  Form1& f = makeForm();
  // The list's type is spelled out because the controls are of different classes, and a plain
  // braced list could not deduce a common one.
  for (QWidget* w : std::initializer_list<QWidget*>{f.Image1, f.Image2, f.Image3, f.Image4, f.Image5, f.Image6,
                                                    f.Image7, f.Image8, f.Image9, f.Image12, f.Image13, f.Image14,
                                                    f.Slider1, f.Slider2, f.Slider3, f.TiempO, f.List1})
    EXPECT_FALSE(w->accessibleName().isEmpty()) << w->metaObject()->className();
}

// The taskbar's icon and what else the first frame doesn't show wait for it:
// nothing runs before the window is painted, everything once it is, and what
// is asked for later runs on the next turn.
TEST_F(StartupTest, WhatWaitsForTheFirstFrameRunsOnceItIsPainted) {
  Form1& f = makeForm(Shown::No);
  int before = 0;
  f.afterFirstFrame([&] { ++before; });
  // Turns the event loop with the window still unshown; a call that was merely queued would run
  // here.
  QCoreApplication::processEvents();
  EXPECT_EQ(before, 0);
  EXPECT_TRUE(f.windowIcon().isNull());

  f.show();
  ASSERT_TRUE(waitUntil([&] { return before == 1; }));
  EXPECT_FALSE(f.windowIcon().isNull());
  int later = 0;
  f.afterFirstFrame([&] { ++later; });
  // Even with the frame already painted the call is not made inside afterFirstFrame, so callers
  // can rely on it coming later.
  EXPECT_EQ(later, 0);
  ASSERT_TRUE(waitUntil([&] { return later == 1; }));
  f.update();
  // The update asks for another paint, which must not run either call a second time.
  EXPECT_TRUE(nothingHappensFor(300, [&] { return before != 1 || later != 1; }));
}
