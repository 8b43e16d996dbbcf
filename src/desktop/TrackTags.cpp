// Tags of a track: read through the tag reader's module (TagLib), and the
// reader thread the window asks.
#include "desktop/TrackTags.h"

#include <condition_variable>
#include <mutex>
#include <thread>

#include "desktop/TagLibTags.h"
#include "platform/FileNames.h"
#include "platform/Modules.h"

namespace desktop {

#ifdef VV_TAG_MODULE
namespace {

// The tag reader's module, in lib/vevuzuz/tags/ once installed.
platform::Module g_tags{"vevuzuz-tags.so", "tags"};

// The module's entry point `name`; null (no tags to be had) when it can't be
// loaded.
template <typename Entry>
Entry* entry(const char* name) {
  std::string why;
  return reinterpret_cast<Entry*>(platform::moduleSymbol(g_tags, name, why));
}

}  // namespace
#endif

QString coverCacheFolder() {
  QString base = platform::decodeFileName(qgetenv("XDG_CACHE_HOME"));
  if (!base.startsWith(u'/')) base = platform::decodeFileName(qgetenv("HOME")) + QStringLiteral("/.cache");
  return base + QStringLiteral("/vevuzuz");
}

TrackTags readTrackTags(const QString& path, const QString& cacheFolder) {
#ifdef VV_TAG_MODULE
  static auto* const read = entry<TagsOfFile>(kTagsOfFile);
  TrackTags tags;
  if (read) read(&path, &cacheFolder, &tags);
  return tags;
#else
  return readTagsOfFile(path, cacheFolder);
#endif
}

TrackTags readTrackTagsFromBytes(const QByteArray& contents, const QString& folder, const QString& cacheFolder) {
#ifdef VV_TAG_MODULE
  static auto* const read = entry<TagsOfBytes>(kTagsOfBytes);
  TrackTags tags;
  if (read) read(&contents, &folder, &cacheFolder, &tags);
  return tags;
#else
  return readTagsOfBytes(contents, folder, cacheFolder);
#endif
}

void preloadTagReader() {
#ifdef VV_TAG_MODULE
  platform::loadModule(g_tags);
#endif
}

// ---- The reader ----

struct TagReader::Shared {
  std::mutex mutex;
  std::condition_variable wake;
  bool stop = false;
  bool busy = false;  // the worker is reading
  bool waiting = false;
  QString path;  // the waiting request
  quint64 generation = 0;
  TagReader* receiver = nullptr;  // null once the reader is gone
  ReadFunction read;
  std::thread worker;
};

TagReader::TagReader(QObject* parent, ReadFunction read) : QObject(parent), shared_(std::make_shared<Shared>()) {
  shared_->receiver = this;
  shared_->read = read ? std::move(read) : ReadFunction([](const QString& path) { return readTrackTags(path); });
}

TagReader::~TagReader() {
  bool busy = false;
  {
    const std::lock_guard lock(shared_->mutex);
    shared_->stop = true;
    shared_->waiting = false;
    shared_->receiver = nullptr;
    busy = shared_->busy;
  }
  shared_->wake.notify_all();
  if (!shared_->worker.joinable()) return;
  // A worker that is reading may be stuck in a stalled file: it is left to
  // end by itself, holding the shared state, and delivers nothing.
  if (busy)
    shared_->worker.detach();
  else
    shared_->worker.join();
}

void TagReader::request(const QString& path) {
  ++generation_;
  {
    const std::lock_guard lock(shared_->mutex);
    shared_->path = path;
    shared_->generation = generation_;
    shared_->waiting = true;
    if (!shared_->worker.joinable()) {
      std::shared_ptr<Shared> s = shared_;
      shared_->worker = std::thread([s] { work(s); });
    }
  }
  shared_->wake.notify_one();
}

void TagReader::cancel() {
  ++generation_;
  const std::lock_guard lock(shared_->mutex);
  shared_->waiting = false;
}

void TagReader::deliver(quint64 generation, const QString& path, const TrackTags& tags) {
  if (generation == generation_) emit ready(path, tags);
}

void TagReader::work(const std::shared_ptr<Shared>& s) {
  std::unique_lock lock(s->mutex);
  for (;;) {
    s->wake.wait(lock, [&] { return s->stop || s->waiting; });
    if (s->stop) return;
    const QString path = s->path;
    const quint64 generation = s->generation;
    s->waiting = false;
    s->busy = true;
    lock.unlock();
    const TrackTags tags = s->read(path);
    lock.lock();
    s->busy = false;
    if (s->stop) return;
    // A newer request waiting: this result is already stale. Posted under
    // the lock, so the reader can't be destroyed half-way through; a posted
    // call to a reader destroyed later is dropped with it.
    if (s->waiting || !s->receiver) continue;
    TagReader* receiver = s->receiver;
    QMetaObject::invokeMethod(
        receiver, [receiver, generation, path, tags] { receiver->deliver(generation, path, tags); },
        Qt::QueuedConnection);
  }
}

}  // namespace desktop
