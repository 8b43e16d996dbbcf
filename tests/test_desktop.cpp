// What the desktop hands the player: the command line, the display check,
// where its files live, and paths added from outside (arguments, drops).
#include <QCoreApplication>
#include <QDir>
#include <QDropEvent>
#include <QLabel>
#include <QMimeData>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>
#include <gtest/gtest.h>
#include <map>
#include <unistd.h>

#include "desktop/CommandLine.h"
#include "desktop/Drops.h"
#include "desktop/Opening.h"
#include "platform/AppFolder.h"
#include "support/Dialogs.h"
#include "support/TestApp.h"
#include "support/core/Wait.h"
#include "windows/controls/ListBox.h"
#include "windows/main/MainWindow.h"

using desktop::CommandLine;
using Action = desktop::CommandLine::Action;

// Parses each row's arguments as if the program had been started in /home/u. Relative paths come
// back absolute and cleaned, so "../d/./e.ply" becomes /home/d/e.ply, and file URLs come back
// decoded, %C3%BA as ú.
TEST(CommandLine, ReadsPathsAndOptions) {
  struct Case {
    QStringList args;
    Action action;
    QStringList paths;
    // Null when the row expects no error. Only a part of the text is compared, usually the
    // offending argument in its « » quotes, so the wording around it can change.
    const char* errorNames = nullptr;  // part of the error's text
  };
  // After "--" nothing is an option any more: "-raro.mp3" and even "--help" become files under
  // /home/u. Without it, -h wins although a path came first.
  const Case cases[] = {
      {{}, Action::Run, {}},
      {{"a.mp3", "/x/b.wav", "../d/./e.ply"}, Action::Run, {"/home/u/a.mp3", "/x/b.wav", "/home/d/e.ply"}},
      {{"file:///tmp/m%C3%BAsica/x.mp3"}, Action::Run, {QStringLiteral("/tmp/música/x.mp3")}},
      {{"--", "-raro.mp3", "--help"}, Action::Run, {"/home/u/-raro.mp3", "/home/u/--help"}},
      {{"--help"}, Action::Help, {}},
      {{"a.mp3", "-h"}, Action::Help, {}},
      {{"--version"}, Action::Version, {}},
      {{"a.mp3", "--volumen=3"}, Action::Error, {}, "«--volumen=3»"},
      {{"-x"}, Action::Error, {}, "«-x»"},
      {{"http://ejemplo/x.mp3"}, Action::Error, {}, "ejemplo"},
      // A file URL names a file of this computer only without a host or
      // with localhost; another host's file is not the local one.
      {{"file://otrohost/x.mp3"}, Action::Error, {}, "«file://otrohost/x.mp3» no es un archivo de este equipo"},
      {{"file://localhost/tmp/x.mp3", "file://LOCALHOST/y.mp3"}, Action::Run, {"/tmp/x.mp3", "/y.mp3"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args.join(' ').toStdString());
    const CommandLine cl = desktop::parseCommandLine(c.args, QStringLiteral("/home/u"));
    EXPECT_EQ(cl.action, c.action);
    // Paths count for a run only; what the parser leaves in them for help, version or an error is
    // left open here.
    if (c.action == Action::Run) {
      EXPECT_EQ(cl.paths, c.paths);
    }
    if (c.errorNames) {
      EXPECT_TRUE(cl.error.contains(QString::fromUtf8(c.errorNames))) << cl.error.toStdString();
    }
  }
  EXPECT_TRUE(desktop::helpText().startsWith(QStringLiteral("Uso: vevuzuz [ARCHIVO | CARPETA | LISTA.ply]...")));
  EXPECT_TRUE(desktop::versionText().startsWith(QStringLiteral("Vinelo's VEvuzuz ")));
}

// The environment is handed to the check as a lookup function, so the rows need not touch the
// variables of the test process itself.
TEST(CommandLine, NoticesAMissingDisplayBeforeQtWould) {
  // A plain file named wayland-0 stands for the default socket. The row with just XDG_RUNTIME_DIR
  // expects the check to be content with finding it there.
  QTemporaryDir runtime;
  QFile socket(runtime.filePath(QStringLiteral("wayland-0")));
  ASSERT_TRUE(socket.open(QIODevice::WriteOnly));
  socket.close();
  using Env = std::map<std::string, QString>;
  struct Case {
    Env env;
    bool missing;
  };
  // QT_QPA_PLATFORM decides which variable matters: with "xcb" a WAYLAND_DISPLAY does not help,
  // with "wayland" a DISPLAY does not, while "wayland;xcb" is satisfied by DISPLAY alone.
  // "offscreen" needs no display.
  const Case cases[] = {
      {{}, true},
      {{{"DISPLAY", ":0"}}, false},
      {{{"WAYLAND_DISPLAY", "wayland-1"}}, false},
      {{{"XDG_RUNTIME_DIR", runtime.path()}}, false},  // the default Wayland socket is there
      {{{"QT_QPA_PLATFORM", "xcb"}, {"WAYLAND_DISPLAY", "wayland-1"}}, true},
      {{{"QT_QPA_PLATFORM", "wayland"}, {"DISPLAY", ":0"}}, true},
      {{{"QT_QPA_PLATFORM", "wayland;xcb"}, {"DISPLAY", ":0"}}, false},
      {{{"QT_QPA_PLATFORM", "offscreen"}}, false},
  };
  for (const Case& c : cases) {
    QString shown;
    for (const auto& [k, v] : c.env) shown += QString::fromStdString(k) + '=' + v + ' ';
    SCOPED_TRACE(shown.toStdString());
    // An unset variable is given as a null QString, the way an environment lookup would report it.
    const QString why = desktop::missingDisplay([&](const char* name) {
      const auto it = c.env.find(name);
      return it == c.env.end() ? QString() : it->second;
    });
    // The answer is the reason why no display can be used; an empty one means the start may go on.
    EXPECT_EQ(!why.isEmpty(), c.missing) << why.toStdString();
  }
}

// Checks the two folders decideLayout chooses, one for the pictures and one for the user's data,
// from the program's folder, the value of XDG_DATA_HOME and the home folder.
TEST(AppFolderLayout, PortableBesideTheProgramInstalledInTheDataFolder) {
  QTemporaryDir root;
  const QString r = root.path();
  // Three places to start from: Pix right beside the program, Pix in ../share/vevuzuz as an
  // installation has it, and a folder with no Pix in reach.
  for (const char* sub : {"portable/Pix", "prefix/bin", "prefix/share/vevuzuz/Pix", "bare"})
    ASSERT_TRUE(QDir().mkpath(r + "/" + sub));
  struct Case {
    QString program, xdg;
    QString pix, data;
  };
  const QString home = r + "/home";
  // For prefix/bin the pictures are in prefix/share/vevuzuz and the data goes to xdg/vevuzuz. An
  // empty or a relative XDG_DATA_HOME is passed over for home/.local/share, and a slash at the end
  // of the program's folder makes no difference.
  const Case cases[] = {
      {r + "/portable", r + "/xdg", r + "/portable", r + "/portable"},
      {r + "/prefix/bin", r + "/xdg", r + "/prefix/share/vevuzuz", r + "/xdg/vevuzuz"},
      {r + "/prefix/bin/", "", r + "/prefix/share/vevuzuz", home + "/.local/share/vevuzuz"},
      {r + "/prefix/bin", "relativa/datos", r + "/prefix/share/vevuzuz", home + "/.local/share/vevuzuz"},
      // Nothing found anywhere: as before, beside the program.
      {r + "/bare", r + "/xdg", r + "/bare", r + "/bare"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE((c.program + " XDG_DATA_HOME=" + c.xdg).toStdString());
    const platform::Layout l = platform::decideLayout(c.program, c.xdg, home);
    EXPECT_EQ(l.pixFolder, c.pix);
    EXPECT_EQ(l.dataFolder, c.data);
  }
  // Root may write whatever the permission bits say, so the read-only folder would prove nothing
  // there.
  if (geteuid() != 0) {
    // Pictures beside a program in a folder the user can't write: the list
    // can't live there.
    QFile::setPermissions(r + "/portable", QFile::ReadOwner | QFile::ExeOwner);
    const platform::Layout l = platform::decideLayout(r + "/portable", r + "/xdg", home);
    // Write permission comes back before the checks, since the temporary folder has to be emptied
    // and removed at the end of the test.
    QFile::setPermissions(r + "/portable", QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    EXPECT_EQ(l.pixFolder, r + "/portable");
    EXPECT_EQ(l.dataFolder, r + "/xdg/vevuzuz");
  }
}

// Paths from outside on a real window with a stand-in engine: songs,
// a folder, a playlist and files that are none of these.
class OpeningTest : public FormTest {
 protected:
  // The base class goes first because app is used right after it. The files hold a mere "x": the
  // tests that play set engine->openAnything, and the others look at names alone.
  void SetUp() override {
    FormTest::SetUp();
    app->write("música/uno.mp3", "x");
    app->write("música/sub/dos.MP3", "x");
    app->write("música/notas.txt", "x");
    app->write("música/sub/tres.wav", "x");  // the folder import takes MP3s only
    app->write("suelta.wav", "x");
    app->write("otra.ply", crlfLines({"/lista/a.mp3", "/lista/b.mp3"}));
    app->write("foto.jpg", "x");
  }
  // The list of one entry after suelta.wav, the folder and otra.ply.
  QStringList expectedAfterAdding() const {
    // A folder's own files come before those of its subfolder, and the extension is matched in
    // either case (dos.MP3). notas.txt and tres.wav are in the same folder and must not show up.
    return {"/ya/estaba.mp3", app->file("suelta.wav"), app->file("música/uno.mp3"), app->file("música/sub/dos.MP3"),
            "/lista/a.mp3",   "/lista/b.mp3"};
  }
};

// Covers both ways in: addPaths, which adds before it returns and plays nothing, and openPaths,
// which adds a moment later and plays the first entry it added.
TEST_F(OpeningTest, EachKindIsAddedAsItsCommandAddsItAndTheFirstAddedPlays) {
  app->writeDefaultList({"/ya/estaba.mp3"});
  Form1& f = makeForm();
  engine->openAnything = true;
  const QStringList in = {app->file("suelta.wav"), app->file("música"), app->file("otra.ply"), app->file("foto.jpg"),
                          app->file("no/existe.mp3")};
  QStringList skipped;
  const int first = desktop::addPaths(f, in, &skipped);
  // The result is an index, not a count: the list had one entry, at 0, so the first new one is at
  // 1 although five were added.
  EXPECT_EQ(first, 1);
  EXPECT_EQ(f.List1->items(), expectedAfterAdding());
  EXPECT_EQ(skipped, (QStringList{app->file("foto.jpg"), app->file("no/existe.mp3")}));
  // The import remembers its folder, as the import window does; nothing plays.
  EXPECT_EQ(app->read("dir.vlo"), crlfLines({app->file("música")}));
  EXPECT_FALSE(f.player().flags().Playing);

  // From outside, the lookups are off the window's thread: the entries come
  // a moment later.
  desktop::openPaths(f, {app->file("foto.jpg"), app->file("suelta.wav")});
  EXPECT_TRUE(waitUntil([&] { return f.player().flags().Playing; }));
  // One entry to begin with, five from addPaths and one from openPaths make 7. suelta.wav was
  // already at index 1; it is appended again, and the copy at index 6 is the one that plays.
  EXPECT_EQ(f.List1->ListCount(), 7);
  EXPECT_EQ(f.List1->ListIndex(), 6);
  EXPECT_EQ(engine->fileName(), app->file("suelta.wav"));
  EXPECT_EQ(f.Label1->text(), QStringLiteral("SUELTA"));

  // Nothing that can be added: nothing starts or stops.
  // (What comes from outside is taken in the order it came: once a later
  // call is done, so is this one.)
  desktop::openPaths(f, {app->file("foto.jpg")});
  bool done = false;
  desktop::addPathsLater(f, {}, [&](int) { done = true; });
  EXPECT_TRUE(waitUntil([&] { return done; }));
  EXPECT_EQ(f.List1->ListCount(), 7);
  EXPECT_EQ(engine->fileName(), app->file("suelta.wav"));
}

// With nothing in the list before, the new entry is selected and its title shown without being
// played. The 0 returned is its index.
TEST_F(OpeningTest, AFileAddedToAnEmptyListBecomesTheCurrentFile) {
  Form1& f = makeForm();
  EXPECT_EQ(desktop::addPaths(f, {app->file("suelta.wav")}), 0);
  EXPECT_EQ(f.List1->ListIndex(), 0);
  EXPECT_EQ(f.Label1->text(), QStringLiteral("SUELTA"));
  EXPECT_FALSE(f.player().flags().Playing);
}

TEST_F(OpeningTest, AFullListSaysHowManyFilesFromOutsideWereLeftOut) {
  struct Case {
    const char* what;
    int room;             // entries the list can still take
    QStringList paths;    // in the test's folder
    const char* message;  // "" for none
    int added;
  };
  const QString full = QStringLiteral("La lista de reproducción está llena: admite hasta 32767 archivos. ");
  // The folder counts for its two MP3 files, so with suelta.wav three are left out of a full list.
  // With room for one, uno.mp3 goes in and dos.MP3 is the one reported, in the singular.
  const Case cases[] = {
      {"a file on a full list", 0, {"suelta.wav"}, "No se agregó 1 archivo.", 0},
      {"a file and a folder on a full list", 0, {"suelta.wav", "música"}, "No se agregaron 3 archivos.", 0},
      {"a folder with room for one", 1, {"música"}, "No se agregó 1 archivo.", 1},
      {"room for all", 3, {"suelta.wav", "música"}, "", 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Every row needs a list file and a window of its own. The framework has already run SetUp
    // once and runs TearDown once more at the end, so this pair keeps the calls balanced.
    TearDown();
    SetUp();
    QStringList lines;
    for (int i = 0; i < controls::ListBox::kMaxEntries - c.room; ++i) lines << QStringLiteral("/l/%1.mp3").arg(i);
    app->writeDefaultList(lines);
    Form1& f = makeForm();
    ASSERT_EQ(f.List1->ListCount(), controls::ListBox::kMaxEntries - c.room);
    // The answer has to be in place before the paths are added, because the message box waits for
    // it. Where no message is expected none is prepared, and a box that appears anyway fails the
    // count below.
    ModalAnswerer modal;
    if (*c.message) modal.answerBox(QMessageBox::Ok);
    bool done = false;
    QStringList paths;
    for (const QString& p : c.paths) paths << app->file(p);
    desktop::addPathsLater(f, paths, [&](int) { done = true; });
    ASSERT_TRUE(waitUntil([&] { return done; }));
    EXPECT_EQ(f.List1->ListCount(), controls::ListBox::kMaxEntries - c.room + c.added);
    ASSERT_EQ(modal.boxes.size(), *c.message ? 1 : 0) << modal.unexpected;
    if (*c.message) {
      EXPECT_EQ(modal.boxes.first().text, full + QString::fromUtf8(c.message));
    }
  }
}

namespace {
// Plays the part of the window system: an enter event first, and the drop only if the enter was
// accepted. sendEvent returns once the event is handled, so the data may live on the stack.
void dragAndDrop(QWidget* target, const QList<QUrl>& urls, bool* enterAccepted) {
  QMimeData data;
  data.setUrls(urls);
  const QPoint at(20, 10);
  // Copy and move are both offered, so it is the target that has to settle on copy.
  QDragEnterEvent enter(at, Qt::CopyAction | Qt::MoveAction, &data, Qt::LeftButton, Qt::NoModifier);
  QCoreApplication::sendEvent(target, &enter);
  *enterAccepted = enter.isAccepted();
  if (!*enterAccepted) return;
  QDropEvent drop(QPointF(at), Qt::CopyAction | Qt::MoveAction, &data, Qt::LeftButton, Qt::NoModifier);
  QCoreApplication::sendEvent(target, &drop);
  EXPECT_TRUE(drop.isAccepted());
  EXPECT_EQ(drop.dropAction(), Qt::CopyAction) << "a drop must never move the user's files";
}
}  // namespace

TEST_F(OpeningTest, FilesAndAFolderDroppedOnTheListAreAppendedWithoutPlaying) {
  app->writeDefaultList({"/ya/estaba.mp3"});
  Form1& f = makeForm();
  engine->openAnything = true;
  desktop::acceptDrops(f);
  // The viewport is the widget under the pointer in a scrolling list, so the events go there and
  // not to the list itself.
  QWidget* target = f.List1->viewport();
  EXPECT_TRUE(target->acceptDrops());

  bool accepted = false;
  dragAndDrop(target, {QUrl::fromLocalFile(app->file("foto.jpg")), QUrl(QStringLiteral("https://ejemplo/x.mp3"))},
              &accepted);
  EXPECT_FALSE(accepted) << "nothing in this drag can go on the list";

  // One usable path is enough for the drag to be taken; foto.jpg is then left out when the files
  // are added.
  dragAndDrop(target,
              {QUrl::fromLocalFile(app->file("foto.jpg")), QUrl::fromLocalFile(app->file("suelta.wav")),
               QUrl::fromLocalFile(app->file("música")), QUrl::fromLocalFile(app->file("otra.ply"))},
              &accepted);
  EXPECT_TRUE(accepted);
  (void)waitUntil([&] { return f.List1->items() == expectedAfterAdding(); });  // added once the drop is over
  // The wait's own result is dropped because this comparison prints both lists if they differ.
  EXPECT_EQ(f.List1->items(), expectedAfterAdding());
  EXPECT_FALSE(f.player().flags().Playing);
  // openAnything would have let the engine open any of them, so an empty name shows that none was
  // tried.
  EXPECT_TRUE(engine->fileName().isEmpty());
}
