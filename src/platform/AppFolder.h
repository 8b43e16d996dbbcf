#pragma once
#include <QString>

namespace platform {

// Path separator of this desktop. Every path the player forms is the
// application folder followed by a literal that begins with it.
inline constexpr char16_t kSeparator = u'/';

// The application folder: the folder of the program file. Tests point it at
// a temporary folder.
QString appFolder();
void setAppFolder(const QString& folder);

// The application folder followed by `literal` ("/Pix/play_on.jpg").
QString appPath(const QString& literal);

// The skin picture `file` of the Pix folder ("play_on.jpg").
QString pixPath(const QString& file);

}  // namespace platform
