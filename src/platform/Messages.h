// Message boxes: the modal box with the designs' icons and buttons, the failure
// box, and Qt's Spanish translations for standard buttons and dialogs.
#pragma once
#include <QString>

class QApplication;
class QWidget;

namespace platform {

enum class MsgIcon { None, Warning, Question, Information };
enum class MsgButtons { Ok, OkCancel, YesNo };
enum class MsgAnswer { Ok, Cancel, Yes, No };

// A modal message box with the text, title, icon and buttons given, and a
// detail behind the box's details button when `detail` isn't empty; returns
// the button chosen (closing the box counts as Cancel, or No for Yes/No).
MsgAnswer messageBox(QWidget* parent, const QString& text, const QString& title, MsgIcon icon, MsgButtons buttons,
                     const QString& detail = {});

// The failure message of the player: warning icon, OK, title "Error", and
// the reason as its detail when there is one.
void errorBox(QWidget* parent, const QString& text, const QString& detail = {});

// Loads Qt's own Spanish translations, so standard buttons read "Aceptar",
// "Cancelar", "Sí", "No" and the file dialogs speak Spanish.
void installSpanishTranslations(QApplication& app);

}  // namespace platform
