// Adding files: the open button's menu, one file through the open dialog,
// and opening the directory import window.
#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QMenu>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

#include "platform/AppFolder.h"
#include "support/Dialogs.h"
#include "support/TestApp.h"
#include "windows/ImportWindow.h"
#include "windows/main/MainWindow.h"

class AddFilesTest : public FormTest {
 protected:
  void SetUp() override {
    FormTest::SetUp();
    Form2::txtdir.clear();
    ASSERT_TRUE(music.isValid());
    for (const char* f : {"uno.mp3", "dos.wav", "Tres.MP3"}) {
      QFile file(music.filePath(QString::fromLatin1(f)));
      ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
  }

  QString song(const char* name) const { return music.filePath(QString::fromLatin1(name)); }
  QString pix(const char* file) const { return app->file(QStringLiteral("Pix/") + QLatin1String(file)); }

  QTemporaryDir music;
};

TEST_F(AddFilesTest, LeftReleaseOnTheOpenButtonPopsUpTheAddMenuBelowIt) {
  Form1& f = formWith({});
  f.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&f));

  // A left press shows the pressed picture; the release restores it and
  // opens the menu at client 75, 88 without waiting for it.
  QTest::mousePress(f.Image1, Qt::LeftButton);
  EXPECT_EQ(f.Image1->picturePath(), pix("abrir_on.jpg"));
  QTest::mouseRelease(f.Image1, Qt::LeftButton);
  EXPECT_EQ(f.Image1->picturePath(), pix("abrir_off.jpg"));
  ASSERT_TRUE(f.madd->isVisible());
  EXPECT_EQ(f.madd->pos(), f.mapToGlobal(QPoint(75, 88)));
  EXPECT_EQ(f.madd->actions(), (QList<QAction*>{f.mfile, f.mdirectory}));
  f.madd->hide();

  // A right release neither restores the picture nor opens the menu.
  f.Image1->setPicture(pix("abrir_on.jpg"));
  f.Image1_MouseUp(2);
  EXPECT_EQ(f.Image1->picturePath(), pix("abrir_on.jpg"));
  EXPECT_FALSE(f.madd->isVisible());
}

// The dialog opens in the remembered folder with one filter entry and an
// empty name; the chosen path is appended as it is.
TEST_F(AddFilesTest, ChosenFileIsAppendedAndAnEmptyListMakesItCurrent) {
  ModalAnswerer modal;
  // Only the first line of the last-folder file counts.
  app->write("dir.vlo", crlfLines({music.path(), "/otra/carpeta"}));
  Form1& f = formWith({});

  modal.answerFile(song("uno.mp3"));
  f.mfile_Click();

  ASSERT_EQ(modal.fileDialogs.size(), 1);
  const ModalAnswerer::FileDialog& d = modal.fileDialogs[0];
  EXPECT_EQ(d.directory, music.path());
  EXPECT_FALSE(d.save);
  EXPECT_EQ(d.fileName, "");
  ASSERT_EQ(d.filters.size(), 1);
  EXPECT_TRUE(d.filters[0].startsWith("Archivos de Sonido[*.mp3] [*.wav]")) << d.filters[0].toStdString();
  EXPECT_EQ(f.CD1.InitDir, music.path());

  EXPECT_EQ(f.List1->items(), QStringList{song("uno.mp3")});
  EXPECT_EQ(f.List1->ListIndex(), 0);
  EXPECT_EQ(f.player().currentFile(), song("uno.mp3"));
  EXPECT_EQ(f.Label1->text(), "UNO");
  // Nothing plays.
  EXPECT_TRUE(engine->log.filter("open:").isEmpty());
  EXPECT_FALSE(f.player().flags().Playing);
  EXPECT_EQ(modal.unexpected, 0);
}

TEST_F(AddFilesTest, AddingToAListWithEntriesAppendsAndLeavesTheSelection) {
  ModalAnswerer modal;
  Form1& f = formWith({"/m/a.mp3", "/m/b.mp3"});
  f.List1->setListIndex(1);
  f.RefrescarNombre();

  modal.answerFile(song("Tres.MP3"));
  f.mfile_Click();
  // The same file again: a second entry with the same path.
  modal.answerFile(song("Tres.MP3"));
  f.mfile_Click();
  // Cancelled, after earlier adds: nothing changes.
  modal.answerFile("");
  f.mfile_Click();

  EXPECT_EQ(f.List1->items(), (QStringList{"/m/a.mp3", "/m/b.mp3", song("Tres.MP3"), song("Tres.MP3")}));
  EXPECT_EQ(f.List1->ListIndex(), 1);
  EXPECT_EQ(f.player().currentFile(), "/m/b.mp3");
  EXPECT_EQ(f.Label1->text(), "B");
  EXPECT_EQ(f.CD1.FileName, "");
  EXPECT_EQ(modal.fileDialogs.size(), 3);
  EXPECT_TRUE(modal.boxes.isEmpty());
}

TEST_F(AddFilesTest, WithoutALastFolderFileTheDialogChoosesItsOwnFolderSilently) {
  ModalAnswerer modal;
  Form1& f = formWith({});
  modal.answerFile("");
  f.mfile_Click();
  ASSERT_EQ(modal.fileDialogs.size(), 1);
  EXPECT_EQ(f.CD1.InitDir, "");
  EXPECT_EQ(f.List1->ListCount(), 0);
  EXPECT_EQ(f.List1->ListIndex(), -1);
  EXPECT_EQ(f.Label1->text(), "");
  EXPECT_TRUE(modal.boxes.isEmpty());
}

TEST_F(AddFilesTest, ShortcutsActWithoutTheMenu) {
  ModalAnswerer modal;
  Form1& f = formWith({});
  f.show();
  f.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&f));

  modal.answerFile(song("uno.mp3"));
  QTest::keyClick(&f, Qt::Key_A, Qt::ControlModifier);
  EXPECT_EQ(modal.fileDialogs.size(), 1);
  EXPECT_EQ(f.List1->items(), QStringList{song("uno.mp3")});

  // The dialog took the activation; give it back to the main window.
  f.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&f));
  QTest::keyClick(&f, Qt::Key_D, Qt::ControlModifier);
  ASSERT_TRUE(f.form2);
  EXPECT_TRUE(f.form2->isVisible());
  EXPECT_FALSE(f.madd->isVisible());
}

// The import window opens above other windows without taking the focus; a
// second command while it is open brings up the same window, and a closed
// window comes back loaded anew.
TEST_F(AddFilesTest, DirectoryCommandShowsOneImportWindowOnTop) {
  ModalAnswerer modal;
  Form1& f = formWith({});
  f.show();
  f.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&f));

  f.mdirectory_Click();
  QPointer<Form2> first = f.form2;
  ASSERT_TRUE(first);
  EXPECT_TRUE(first->isVisible());
  EXPECT_TRUE(first->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
  EXPECT_TRUE(first->testAttribute(Qt::WA_DeleteOnClose));
  EXPECT_EQ(QApplication::activeWindow(), &f);

  first->Check1->setChecked(false);
  f.mdirectory_Click();
  EXPECT_EQ(f.form2, first);
  EXPECT_FALSE(first->Check1->isChecked()) << "the open window is not loaded again";

  first->close();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_FALSE(first);
  EXPECT_FALSE(f.form2);

  f.mdirectory_Click();
  ASSERT_TRUE(f.form2);
  EXPECT_TRUE(f.form2->Check1->isChecked());
  EXPECT_EQ(modal.unexpected, 0);
}
