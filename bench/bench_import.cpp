// The directory import of a full playlist's worth of MP3 files, four levels
// deep, against `find` listing the same tree in the same run.
//
//   bench_import     Google Benchmark runs, then a summary: medians of the
//                    import and of find, their ratio (target: under 3), and
//                    how often the progress bar repainted during an import.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QPaintEvent>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

#include "platform/Folders.h"
#include "platform/Fonts.h"
#include "support/FakeEngine.h"
#include "support/TestApp.h"
#include "windows/ImportProgress.h"
#include "windows/ImportWindow.h"
#include "windows/main/MainWindow.h"

namespace {

constexpr int kFiles = 32767;  // the playlist's limit
constexpr int kFanOut = 8;     // subfolders per folder and files per leaf folder

// root/Artista a/Disco b/CD c/Parte d/ (8 of each), eight files in each of
// the 4,096 folders of the fourth level, one fewer in the last.
QString treeRoot() {
  static QTemporaryDir dir;
  static const bool made = [] {
    int made = 0;
    for (int a = 0; a < kFanOut; ++a)
      for (int b = 0; b < kFanOut; ++b)
        for (int c = 0; c < kFanOut; ++c)
          for (int d = 0; d < kFanOut; ++d) {
            const QString folder =
                QStringLiteral("%1/Artista %2/Disco %3/CD %4/Parte %5").arg(dir.path()).arg(a).arg(b).arg(c).arg(d);
            QDir().mkpath(folder);
            for (int i = 0; i < kFanOut && made < kFiles; ++i, ++made) {
              QFile f(QStringLiteral("%1/%2 - Canción número %3.mp3")
                          .arg(folder)
                          .arg(i + 1, 2, 10, QLatin1Char('0'))
                          .arg(made));
              if (!f.open(QIODevice::WriteOnly)) std::abort();
            }
          }
    return made == kFiles;
  }();
  if (!made) std::abort();
  return dir.path();
}

double findMs() {
  const QByteArray cmd = "find '" + QFile::encodeName(treeRoot()) + "' -iname '*.mp3' > /dev/null";
  QElapsedTimer t;
  t.start();
  if (std::system(cmd.constData()) != 0) std::abort();
  return t.nsecsElapsed() / 1e6;
}

// Counts paint events of the progress bar.
class PaintCounter : public QObject {
 public:
  int paints = 0;
  bool eventFilter(QObject* o, QEvent* e) override {
    if (e->type() == QEvent::Paint && qobject_cast<RealProgressBar*>(o)) ++paints;
    return false;
  }
};

// One import of the whole tree into an empty list, through the window as the
// user drives it; returns the milliseconds from the OK release to its end.
struct Importer {
  TempAppFolder app;
  Form1 form{std::make_unique<FakeEngine>()};

  Importer() {
    form.show();
    QCoreApplication::processEvents();
  }

  double run() {
    form.List1->Clear();
    form.mdirectory_Click();
    Form2* w = form.form2;
    w->Dir1->setPath(treeRoot());
    w->Check1->setChecked(true);
    QCoreApplication::processEvents();
    QElapsedTimer t;
    t.start();
    w->Image1_MouseUp(1);
    const double ms = t.nsecsElapsed() / 1e6;
    if (form.List1->ListCount() != kFiles) std::abort();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
    return ms;
  }
};

// Made on first use, destroyed before the application object.
std::unique_ptr<Importer> theImporter;
Importer& importer() {
  if (!theImporter) theImporter = std::make_unique<Importer>();
  return *theImporter;
}

void BM_ImportTree(benchmark::State& state) {
  treeRoot();
  for (auto _ : state) state.SetIterationTime(importer().run() / 1e3);
}
BENCHMARK(BM_ImportTree)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(1.0);

void BM_Find(benchmark::State& state) {
  treeRoot();
  for (auto _ : state) state.SetIterationTime(findMs() / 1e3);
}
BENCHMARK(BM_Find)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(1.0);

// The listing alone: the walk's readdir passes without the playlist.
void BM_ListingOnly(benchmark::State& state) {
  const QString root = treeRoot();
  for (auto _ : state) {
    int files = 0;
    std::vector<QString> stack{root};
    while (!stack.empty()) {
      const QString folder = stack.back();
      stack.pop_back();
      const platform::FolderListing l = platform::listFolder(folder, QStringLiteral("*.mp3"));
      files += static_cast<int>(l.files.size());
      for (const QString& n : l.folders) stack.push_back(platform::entryPath(folder, n));
    }
    if (files != kFiles) state.SkipWithError("wrong count");
  }
}
BENCHMARK(BM_ListingOnly)->Unit(benchmark::kMillisecond);

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

void summary() {
  constexpr int kRuns = 15;
  findMs();  // warm the cache
  std::vector<double> imports, finds;
  for (int i = 0; i < kRuns; ++i) {
    finds.push_back(findMs());
    imports.push_back(importer().run());
  }
  PaintCounter counter;
  qApp->installEventFilter(&counter);
  importer().run();
  qApp->removeEventFilter(&counter);
  const double imp = median(imports), fnd = median(finds);
  std::printf("\n%d MP3 files, %d folders four levels deep, warm cache, median of %d runs:\n", kFiles,
              1 + kFanOut + kFanOut * kFanOut + kFanOut * kFanOut * kFanOut + kFanOut * kFanOut * kFanOut * kFanOut,
              kRuns);
  std::printf("  import (OK release to end): %8.1f ms\n", imp);
  std::printf("  find -iname '*.mp3':        %8.1f ms\n", fnd);
  std::printf("  ratio: %.2f (target under 3)%s\n", imp / fnd, imp / fnd < 3 ? "" : "  ** over target **");
  std::printf("  progress bar paints during one import: %d\n", counter.paints);
}

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  platform::installFontSubstitutions();
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  summary();
  theImporter.reset();
  return 0;
}
