// The song search over a full playlist, and loading a full playlist file.
//
//   bench_search --benchmark_filter=Search
#include <QApplication>
#include <QLineEdit>
#include <benchmark/benchmark.h>
#include <memory>

#include "platform/Fonts.h"
#include "support/FakeEngine.h"
#include "support/TestApp.h"
#include "windows/SearchIndex.h"
#include "windows/SearchWindow.h"
#include "windows/controls/ListBox.h"
#include "windows/main/MainWindow.h"

namespace {

constexpr int kFull = controls::ListBox::kMaxEntries;

// Paths as a music folder gives them: a few folders deep, mixed case,
// accented letters, about 70 characters.
QStringList fullList() {
  static const char* const artists[] = {"Los Ángeles Azules",  "Café Tacvba",     "Maná",          "Soda Stereo",
                                        "Héroes del Silencio", "Julieta Venegas", "Aterciopelados"};
  QStringList list;
  list.reserve(kFull);
  for (int i = 0; i < kFull; ++i) {
    list << QStringLiteral("/home/usuario/Música/%1/Álbum %2/%3 - Canción número %4.mp3")
                .arg(QString::fromUtf8(artists[i % 7]))
                .arg(i / 12 % 40)
                .arg(i % 12 + 1, 2, 10, QLatin1Char('0'))
                .arg(i);
  }
  return list;
}

// One main window with a full playlist, shown as the user sees it, kept for
// the whole run.
struct Player {
  std::unique_ptr<TempAppFolder> app = std::make_unique<TempAppFolder>();
  std::unique_ptr<Form1> form;
  Player() {
    auto engine = std::make_unique<FakeEngine>();
    engine->openAnything = true;
    form = std::make_unique<Form1>(std::move(engine));
    form->endProgram = [] {};
    form->show();
  }
  void fill() {
    form->List1->Clear();
    form->List1->AddItems(fullList());
  }
};

// Made after the application object and gone before it.
Player* gPlayer = nullptr;
Player& player() { return *gPlayer; }

// A search that finds nothing: every entry is looked at.
void BM_SearchFindsNothing(benchmark::State& state) {
  Player& p = player();
  p.fill();
  windows::SearchIndex index(p.form->List1);
  const QString text = QString(QStringLiteral("xyzñ+-qwertyuiopas")).left(state.range(0));
  for (auto _ : state) benchmark::DoNotOptimize(index.find(text, 0));
  state.SetLabel(QStringLiteral("%1 chars").arg(text.size()).toStdString());
}
BENCHMARK(BM_SearchFindsNothing)->Arg(1)->Arg(4)->Arg(8)->Arg(18)->Unit(benchmark::kMillisecond);

// The search window's whole search with the only match in the last entry:
// the scan, the selection and the title, and no message.
void BM_SearchMatchInLastEntry(benchmark::State& state) {
  Player& p = player();
  p.fill();
  p.form->List1->setListIndex(kFull / 2);
  auto* w = new Form4(p.form.get());
  w->Text1->setText(QStringLiteral("CANCIÓN NÚMERO %1.").arg(kFull - 1));
  for (auto _ : state) {
    Form4::resetSearch();
    w->BuscarCancion();
  }
  if (p.form->List1->ListIndex() != kFull - 1) state.SkipWithError("the last entry was not found");
  delete w;
  Form4::resetSearch();
}
BENCHMARK(BM_SearchMatchInLastEntry)->Unit(benchmark::kMillisecond);

// For comparison: a case-insensitive pass of QString::contains over the list.
void BM_SearchPlainContainsBaseline(benchmark::State& state) {
  const QStringList list = fullList();
  const QString text = QStringLiteral("xyzñ");
  for (auto _ : state) {
    int found = -1;
    for (int i = 0; i < list.size(); ++i)
      if (list[i].contains(text, Qt::CaseInsensitive)) {
        found = i;
        break;
      }
    benchmark::DoNotOptimize(found);
  }
}
BENCHMARK(BM_SearchPlainContainsBaseline)->Unit(benchmark::kMillisecond);

// Opening the search window over a full list folds every entry once.
void BM_SearchIndexBuild(benchmark::State& state) {
  Player& p = player();
  p.fill();
  for (auto _ : state) {
    windows::SearchIndex index(p.form->List1);
    benchmark::DoNotOptimize(index.count());
  }
}
BENCHMARK(BM_SearchIndexBuild)->Unit(benchmark::kMillisecond);

// The load button's work after its dialog: a 32,767-entry playlist read into
// the empty list, and the first entry selected and titled. With the search
// window open, its folded copy follows the list as it fills.
void BM_LoadFullPlaylist(benchmark::State& state) {
  Player& p = player();
  const QString path = p.app->file(QStringLiteral("llena.ply"));
  p.app->write(QStringLiteral("llena.ply"), crlfLines(fullList()));
  Form4* w = state.range(0) ? new Form4(p.form.get()) : nullptr;
  for (auto _ : state) {
    state.PauseTiming();
    p.form->List1->Clear();
    QCoreApplication::processEvents();
    state.ResumeTiming();
    p.form->ListName = path;
    p.form->CargarLista();
    p.form->SeleccionarPrimera();
  }
  if (p.form->List1->ListCount() != kFull || p.form->List1->ListIndex() != 0)
    state.SkipWithError("the list was not filled");
  state.SetLabel(w ? "search window open" : "search window closed");
  delete w;
}
BENCHMARK(BM_LoadFullPlaylist)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  platform::installFontSubstitutions();
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  gPlayer = new Player;
  benchmark::RunSpecifiedBenchmarks();
  delete gPlayer;
  benchmark::Shutdown();
  return 0;
}
