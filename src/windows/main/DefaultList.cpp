// The playlist store: List1 to and from a playlist file.
#include <future>
#include <optional>
#include <system_error>
#include <thread>

#include "platform/AppFolder.h"
#include "platform/Bounded.h"
#include "platform/Messages.h"
#include "platform/TextFile.h"
#include "windows/main/MainWindow.h"

namespace {

QString defaultList() { return platform::appPath(QStringLiteral("/DefaultList/Dlist.ply")); }

const QString kNotFound = QStringLiteral("El archivo no fue hallado!");
const QString kNotRegular =
    QStringLiteral("\"%1\" no es un archivo normal: no se puede leer como lista de reproducción.");
const QString kListFull = QStringLiteral(
    "La lista de reproducción está llena: caben %1 elementos como máximo.\r"
    "No se agregaron los demás elementos del archivo.");
const QString kStartUnreadable = QStringLiteral(
    "No se pudo leer la lista de reproducción guardada:\r\"%1\"\r(%2)\r"
    "La lista empieza vacía. Al salir, ese archivo no se perderá: se conservará junto a la lista nueva.");
const QString kStartCut = QStringLiteral(
    "La lista de reproducción guardada tiene más de %2 elementos:\r\"%1\"\r"
    "Solo se cargaron los primeros %2. Al salir, el archivo completo no se perderá: se conservará junto "
    "a la lista nueva.");
const QString kStartStalled = QStringLiteral(
    "La lista de reproducción guardada no responde: no se pudo leer todavía.\r\"%1\"\r(%2)\r"
    "La lista empieza vacía. Al salir, ese archivo no se perderá: se conservará junto a la lista nueva.");
const QString kStalled = QStringLiteral("No se pudo leer la lista de reproducción\r\"%1\"\r(%2).");
const QString kKept = QStringLiteral(
    "La lista de reproducción guardada no se había cargado entera al empezar. El archivo anterior se "
    "conservó como:\r\"%1\"");
const QString kNotKept = QStringLiteral(
    "No se pudo conservar la lista de reproducción guardada\r\"%1\"\r(%2),\r"
    "así que se dejó como estaba y la lista actual no se guardó.");

// What a read of a list brought, off the window's thread.
struct Read {
  platform::ReadStatus status = platform::ReadStatus::Failed;
  QByteArray bytes;
  QString why;
  controls::ListLines lines;  // the bytes parsed for an empty list
};

// What a save did.
struct Saved {
  QString kept, keepWhy;  // the file kept beside (or why not)
  bool keepFailed = false;
  bool written = false;
  QString why;
};

// The read itself; at start-up it first clears away what a write killed
// half-way at an earlier exit left beside the list.
Read readList(const QString& path, bool startUp) {
  if (startUp) platform::removeStaleTemporaries(path);
  Read r;
  r.status = platform::readFileBytes(path, r.bytes, &r.why);
  // Parsed here too, off the window's thread, which then only takes it over.
  if (r.status == platform::ReadStatus::Ok)
    r.lines = controls::ListModel::parseLines(r.bytes, controls::ListBox::kMaxEntries);
  return r;
}

// The default list's read started early (path and result), for the window's
// start-up to take.
struct Ahead {
  QString path;
  std::shared_future<Read> read;
};
std::optional<Ahead>& listAhead() {
  static std::optional<Ahead> ahead;
  return ahead;
}

}  // namespace

void Form1::readDefaultListAhead() {
  std::packaged_task<Read()> task([path = defaultList()] { return readList(path, true); });
  listAhead() = Ahead{defaultList(), task.get_future().share()};
  try {
    std::thread(std::move(task)).detach();
  } catch (const std::system_error&) {
    listAhead().reset();  // no thread to be had: the start-up reads it itself
  }
}

void Form1::GuardarLista() {
  if (Salida) ListName = defaultList();
  // Off the window's thread and waited for a few seconds at most: a disk that
  // does not answer gets a message, and the previous file stays whole (the
  // write replaces it in one step or not at all, whenever it ends).
  const QString path = ListName;
  const bool keep = Salida && keepDefaultList_;
  const QByteArray text = List1->crlfText();
  const std::optional<Saved> saved = platform::bounded<Saved>([path, keep, text] {
    Saved s;
    // Entries the start-up read never got stay on disk: the file is kept
    // under a name beside it before the list in use takes its place.
    if (keep) {
      s.kept = platform::keepBeside(path, &s.keepWhy);
      if (s.kept.isEmpty() && !s.keepWhy.isEmpty()) {
        s.keepFailed = true;
        return s;
      }
    }
    // A missing DefaultList folder is created rather than losing the list.
    s.written = platform::writeFileAtomic(path, text, &s.why);
    return s;
  });
  if (!saved) {
    platform::errorBox(this, QStringLiteral("No se pudo guardar la lista de reproducción en\r\"%1\".\r%2")
                                 .arg(path, platform::notAnswering()));
    return;
  }
  if (saved->keepFailed) {
    platform::errorBox(this, kNotKept.arg(path, saved->keepWhy));
    return;
  }
  if (!saved->written) {
    platform::errorBox(
        this, QStringLiteral("No se pudo guardar la lista de reproducción en\r\"%1\".\r%2").arg(path, saved->why));
  }
  if (!saved->kept.isEmpty())
    platform::messageBox(this, kKept.arg(saved->kept), QStringLiteral("Atención"), platform::MsgIcon::Information,
                         platform::MsgButtons::Ok);
}

void Form1::CargarLista() {
  if (Entrada) ListName = defaultList();
  const bool startUp = Entrada;
  Entrada = false;
  // Off the window's thread and waited for a few seconds at most; at
  // start-up the read readDefaultListAhead began, if it did.
  const QString path = ListName;
  std::shared_future<Read> early;
  if (startUp && listAhead() && listAhead()->path == path) early = listAhead()->read;
  listAhead().reset();
  std::optional<Read> read =
      platform::bounded<Read>([path, startUp, early] { return early.valid() ? early.get() : readList(path, startUp); });
  if (!read) {
    // A disk that does not answer: the window comes up all the same, says
    // so, and the exit keeps the file as it keeps an unreadable one.
    if (startUp) {
      keepDefaultList_ = true;
      startupNotice_ = kStartStalled.arg(ListName, platform::notAnswering());
    } else {
      platform::errorBox(this, kStalled.arg(ListName, platform::notAnswering()));
    }
    return;
  }
  const platform::ReadStatus status = read->status;
  const QByteArray& bytes = read->bytes;
  const QString& why = read->why;
  if (status != platform::ReadStatus::Ok) {
    // At start-up a missing file (or something that is no file, such as a
    // FIFO) is silent, the first run has none; one that is there but can't
    // be read is said once the window shows, and kept at the exit.
    if (startUp) {
      if (status == platform::ReadStatus::Failed) {
        keepDefaultList_ = true;
        startupNotice_ = kStartUnreadable.arg(ListName, why);
      }
    } else {
      platform::errorBox(this, status == platform::ReadStatus::NotRegular ? kNotRegular.arg(ListName) : kNotFound);
    }
    return;
  }
  bool full = false;
  List1->AddLines(bytes, std::move(read->lines), &full);
  if (!full) return;
  if (startUp) {
    keepDefaultList_ = true;
    startupNotice_ = kStartCut.arg(ListName, QString::number(controls::ListBox::kMaxEntries));
  } else {
    platform::errorBox(this, kListFull.arg(controls::ListBox::kMaxEntries));
  }
}
