// The open and save file dialogs, taking their filters in the designs' form.
#pragma once
#include <QString>

class QWidget;

namespace platform {

// File dialogs take their filter in the designs' form, "Description|patterns|"
// with patterns separated by ";"; the description is shown as it stands and
// patterns match without regard to letter case. They return one full path,
// or "" when the user cancels.
QString openFileDialog(QWidget* parent, const QString& initialFolder, const QString& filter);
QString saveFileDialog(QWidget* parent, const QString& initialFolder, const QString& filter);

}  // namespace platform
