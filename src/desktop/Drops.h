// Files, folders and playlists dropped on the list (`List1`) from a file manager.
#pragma once

namespace windows {
class Outside;
}  // namespace windows

namespace desktop {

// Files, folders and playlists dropped on the list from a file manager
// (text/uri-list) are added as the command line adds them (Opening.h), at
// the end of the list; nothing starts playing. Other files are left out.
void acceptDrops(windows::Outside& form);

}  // namespace desktop
