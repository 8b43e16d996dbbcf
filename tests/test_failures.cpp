// What the window says when a play fails: the program's one message, the
// reason behind its details button, and one box per failure. On the real
// engine over a hand-clocked output, with files the test makes.
#include <QFile>
#include <QTest>
#include <gtest/gtest.h>

#include <functional>
#include <random>

#include "engine/AudioEngine.h"
#include "platform/AppFolder.h"
#include "support/Dialogs.h"
#include "support/TestApp.h"
#include "support/core/ManualOutput.h"
#include "support/core/Tone.h"
#include "support/core/Wait.h"
#include "windows/main/MainWindow.h"

namespace {

const QString kBusy = QStringLiteral(
    "La tarjeta de sonido esta siendo utilizada por otra aplicación!,\r"
    "o la direccion del archivo no es valida!");
const QString kNone =
    QStringLiteral("  No hay un archivo para reproducir!, \ro la direccion del archivo no es valida!");

QByteArray randomBytes(int n) {
  std::mt19937 rnd(22);
  QByteArray b;
  for (int i = 0; i < n; ++i) b.append(char(rnd()));
  return b;
}

// A WAV file whose format chunk names a coding no decoder knows.
QByteArray badHeaderWav() {
  QByteArray w = toneWav(1.0, 440);
  w[20] = char(0xEF);  // the format tag, 1 (PCM) in a good file
  w[21] = char(0xBE);
  return w;
}

}  // namespace

class FailureTest : public FormTest {
 protected:
  FailureTest() { shown = Shown::Yes; }

  // A form on the real engine, over an output the test holds, with the list
  // `entries`.
  Form1& realForm(const QStringList& entries) {
    auto output = std::make_unique<engine::ManualOutput>();
    out = output.get();
    return formWith(entries, {}, std::make_unique<engine::AudioEngine>(std::move(output)));
  }

 public:
  // Writes `bytes` as `rel` under the application folder; its path.
  QString file(const QString& rel, const QByteArray& bytes) {
    app->write(rel, bytes);
    return app->file(rel);
  }

 protected:
  engine::ManualOutput* out = nullptr;
  ModalAnswerer modal;
};

// Each kind of bad file or missing output: the program's message as it
// always was, the reason as the box's detail.
TEST_F(FailureTest, EachFailureSaysTheMessageAndItsReason) {
  struct Case {
    const char* what;
    std::function<QString(FailureTest&)> make;  // the entry to play; "" for none
    bool outputRefuses;
    QString text, detail;
  };
  const Case cases[] = {
      {"a 0-byte MP3", [](FailureTest& t) { return t.file("vacio.mp3", {}); }, false, kBusy, "archivo vacío"},
      {"random bytes named .mp3", [](FailureTest& t) { return t.file("ruido.mp3", randomBytes(64 * 1024)); }, false,
       kBusy, "no se puede decodificar"},
      {"a WAV with a bad header", [](FailureTest& t) { return t.file("mala.wav", badHeaderWav()); }, false, kBusy,
       "no se puede decodificar"},
      {"a deleted file",
       [](FailureTest& t) {
         QString p = t.file("borrado.mp3", toneWav(1.0, 440));
         QFile::remove(p);
         return p;
       },
       false, kBusy, "el archivo no existe"},
      {"a folder", [](FailureTest& t) { return t.file("carpeta.mp3/dentro.wav", {}).section('/', 0, -2); }, false,
       kBusy, "no se puede leer el archivo"},
      {"no sound output", [](FailureTest& t) { return t.file("tono.wav", toneWav(1.0, 440)); }, true, kBusy,
       "no hay salida de sonido"},
      {"nothing to play", [](FailureTest&) { return QString(); }, false, kNone, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Module1::reset();
    const QString path = c.make(*this);
    Form1& f = realForm(path.isEmpty() ? QStringList{} : QStringList{path});
    out->failOpen = c.outputRefuses;
    if (!path.isEmpty()) f.List1->setListIndex(0);
    modal.boxes.clear();
    modal.answerBox(QMessageBox::Ok);
    f.List1_DblClick();
    ASSERT_EQ(modal.boxes.size(), 1);
    EXPECT_EQ(modal.boxes[0].text, c.text);
    EXPECT_EQ(modal.boxes[0].detail, c.detail);
    EXPECT_EQ(modal.boxes[0].title, "Error");
    EXPECT_EQ(modal.boxes[0].icon, QMessageBox::Warning);
    EXPECT_EQ(modal.boxes[0].buttons, QMessageBox::Ok);
    EXPECT_EQ(f.Image2->picturePath(), platform::pixPath(QStringLiteral("play_off.jpg")));
    EXPECT_EQ(modal.unexpected, 0);
    form.reset();
  }
}

// A bad file double-clicked while another track plays: its open closes the
// playing track, and the poll that follows must not take that for a lost
// sound server and show the box a second time. The server that does go
// away says so once.
TEST_F(FailureTest, OneBoxPerFailure) {
  const QString good = file("tono.wav", toneWav(5.0, 440));
  const QString empty = file("vacio.mp3", {});
  Form1& f = realForm({good, empty});
  f.List1->setListIndex(0);
  f.List1_DblClick();
  ASSERT_TRUE(f.player().flags().Playing);
  out->pull(4410);

  modal.answerBox(QMessageBox::Ok);
  f.List1->setListIndex(1);
  f.List1_DblClick();
  EXPECT_TRUE(nothingHappensFor(300, [&] { return modal.boxes.size() > 1; }));
  ASSERT_EQ(modal.boxes.size(), 1);
  EXPECT_EQ(modal.boxes[0].detail, "archivo vacío");
  EXPECT_EQ(modal.unexpected, 0);
  EXPECT_EQ(f.Image2->picturePath(), platform::pixPath(QStringLiteral("play_off.jpg")));

  // The sound really going away: the poll finds it and says so, once, even
  // when asked again.
  f.List1->setListIndex(0);
  f.List1_DblClick();
  ASSERT_TRUE(f.player().flags().Playing);
  modal.boxes.clear();
  modal.answerBox(QMessageBox::Ok);
  f.MediaPlayer1().setFileName({});  // as the engine closes a track whose device failed
  ASSERT_TRUE(waitUntil([&] { return !modal.boxes.isEmpty(); }));
  f.player().soundLost();
  EXPECT_TRUE(nothingHappensFor(100, [&] { return modal.boxes.size() > 1; }));
  ASSERT_EQ(modal.boxes.size(), 1);
  EXPECT_EQ(modal.boxes[0].text, kBusy);
  EXPECT_EQ(modal.boxes[0].detail, "el servidor de sonido se cerró");
  EXPECT_FALSE(f.player().flags().Playing);
  EXPECT_EQ(modal.unexpected, 0);
}
