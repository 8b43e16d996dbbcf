/*
 * Builds a disposable application folder and runs the main form on it. SetUp makes the folder, a
 * test may add files to it, and makeForm or formWith then creates the form, which reads the folder
 * as it stands. TearDown goes the other way, form first and folder after.
 */
#include "support/TestApp.h"

#include <QFile>
#include <QFileInfo>
#include <QTest>

#include "platform/AppFolder.h"
#include "windows/RunState.h"
#include "windows/main/MainWindow.h"

TempAppFolder::TempAppFolder() {
  QDir().mkpath(dir_.path() + "/DefaultList");
  QDir().mkpath(dir_.path() + "/Pix");
  const QDir pix(QStringLiteral(VV_SOURCE_DIR) + "/Pix");
  for (const QString& f : pix.entryList(QDir::Files)) QFile::copy(pix.filePath(f), dir_.path() + "/Pix/" + f);
  platform::setAppFolder(dir_.path());
}

// The body runs before dir_ is destroyed, so the application folder setting is cleared while the
// directory still exists.
TempAppFolder::~TempAppFolder() { platform::setAppFolder({}); }

void TempAppFolder::write(const QString& rel, const QByteArray& bytes) const {
  const QString p = file(rel);
  QDir().mkpath(QFileInfo(p).absolutePath());
  QFile f(p);
  if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate)) ADD_FAILURE() << "cannot write " << p.toStdString();
  f.write(bytes);
}

QByteArray TempAppFolder::read(const QString& rel) const {
  QFile f(file(rel));
  // A file that can't be opened reads as empty bytes, just like an empty file.
  if (!f.open(QIODevice::ReadOnly)) return {};
  return f.readAll();
}

void TempAppFolder::writeDefaultList(const QStringList& lines) const {
  write(QStringLiteral("DefaultList/Dlist.ply"), crlfLines(lines));
}

QByteArray crlfLines(const QStringList& lines) {
  QByteArray b;
  // {"a", "b"} becomes "a\r\nb\r\n"; an empty list gives no bytes.
  for (const QString& l : lines) b += l.toUtf8() + "\r\n";
  return b;
}

void FormTest::SetUp() {
  windows::resetRunState();
  app = std::make_unique<TempAppFolder>();
}

void FormTest::TearDown() {
  form.reset();
  app.reset();
  windows::resetRunState();
}

Form1& FormTest::makeForm(Shown how, std::unique_ptr<engine::MediaEngine> realEngine) {
  if (realEngine) {
    engine = nullptr;
    form = std::make_unique<Form1>(std::move(realEngine));
  } else {
    auto e = std::make_unique<FakeEngine>();
    // The raw pointer is taken before the move, since the form owns the engine afterwards.
    engine = e.get();
    engine->openAnything = true;
    form = std::make_unique<Form1>(std::move(e));
  }
  form->endProgram = [this] { ++programEnds; };
  if (how == Shown::No) return *form;
  form->show();
  if (how == Shown::Exposed) {
    // EXPECT rather than ASSERT: a failed wait marks the test but the form is still returned.
    EXPECT_TRUE(QTest::qWaitForWindowExposed(form.get()));
  }
  if (how == Shown::Active) {
    form->activateWindow();
    EXPECT_TRUE(QTest::qWaitForWindowActive(form.get()));
  }
  return *form;
}

Form1& FormTest::formWith(const QStringList& entries, std::optional<Shown> how,
                          std::unique_ptr<engine::MediaEngine> realEngine) {
  app->writeDefaultList(entries);
  return makeForm(how.value_or(shown), std::move(realEngine));
}
