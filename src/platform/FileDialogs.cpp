// The open and save file dialogs: the designs' filters in Qt's form, matched in
// any letter case, and the chosen path with the bytes of its name.
#include "platform/FileDialogs.h"

#include <QDir>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QIdentityProxyModel>
#include <QLocale>
#include <QStringList>

#include <sys/stat.h>

#include "platform/FileNames.h"

namespace platform {
namespace {

// "*.mp3" -> "*.[mM][pP]3": Qt's name filters are case-sensitive here.
QString anyCase(const QString& pattern) {
  QString out;
  for (QChar c : pattern) {
    if (c.isLetter() && c.toLower() != c.toUpper())
      out += QLatin1Char('[') + c.toLower() + c.toUpper() + QLatin1Char(']');
    else
      out += c;
  }
  return out;
}

QString qtFilter(const QString& filter) {
  const QStringList parts = filter.split(QLatin1Char('|'));
  QStringList filters;
  for (int i = 0; i + 1 < parts.size(); i += 2) {
    if (parts[i].isEmpty() && parts[i + 1].isEmpty()) continue;
    QStringList patterns;
    for (const QString& p : parts[i + 1].split(QLatin1Char(';'), Qt::SkipEmptyParts)) patterns << anyCase(p.trimmed());
    filters << parts[i] + QStringLiteral(" (") + patterns.join(QLatin1Char(' ')) + QLatin1Char(')');
  }
  return filters.join(QStringLiteral(";;"));
}

// The dialog's list writes sizes and dates in the desktop's own locale, which
// on an English or C desktop gives "Dec" among Spanish texts: these two
// columns are written in the program's locale (Spanish) instead.
class SpanishColumns : public QIdentityProxyModel {
 public:
  using QIdentityProxyModel::QIdentityProxyModel;
  QVariant data(const QModelIndex& index, int role) const override {
    auto* files = qobject_cast<QFileSystemModel*>(sourceModel());
    if (role != Qt::DisplayRole || !files || !index.isValid()) return QIdentityProxyModel::data(index, role);
    const QModelIndex source = mapToSource(index);
    if (index.column() == 1 && !files->isDir(source)) return QLocale().formattedDataSize(files->size(source));
    if (index.column() == 3) return QLocale().toString(files->lastModified(source), QLocale::ShortFormat);
    return QIdentityProxyModel::data(index, role);
  }
};

bool isRegularFile(const QString& path) {
  struct stat st;
  return stat(encodeFileName(path).constData(), &st) == 0 && S_ISREG(st.st_mode);
}

// Qt's dialog lists a name that is not UTF-8 through a lossy decoding, and
// its open mode then finds no such file. This one finds the file it showed
// and hands back its real name.
class Dialog : public QFileDialog {
 public:
  using QFileDialog::QFileDialog;
  QString chosen() const {
    if (!chosen_.isEmpty()) return chosen_;
    const QStringList files = selectedFiles();
    return files.isEmpty() ? QString() : pathFromDialog(files.first());
  }

 protected:
  void accept() override {
    const QStringList files = selectedFiles();
    if (acceptMode() == AcceptOpen && files.size() == 1 && files[0].contains(QChar::ReplacementCharacter)) {
      const QString real = pathFromDialog(files[0]);
      if (isRegularFile(real)) {
        chosen_ = real;
        done(Accepted);  // past QFileDialog::accept, which would refuse the name
        return;
      }
    }
    QFileDialog::accept();
  }

 private:
  QString chosen_;
};

QString run(QWidget* parent, const QString& initialFolder, const QString& filter, bool save) {
  Dialog dialog(parent);
  dialog.setOption(QFileDialog::DontUseNativeDialog, true);
  dialog.setOption(QFileDialog::HideNameFilterDetails, true);
  dialog.setProxyModel(new SpanishColumns(&dialog));
  dialog.setAcceptMode(save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
  dialog.setFileMode(save ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
  dialog.setNameFilter(qtFilter(filter));
  // The user is asked before an existing file is replaced by the caller.
  dialog.setOption(QFileDialog::DontConfirmOverwrite, true);
  if (!initialFolder.isEmpty() && QDir(initialFolder).exists()) dialog.setDirectory(initialFolder);
  dialog.setWindowModality(Qt::ApplicationModal);
  if (dialog.exec() != QDialog::Accepted) return {};
  return dialog.chosen();
}

}  // namespace

QString openFileDialog(QWidget* parent, const QString& initialFolder, const QString& filter) {
  return run(parent, initialFolder, filter, false);
}

QString saveFileDialog(QWidget* parent, const QString& initialFolder, const QString& filter) {
  return run(parent, initialFolder, filter, true);
}

}  // namespace platform
