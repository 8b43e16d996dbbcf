// The player from the keyboard and through screen readers: Tab order, Space
// and Enter on the picture buttons, key releases that belong to another
// window, a selection made through the accessibility interface, the title's
// accents, and Qt's own dialogs in Spanish. Real key events go to the widget
// that has the focus, as the window system would send them.
#include <QAbstractProxyModel>
#include <QAccessible>
#include <QAccessibleTableInterface>
#include <QApplication>
#include <QCheckBox>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include <cmath>

#include "platform/AppFolder.h"
#include "platform/FileDialogs.h"
#include "platform/Folders.h"
#include "support/Dialogs.h"
#include "support/TestApp.h"
#include "support/core/Wait.h"
#include "windows/AboutBox.h"
#include "windows/ImportWindow.h"
#include "windows/SearchWindow.h"
#include "windows/controls/ListBox.h"
#include "windows/main/MainWindow.h"

namespace {

const QStringList kThree = {"/m/uno.mp3", "/m/dos.mp3", "/m/tres.mp3"};

QString pix(const char* name) { return platform::pixPath(QString::fromLatin1(name)); }

QString nameOf(QWidget* w) {
  if (!w) return QStringLiteral("(none)");
  if (!w->objectName().isEmpty()) return w->objectName();
  if (auto* b = qobject_cast<QAbstractButton*>(w); b && w->accessibleName().isEmpty()) return b->text();
  return w->accessibleName();
}

// The focus widgets that Tab visits from the current one, `n` presses.
QStringList tabs(int n) {
  QStringList seen;
  for (int i = 0; i < n; ++i) {
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    seen << nameOf(QApplication::focusWidget());
  }
  return seen;
}

void activate(QWidget* w) {
  w->show();
  w->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(w));
}

int plays(const FakeEngine* e) { return int(e->log.count(QStringLiteral("play"))); }

}  // namespace

class KeyboardTest : public FormTest {
 protected:
  Form1& formWith(const QStringList& entries) {
    app->writeDefaultList(entries);
    Form1& f = makeForm();
    activate(&f);
    return f;
  }
};

// Tab reads each window from top to bottom and left to right and comes back
// round; the main window starts with the focus on the list.
TEST_F(KeyboardTest, TabVisitsEveryControlInReadingOrder) {
  Form1& f = formWith(kThree);
  EXPECT_EQ(QApplication::focusWidget(), static_cast<QWidget*>(f.List1));
  EXPECT_EQ(tabs(17),
            (QStringList{"Guardar lista", "Cargar lista", "Slider2", "Slider1", "Slider3", "Command2", "Salir",
                         "Reproducir", "Pausa", "Agregar a la lista", "Reproducción al azar", "Reproducción continua",
                         "Repetición", "Detener", "Remover archivo", "Borrar lista de reproducción", "List1"}));

  f.mdirectory_Click();
  activate(f.form2);
  f.form2->Drive1->setFocus(Qt::TabFocusReason);
  EXPECT_EQ(tabs(5), (QStringList{"Carpetas", "Aceptar", "Cancelar", "INCLUIR SUBDIRECTORIOS", "Unidad"}));
  f.form2->close();

  f.msearch_Click();
  activate(f.form4);
  EXPECT_EQ(QApplication::focusWidget(), static_cast<QWidget*>(f.form4->Text1));
  EXPECT_EQ(tabs(3), (QStringList{"Buscar siguiente", "Cancelar", "Texto a buscar"}));
}

// A focused picture button: the key's press is the left button's press and
// its release the left button's release, for Space, Return and the keypad's
// Enter. A release without its press (the press went to a box that closed)
// does nothing.
TEST_F(KeyboardTest, SpaceAndEnterPressTheFocusedPictureButton) {
  const std::pair<Qt::Key, Qt::KeyboardModifiers> keys[] = {
      {Qt::Key_Space, {}}, {Qt::Key_Return, {}}, {Qt::Key_Enter, Qt::KeypadModifier}};
  for (const auto& [key, mods] : keys) {
    SCOPED_TRACE(QKeySequence(key).toString().toStdString());
    Form1& f = formWith(kThree);
    f.Image7->setFocus(Qt::TabFocusReason);  // clear the list

    QTest::keyRelease(f.Image7, key, mods);
    EXPECT_EQ(f.List1->ListCount(), 3) << "a release alone pressed the button";

    QTest::keyPress(f.Image7, key, mods);
    EXPECT_EQ(f.Image7->picturePath(), pix("clear_on.jpg"));
    EXPECT_EQ(f.List1->ListCount(), 3);
    QTest::keyRelease(f.Image7, key, mods);
    EXPECT_EQ(f.Image7->picturePath(), pix("clear_off.jpg"));
    EXPECT_EQ(f.List1->ListCount(), 0);

    // A switch acts on the press, as under the mouse.
    f.Image9->setFocus(Qt::TabFocusReason);
    ASSERT_TRUE(waitUntil([&] { return f.SecondImage() != 0; }));  // Timer3 has seen the switch's picture
    QTest::keyPress(f.Image9, key, mods);
    EXPECT_TRUE(f.player().flags().Replay);
    EXPECT_TRUE(f.Image9->isChecked());
    QTest::keyRelease(f.Image9, key, mods);
    EXPECT_TRUE(f.player().flags().Replay);
    form.reset();
  }
}

namespace {
// WCAG's relative luminance and contrast ratio of two colours.
double luminance(const QColor& c) {
  auto channel = [](double v) { return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
  return 0.2126 * channel(c.redF()) + 0.7152 * channel(c.greenF()) + 0.0722 * channel(c.blueF());
}
double contrast(const QColor& a, const QColor& b) {
  const double la = luminance(a), lb = luminance(b);
  return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}
}  // namespace

// The focus mark of a picture button: a solid white ring two pixels wide
// inside the picture's rim, lined with black: every pixel of the ring, and
// the lining beside it, stands at least 3:1 from what is next to it, on the
// dark buttons and on a switch's bright "on" face alike. Without the focus
// the picture is as it was.
TEST_F(KeyboardTest, TheFocusedPictureButtonShowsASolidRingThatStandsOut) {
  Form1& f = formWith(kThree);
  constexpr int k = controls::ImageButton::kFocusInset;
  for (controls::ImageButton* b : {f.Image2, f.Image7, f.Image6 /* on */, f.Image9 /* off */}) {
    SCOPED_TRACE(b->accessibleName().toStdString());
    const QImage plain = b->grab().toImage();
    b->setFocus(Qt::TabFocusReason);
    const QImage focused = b->grab().toImage();
    double worstRing = 99, worstSkin = 99;
    int ringPixels = 0;
    for (int x = k + 2; x < focused.width() - k - 2; ++x)
      for (const auto& [ring, lining, skin] :
           {std::tuple{k, k - 1, k - 1}, std::tuple{k + 1, k + 2, k + 2},
            std::tuple{focused.height() - 1 - k, focused.height() - k, focused.height() - k},
            std::tuple{focused.height() - 2 - k, focused.height() - 3 - k, focused.height() - 3 - k}}) {
        const QColor c = focused.pixelColor(x, ring);
        ringPixels += c == Qt::white;
        worstRing = std::min(worstRing, contrast(c, focused.pixelColor(x, lining)));
        // The mark as a whole against the skin it lies on: its white or its
        // black, whichever stands out more from the unfocused picture there.
        const QColor under = plain.pixelColor(x, skin);
        worstSkin = std::min(worstSkin, std::max(contrast(Qt::white, under), contrast(Qt::black, under)));
      }
    EXPECT_EQ(ringPixels, 4 * (focused.width() - 2 * k - 4)) << "the ring is solid and two pixels wide";
    EXPECT_GE(worstRing, 3.0);
    EXPECT_GE(worstSkin, 3.0);
    f.List1->setFocus();
    EXPECT_EQ(b->grab().toImage(), plain);
  }
}

// The sliders and the list show the focus with a white frame two pixels wide
// on the black window: 21:1.
TEST_F(KeyboardTest, SlidersAndTheListShowTheFocusWithASolidFrame) {
  Form1& f = formWith(kThree);
  for (QWidget* w : std::initializer_list<QWidget*>{f.Slider1, f.Slider2, f.Slider3, f.List1}) {
    SCOPED_TRACE(w->objectName().toStdString());
    w->setFocus(Qt::TabFocusReason);
    const QImage focused = f.grab(w->geometry().translated(w->parentWidget()->mapTo(&f, QPoint()))).toImage();
    const int mid = focused.height() / 2;
    for (const QPoint& p : {QPoint(0, mid), QPoint(1, mid), QPoint(focused.width() - 1, mid),
                            QPoint(focused.width() / 3, 0), QPoint(focused.width() / 3, 1)})
      EXPECT_EQ(focused.pixelColor(p), QColor(Qt::white)) << p.x() << "," << p.y();
    const QColor around = f.grab(QRect(w->mapTo(&f, QPoint(-2, mid)), QSize(1, 1))).toImage().pixelColor(0, 0);
    EXPECT_GE(contrast(Qt::white, around), 3.0);
    f.Image2->setFocus(Qt::TabFocusReason);
    const QImage plain = f.grab(w->geometry().translated(w->parentWidget()->mapTo(&f, QPoint()))).toImage();
    EXPECT_NE(plain.pixelColor(0, mid), QColor(Qt::white));
  }
}

// The sliders read in words: their value text (and description, which Qt's
// AT-SPI bridge carries) and a value in the words' units; the balance by its
// own name, with no label relation to the side label or the frame.
TEST_F(KeyboardTest, SlidersReadTheirValuesInWords) {
  Form1& f = formWith(kThree);
  auto read = [](QWidget* w) {
    QAccessibleInterface* a = QAccessible::queryAccessibleInterface(w);
    return std::tuple(a->text(QAccessible::Value), a->text(QAccessible::Description),
                      a->valueInterface()->currentValue().toDouble());
  };
  f.Slider2->setValue(2500);
  EXPECT_EQ(read(f.Slider2), std::tuple(QString("100 %"), QString("100 %"), 100.0));
  f.Slider2->setValue(500);
  EXPECT_EQ(read(f.Slider2), std::tuple(QString("20 %"), QString("20 %"), 20.0));
  f.Slider1->setMaximum(225);
  f.Slider1->setValue(83);
  EXPECT_EQ(read(f.Slider1), std::tuple(QString("1:23 de 3:45"), QString("1:23 de 3:45"), 83.0));
  for (const auto& [v, words, number] :
       {std::tuple{0, "centro", 0.0}, std::tuple{20, "centro", 0.0}, std::tuple{-1000, "izquierda 20 %", -20.0},
        std::tuple{1000, "derecha 20 %", 20.0}}) {
    f.Slider3->setValue(v);
    EXPECT_EQ(read(f.Slider3), std::tuple(QString(words), QString(words), number)) << v;
  }
  QAccessibleInterface* balance = QAccessible::queryAccessibleInterface(f.Slider3);
  EXPECT_EQ(balance->text(QAccessible::Name), "Balance");
  EXPECT_TRUE(balance->relations(QAccessible::Label).isEmpty());

  // A reader's setting is the user's: the volume follows it.
  QSignalSpy scrolled(f.Slider2, &controls::Slider::Scroll);
  QAccessible::queryAccessibleInterface(f.Slider2)->valueInterface()->setCurrentValue(60.0);
  EXPECT_EQ(f.Slider2->value(), 1500);
  EXPECT_EQ(scrolled.count(), 1);
}

// One focused object at a time: while a button has the focus the list's
// current entry is not focused, and it still is the list's entry (its index,
// its Enter) when the list has the focus back. The time box is read-only text.
TEST_F(KeyboardTest, OneFocusAtATimeAndAReadOnlyTime) {
  Form1& f = formWith(kThree);
  f.List1->setListIndex(1);
  QAccessibleInterface* list = QAccessible::queryAccessibleInterface(f.List1);
  auto focusedEntries = [&] {
    int n = 0;
    for (int i = 0; i < list->childCount(); ++i) n += list->child(i)->state().focused;
    return n;
  };
  EXPECT_EQ(focusedEntries(), 1);
  f.Image2->setFocus(Qt::TabFocusReason);
  EXPECT_EQ(focusedEntries(), 0);
  EXPECT_EQ(f.List1->ListIndex(), 1);
  f.List1->setListIndex(2);  // the next entry, chosen by the program meanwhile
  EXPECT_EQ(focusedEntries(), 0);
  EXPECT_EQ(f.List1->ListIndex(), 2);
  EXPECT_EQ(f.List1->Text(), kThree[2]);
  f.List1->setFocus(Qt::TabFocusReason);
  EXPECT_EQ(focusedEntries(), 1);
  EXPECT_TRUE(list->child(2)->state().focused);
  QTest::keyClick(f.List1, Qt::Key_Up);
  EXPECT_EQ(f.List1->ListIndex(), 1);

  QAccessibleInterface* time = QAccessible::queryAccessibleInterface(f.TiempO);
  EXPECT_TRUE(time->state().readOnly);
  EXPECT_FALSE(time->state().editable);
  EXPECT_EQ(time->editableTextInterface(), nullptr);
  ASSERT_NE(time->textInterface(), nullptr);
  EXPECT_EQ(time->textInterface()->text(0, -1), "00:00");
  EXPECT_EQ(time->text(QAccessible::Name), "Tiempo transcurrido");
}

// The time box shows a time of any length whole, widening about its centre:
// a 150-minute time is not cut to "50:09".
TEST_F(KeyboardTest, TheTimeBoxShowsLongTimesWhole) {
  Form1& f = formWith(kThree);
  const QRect design = f.TiempO->geometry();
  const int centre = design.center().x();
  for (const char* text : {"00:00", "59:59", "150:09", "1500:09"}) {
    SCOPED_TRACE(text);
    f.TiempO->setText(QString::fromLatin1(text));
    EXPECT_GE(f.TiempO->width(), f.TiempO->fontMetrics().horizontalAdvance(f.TiempO->text()) + 4);
    EXPECT_LE(std::abs(f.TiempO->geometry().center().x() - centre), 1);
    // What shows: the box's picture holds as many yellow columns of text as
    // a box wide enough for the text shows.
    auto inkColumns = [](const QImage& img) {
      int n = 0;
      for (int x = 2; x < img.width() - 2; ++x)
        for (int y = 3; y < img.height() - 3; ++y)
          if (QColor c = img.pixelColor(x, y); c.red() > 160 && c.green() > 160 && c.blue() < 100) {
            ++n;
            break;
          }
      return n;
    };
    QLineEdit wide(f.TiempO->text());
    wide.setFont(f.TiempO->font());
    wide.setStyleSheet(QStringLiteral("color: #ffff00; background: #000000; border: 1px solid #808000; padding: 0;"));
    wide.setAlignment(Qt::AlignCenter);
    wide.resize(300, f.TiempO->height());
    EXPECT_EQ(inkColumns(f.TiempO->grab().toImage()), inkColumns(wide.grab().toImage()));
  }
  f.TiempO->setText(QStringLiteral("00:00"));
  EXPECT_EQ(f.TiempO->geometry(), design) << "the design's box for the design's times";
}

// Clicking a picture button leaves the focus where it was, so the list's
// Enter still plays.
TEST_F(KeyboardTest, AClickLeavesTheFocusOnTheList) {
  Form1& f = formWith(kThree);
  f.List1->setFocus();
  ASSERT_TRUE(waitUntil([&] { return f.ThirdImage() != 0; }));  // Timer4 has seen the switch's picture
  QTest::mouseClick(f.Image12, Qt::LeftButton);
  EXPECT_TRUE(f.player().flags().Shuffle);
  EXPECT_EQ(QApplication::focusWidget(), static_cast<QWidget*>(f.List1));
  QTest::keyClick(f.List1, Qt::Key_Return);
  EXPECT_EQ(plays(engine), 1);
}

// Enter that closes a message box or the about box releases its key over the
// main window's list afterwards: that release must neither bring the error
// back nor start a song.
TEST_F(KeyboardTest, EnterThatClosedABoxIsNoEnterOfTheList) {
  Form1& f = formWith(kThree);
  engine->failPlay = true;  // the sound device is busy: playing shows an error
  int boxes = 0;
  QTimer closer;
  QObject::connect(&closer, &QTimer::timeout, [&] {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    if (!box || box->property("vvSeen").toBool()) return;
    box->setProperty("vvSeen", true);
    ++boxes;
    QTest::keyPress(box, Qt::Key_Return);  // the box closes on the press
  });
  closer.start(5);
  f.List1->setFocus();
  QTest::keyClick(f.List1, Qt::Key_Return);
  ASSERT_EQ(boxes, 1);
  activate(&f);  // the window system gives the main window back its focus
  ASSERT_EQ(QApplication::focusWidget(), static_cast<QWidget*>(f.List1));
  QTest::keyRelease(f.List1, Qt::Key_Return);  // the release that closed the box
  (void)nothingHappensFor(50, [&] { return boxes != 1 || plays(engine) != 1; });
  EXPECT_EQ(boxes, 1) << "the error came back";
  EXPECT_EQ(plays(engine), 1);

  engine->failPlay = false;
  f.mabout_Click();
  activate(f.form3);
  QPointer<Form3> about(f.form3);
  QTest::keyPress(QApplication::focusWidget(), Qt::Key_Return);
  ASSERT_TRUE(QTest::qWaitFor([&] { return about.isNull() || !about->isVisible(); }, 1000));
  activate(&f);
  QTest::keyRelease(QApplication::focusWidget(), Qt::Key_Return);
  EXPECT_EQ(plays(engine), 1) << "the about box's Enter started a song";
  EXPECT_FALSE(f.player().flags().Playing);

  // The arrows follow the same rule: a release alone refreshes no title.
  f.List1->setListIndex(2);
  f.Label1->setText(QString());
  QTest::keyRelease(f.List1, Qt::Key_Up);
  EXPECT_EQ(f.Label1->text(), "");
  QTest::keyClick(f.List1, Qt::Key_Up);
  EXPECT_EQ(f.Label1->text(), "DOS");
}

// Through the accessibility interface every picture button is a push button
// whose Press does what a left press and release do; a switch is a check box,
// checked while on, with the same Press.

TEST_F(KeyboardTest, PictureButtonsArePushButtonsAndSwitchesCheckBoxes) {
  Form1& f = formWith(kThree);
  for (controls::ImageButton* b : {f.Image1, f.Image2, f.Image3, f.Image4, f.Image5, f.Image6, f.Image7, f.Image8,
                                   f.Image9, f.Image12, f.Image13, f.Image14}) {
    QAccessibleInterface* a = QAccessible::queryAccessibleInterface(b);
    ASSERT_NE(a, nullptr);
    SCOPED_TRACE(a->text(QAccessible::Name).toStdString());
    const bool isSwitch = b == f.Image6 || b == f.Image9 || b == f.Image12;
    EXPECT_EQ(a->role(), isSwitch ? QAccessible::CheckBox : QAccessible::Button);
    ASSERT_NE(a->actionInterface(), nullptr);
    EXPECT_TRUE(a->actionInterface()->actionNames().contains(QAccessibleActionInterface::pressAction()));
    EXPECT_EQ(a->state().checkable, isSwitch);
    EXPECT_EQ(a->state().checked, b == f.Image6);  // continuous play is on at start
    EXPECT_TRUE(a->state().focusable);
  }

  ASSERT_TRUE(waitUntil([&] { return f.ThirdImage() != 0; }));  // Timer4 has seen the switch's picture
  QAccessibleInterface* shuffle = QAccessible::queryAccessibleInterface(f.Image12);
  shuffle->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
  EXPECT_FALSE(f.player().flags().Shuffle) << "the press must wait until the request is answered";
  (void)waitUntil([&] { return shuffle->state().checked; });
  EXPECT_TRUE(f.player().flags().Shuffle);
  EXPECT_TRUE(shuffle->state().checked);

  // Stop through its action: the press picture, then the release's action.
  engine->setFileName(kThree[0]);
  engine->play();
  f.player().enterState(rules::PlaybackState::Running);
  QAccessible::queryAccessibleInterface(f.Image4)->actionInterface()->doAction(
      QAccessibleActionInterface::pressAction());
  (void)waitUntil([&] { return !engine->isPlaying(); });
  EXPECT_FALSE(f.player().flags().Playing);
  EXPECT_EQ(f.Image4->picturePath(), pix("stop_off.jpg"));
}

// A selection made through the list's accessibility interface is the user's:
// the entry becomes the list's one selected, current entry and its title
// shows, as after a click.
TEST_F(KeyboardTest, AScreenReadersSelectionMakesTheEntryCurrent) {
  Form1& f = formWith(kThree);
  QAccessibleInterface* list = QAccessible::queryAccessibleInterface(f.List1);
  ASSERT_NE(list, nullptr);
  QAccessibleTableInterface* table = list->tableInterface();
  ASSERT_NE(table, nullptr);
  ASSERT_TRUE(table->selectRow(2));
  (void)waitUntil([&] { return f.List1->ListIndex() == 2; });
  EXPECT_EQ(f.List1->ListIndex(), 2);
  EXPECT_EQ(table->selectedRows(), QList<int>{2});
  EXPECT_EQ(f.Label1->text(), "TRES");
  EXPECT_EQ(f.player().currentFile(), kThree[2]);
  // The user can't empty the selection; neither can a screen reader.
  table->unselectRow(2);
  (void)nothingHappensFor(10, [&] { return f.List1->ListIndex() != 2; });
  EXPECT_EQ(f.List1->ListIndex(), 2);
  QTest::keyClick(f.List1, Qt::Key_Return);
  EXPECT_EQ(engine->fileName(), kThree[2]);

  // An entry's own toggle action selects it the same way.
  QAccessibleInterface* second = list->child(1);
  ASSERT_NE(second, nullptr);
  ASSERT_NE(second->actionInterface(), nullptr);
  second->actionInterface()->doAction(QAccessibleActionInterface::toggleAction());
  (void)waitUntil([&] { return f.List1->ListIndex() == 1; });
  EXPECT_EQ(f.List1->ListIndex(), 1);
  EXPECT_EQ(table->selectedRows(), QList<int>{1});
  EXPECT_EQ(f.Label1->text(), "DOS");
}

// The next-track button covers the title label's top rows: an accented
// capital must still look different from the plain one.
TEST_F(KeyboardTest, AccentedCapitalsOfTheTitleShowWhole) {
  Form1& f = formWith(kThree);
  const QRect title = f.Label1->geometry().intersected(f.Command2->geometry().adjusted(0, 0, 0, 20));
  auto shot = [&](const QString& caption) {
    f.Label1->setText(caption);
    return f.grab(title).toImage();
  };
  for (const auto& [plain, accented] : {std::pair{"OOOOOO", "ÓÓÓÓÓÓ"}, {"NNNNNN", "ÑÑÑÑÑÑ"}, {"UUUUUU", "ÚÚÚÚÚÚ"}}) {
    EXPECT_NE(shot(QString::fromUtf8(plain)), shot(QString::fromUtf8(accented))) << accented << " shows as " << plain;
  }
  EXPECT_EQ(f.Label1->geometry(), QRect(152, 302, 357, 38));
}

// Qt's own file dialog names its folders in Spanish, and writes sizes and
// dates the Spanish way whatever the desktop's locale.
TEST(DialogTexts, TheFileDialogsTypeColumnIsSpanish) {
  QTemporaryDir dir;
  ASSERT_TRUE(QDir(dir.path()).mkdir("sub"));
  QFileSystemModel model;
  QSignalSpy loaded(&model, &QFileSystemModel::directoryLoaded);
  const QModelIndex root = model.setRootPath(dir.path());
  ASSERT_TRUE(loaded.wait(5000) || model.rowCount(root) > 0);
  const QModelIndex sub = model.index(dir.path() + "/sub");
  EXPECT_EQ(model.data(sub.siblingAtColumn(2)).toString(), "Carpeta");
}

TEST(DialogTexts, TheFileDialogsDatesAndSizesAreSpanish) {
  QTemporaryDir dir;
  QFile f(dir.filePath("tema.mp3"));
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write(QByteArray(1536, 'x'));
  f.close();
  const QDateTime when(QDate(2025, 3, 5), QTime(14, 7));
  ASSERT_TRUE(f.open(QIODevice::ReadWrite) && f.setFileTime(when, QFileDevice::FileModificationTime));
  f.close();

  ModalAnswerer modal;
  QString size, date;
  modal.onNext([&](QWidget* w) {
    auto* dialog = qobject_cast<QFileDialog*>(w);
    ASSERT_NE(dialog, nullptr);
    QAbstractProxyModel* shown = dialog->proxyModel();
    ASSERT_NE(shown, nullptr);
    auto* files = dialog->findChild<QFileSystemModel*>();
    ASSERT_NE(files, nullptr);
    ASSERT_TRUE(QTest::qWaitFor([&] { return files->index(dir.filePath("tema.mp3")).isValid(); }, 5000));
    const QModelIndex row = shown->mapFromSource(files->index(dir.filePath("tema.mp3")));
    size = shown->data(row.siblingAtColumn(1)).toString();
    date = shown->data(row.siblingAtColumn(3)).toString();
  });
  modal.answerFile("");
  platform::openFileDialog(nullptr, dir.path(), "Archivos de Sonido[*.mp3] [*.wav]|*.mp3;*.wav|");
  EXPECT_EQ(date, "5/3/25 14:07");
  EXPECT_EQ(size, "1,50 KiB");
}
