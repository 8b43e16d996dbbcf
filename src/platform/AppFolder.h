// Where the player's files are: the pictures, the default playlist and the
// last-folder file, in a portable or an installed layout.
#pragma once
#include <QString>

namespace platform {

// Path separator of this desktop. Every path the player forms is a folder
// followed by a literal that begins with it.
inline constexpr char16_t kSeparator = u'/';

// Where the player's files are. There are two layouts, told apart once, at
// the first call, from the program file's own folder:
//
// - Portable: the program has a Pix folder beside it and may write its own
//   folder (the build folder, or a copy unpacked into a folder of the user's).
//   Everything lies beside the program: Pix/, DefaultList/Dlist.ply, dir.vlo.
// - Installed: the program lies in PREFIX/bin and its pictures in
//   PREFIX/share/vevuzuz/Pix (or its own folder is not writable). The
//   pictures are read from there; the default playlist and dir.vlo live in
//   the user's data folder, $XDG_DATA_HOME/vevuzuz (~/.local/share/vevuzuz
//   when the variable is unset or not absolute), created when first written.
struct Layout {
  QString pixFolder;   // holds Pix/
  QString dataFolder;  // holds DefaultList/ and dir.vlo
};
// Decides the layout for a program file in `programFolder`; `xdgDataHome` and
// `home` are the environment's values.
Layout decideLayout(const QString& programFolder, const QString& xdgDataHome, const QString& home);

// The application folder: where the player keeps its own files (the default
// playlist and the last-folder file). Tests point it, and the pictures, at a
// temporary folder.
QString appFolder();
void setAppFolder(const QString& folder);

// The application folder followed by `literal` ("/dir.vlo").
QString appPath(const QString& literal);

// The skin picture `file` of the Pix folder ("play_on.jpg").
QString pixPath(const QString& file);

}  // namespace platform
