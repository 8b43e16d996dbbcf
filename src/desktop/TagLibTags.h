// Reading tags with TagLib: the tag reader's module (vevuzuz-tags.so), which
// readTrackTags() loads on first need.
#pragma once
#include <QByteArray>
#include <QString>

#include "desktop/TrackTags.h"

namespace desktop {

// readTrackTags() and readTrackTagsFromBytes() as TagLib reads them.
TrackTags readTagsOfFile(const QString& path, const QString& cacheFolder);
TrackTags readTagsOfBytes(const QByteArray& contents, const QString& folder, const QString& cacheFolder);

// The module's entry points, by these names: the same, the tags written to `out`.
using TagsOfFile = void(const QString* path, const QString* cacheFolder, TrackTags* out);
using TagsOfBytes = void(const QByteArray* contents, const QString* folder, const QString* cacheFolder, TrackTags* out);
inline constexpr const char* kTagsOfFile = "vv_read_tags_of_file";
inline constexpr const char* kTagsOfBytes = "vv_read_tags_of_bytes";

}  // namespace desktop
