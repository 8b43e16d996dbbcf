#pragma once
#include <QDir>
#include <QString>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <memory>
#include <optional>
#include <ostream>

#include "support/FakeEngine.h"

class Form1;

// A temporary application folder with the skin pictures (Pix) and an empty
// DefaultList folder, made the application folder for the test.
class TempAppFolder {
 public:
  TempAppFolder();
  ~TempAppFolder();
  QString path() const { return dir_.path(); }
  QString file(const QString& rel) const { return dir_.path() + QLatin1Char('/') + rel; }
  // Writes raw bytes to a file under the folder (parents created).
  void write(const QString& rel, const QByteArray& bytes) const;
  QByteArray read(const QString& rel) const;
  // The default playlist's bytes: each line followed by CR LF.
  void writeDefaultList(const QStringList& lines) const;

 private:
  QTemporaryDir dir_;
};

// Test fixture with a fresh application folder and a Form1 on a FakeEngine.
// The program's end is recorded instead of quitting.
class FormTest : public ::testing::Test {
 protected:
  // How far formWith brings the window up: not shown, shown, exposed on the
  // screen, or the active window.
  enum class Shown { No, Yes, Exposed, Active };

  void SetUp() override;
  void TearDown() override;
  // Creates the main window (runs its Load) on the folder as the test left
  // it, brought up as far as `how`. With `realEngine`, the form plays through
  // it and `engine` stays null.
  Form1& makeForm(Shown how = Shown::No, std::unique_ptr<engine::MediaEngine> realEngine = nullptr);
  // The same on a default playlist holding `entries`, brought up as far as
  // `how` or, without it, as the fixture's `shown` says.
  Form1& formWith(const QStringList& entries = {}, std::optional<Shown> how = {},
                  std::unique_ptr<engine::MediaEngine> realEngine = nullptr);

  Shown shown = Shown::No;  // formWith's default
  std::unique_ptr<TempAppFolder> app;
  FakeEngine* engine = nullptr;  // owned by the form
  std::unique_ptr<Form1> form;
  int programEnds = 0;
};

// Failures show texts as texts, not as arrays of 16-bit units.
inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }

// Bytes of text lines joined with CR LF after each.
QByteArray crlfLines(const QStringList& lines);
