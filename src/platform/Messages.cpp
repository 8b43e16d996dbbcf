// Message boxes: the modal box, the failure box, and loading Qt's Spanish
// translations.
#include "platform/Messages.h"

#include <QApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QMessageBox>
#include <QTranslator>

#include "platform/FileNames.h"

namespace platform {

MsgAnswer messageBox(QWidget* parent, const QString& text, const QString& title, MsgIcon icon, MsgButtons buttons,
                     const QString& detail) {
  QMessageBox box(parent);
  box.setWindowTitle(title);
  // The texts break lines with a carriage return, as the desktops they were
  // written for do; Qt breaks lines only at a line feed. The text as given
  // stays readable on the box for whoever inspects it. A path in the text may
  // hold bytes that are no characters: shown as U+FFFD.
  QString shown = readableName(text);
  shown.replace(QStringLiteral("\r\n"), QStringLiteral("\n")).replace(QLatin1Char('\r'), QLatin1Char('\n'));
  box.setText(shown);
  box.setProperty("vvText", text);
  box.setTextFormat(Qt::PlainText);
  if (!detail.isEmpty()) box.setDetailedText(readableName(detail));
  switch (icon) {
    case MsgIcon::None: box.setIcon(QMessageBox::NoIcon); break;
    case MsgIcon::Warning: box.setIcon(QMessageBox::Warning); break;
    case MsgIcon::Question: box.setIcon(QMessageBox::Question); break;
    case MsgIcon::Information: box.setIcon(QMessageBox::Information); break;
  }
  switch (buttons) {
    case MsgButtons::Ok:
      box.setStandardButtons(QMessageBox::Ok);
      box.setDefaultButton(QMessageBox::Ok);
      break;
    case MsgButtons::OkCancel:
      box.setStandardButtons(QMessageBox::Ok | QMessageBox::Cancel);
      box.setDefaultButton(QMessageBox::Ok);
      box.setEscapeButton(QMessageBox::Cancel);
      break;
    case MsgButtons::YesNo:
      box.setStandardButtons(QMessageBox::Yes | QMessageBox::No);
      box.setDefaultButton(QMessageBox::Yes);
      box.setEscapeButton(QMessageBox::No);
      break;
  }
  box.setWindowModality(Qt::ApplicationModal);
  const int r = box.exec();
  switch (r) {
    case QMessageBox::Ok: return MsgAnswer::Ok;
    case QMessageBox::Yes: return MsgAnswer::Yes;
    case QMessageBox::No: return MsgAnswer::No;
    default: return buttons == MsgButtons::YesNo ? MsgAnswer::No : MsgAnswer::Cancel;
  }
}

void errorBox(QWidget* parent, const QString& text, const QString& detail) {
  messageBox(parent, text, QStringLiteral("Error"), MsgIcon::Warning, MsgButtons::Ok, detail);
}

namespace {
// Qt 6 asks for the file dialog's type names ("Folder", "Drive", "File") in
// the context QAbstractFileIconProvider, while the Spanish catalogue still
// holds them under QFileDialog, where Qt 5 asked for them: without this the
// type column reads "Folder". Looks a context the catalogue lacks up under
// the one it has.
class MovedContexts : public QTranslator {
 public:
  MovedContexts(const QTranslator* catalogue, QObject* parent) : QTranslator(parent), catalogue_(catalogue) {}
  QString translate(const char* context, const char* source, const char* disambiguation, int n) const override {
    if (qstrcmp(context, "QAbstractFileIconProvider") == 0) {
      QString t = catalogue_->translate("QAbstractFileIconProvider", source, disambiguation, n);
      if (t.isEmpty()) t = catalogue_->translate("QFileDialog", source, disambiguation, n);
      if (t.isEmpty()) t = catalogue_->translate("QFileDialog", source, nullptr, n);
      return t;
    }
    return {};
  }
  bool isEmpty() const override { return false; }

 private:
  const QTranslator* catalogue_;
};
}  // namespace

void installSpanishTranslations(QApplication& app) {
  QLocale::setDefault(QLocale(QLocale::Spanish));
  const QString dir = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
  auto* qtbase = new QTranslator(&app);
  if (!qtbase->load(QStringLiteral("qtbase_es"), dir)) return;
  app.installTranslator(qtbase);
  app.installTranslator(new MovedContexts(qtbase, &app));
}

}  // namespace platform
