// The real program on a virtual X display with its default list on a file
// system that does not answer: the window comes up with its message, and
// Quit ends the program at once although a read of ours is still stuck.
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>
#include <unistd.h>

#include "support/Desktop.h"
#include "support/TestApp.h"
#include "support/core/StallingMount.h"

TEST(StallsE2e, AStalledDefaultListLetsTheWindowUpAndQuitEndsAtOnce) {
  StallingMount mount;
  SKIP_WITHOUT_FUSE(mount);
  XDisplay x;
  ASSERT_TRUE(x.ok()) << "Xvfb did not start";
  SessionBus bus;
  ASSERT_TRUE(bus.ok()) << "dbus-daemon did not start";
  InstalledProgram program;
  program.environment().insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), bus.address());

  const QByteArray old = crlfLines({"/guardada/a.mp3"});
  QDir().mkpath(mount.backing("DefaultList"));
  QFile list(mount.backing("DefaultList/Dlist.ply"));
  ASSERT_TRUE(list.open(QIODevice::WriteOnly) && list.write(old) == old.size());
  list.close();
  QDir(program.file("DefaultList")).removeRecursively();
  ASSERT_EQ(::symlink(QFile::encodeName(mount.path("DefaultList")).constData(),
                      QFile::encodeName(program.file("DefaultList")).constData()),
            0);
  mount.stall("all");
  mount.releaseAfter(30000);  // a program that waits for the mount fails, late

  ASSERT_TRUE(program.start(x));
  const QString window = x.waitForWindow(QStringLiteral("Vinelo's VEvuzuz"), 10000);
  EXPECT_FALSE(window.isEmpty()) << "no window while the list does not answer";
  const QString box = x.waitForWindow(QStringLiteral("Error"), 10000);
  ASSERT_FALSE(box.isEmpty()) << "the list's message did not show";
  x.key(box, QStringLiteral("Return"));

  // The start-up read is still stuck in the file system: Quit ends it all.
  ASSERT_GT(mount.held(), 0);
  ASSERT_FALSE(bus.run(QStringLiteral("dbus-send"),
                       {QStringLiteral("--session"), QStringLiteral("--print-reply"),
                        QStringLiteral("--dest=org.mpris.MediaPlayer2.vevuzuz"),
                        QStringLiteral("/org/mpris/MediaPlayer2"), QStringLiteral("org.mpris.MediaPlayer2.Quit")})
                   .isNull());
  QElapsedTimer t;
  t.start();
  EXPECT_TRUE(program.waitForEnd(3000)) << "the program stayed while the mount stalled";
  EXPECT_LT(t.elapsed(), 1500) << "ended, but late";
  mount.release();
  QFile after(mount.backing("DefaultList/Dlist.ply"));
  ASSERT_TRUE(after.open(QIODevice::ReadOnly));
  EXPECT_EQ(after.readAll(), old) << "Quit does not save: the list stays as it was";
}
