// The source tree's layers: no file includes a header of a higher layer,
// every control name the glossary lists still names something in src/, and
// every source file opens with a comment on what it holds.
#include <QDirIterator>
#include <QFile>
#include <QRegularExpression>
#include <QTextStream>
#include <gtest/gtest.h>

#include <map>

namespace {

const QString kSrc = QStringLiteral(VV_SOURCE_DIR "/src/");

// platform < engine, rules < player < windows < desktop < app. Engine and
// rules are side by side: neither includes the other.
int layerOf(const QString& path) {
  static const std::map<QString, int> layers = {{"platform", 0}, {"engine", 1},  {"rules", 1}, {"player", 2},
                                                {"windows", 3},  {"desktop", 4}, {"app", 5}};
  const auto it = layers.find(path.section(u'/', 0, 0));
  return it == layers.end() ? -1 : it->second;
}

QString readAll(const QString& path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

TEST(Layers, NoFileIncludesAHigherLayer) {
  static const QRegularExpression include(QStringLiteral(R"(^\s*#\s*include\s*"([^"]+)\")"),
                                          QRegularExpression::MultilineOption);
  QStringList faults;
  int files = 0;
  for (QDirIterator it(kSrc, {"*.h", "*.cpp"}, QDir::Files, QDirIterator::Subdirectories); it.hasNext();) {
    const QString file = it.next().mid(kSrc.size());
    const int own = layerOf(file);
    ASSERT_GE(own, 0) << file.toStdString() << " lies in no layer";
    ++files;
    for (auto m = include.globalMatch(readAll(kSrc + file)); m.hasNext();) {
      const QString header = m.next().captured(1);
      const int theirs = layerOf(header);
      const bool sameFolder = header.section(u'/', 0, 0) == file.section(u'/', 0, 0);
      if (theirs > own || (theirs == own && !sameFolder)) faults << file + " includes " + header;
    }
  }
  EXPECT_GT(files, 50);
  EXPECT_TRUE(faults.isEmpty()) << faults.join(u'\n').toStdString();
}

// Every file in src/ says first what it holds: its first non-empty line is a
// "//" comment, above the include guard and the includes.
TEST(Layers, EveryFileOpensWithAComment) {
  QStringList bare;
  int files = 0;
  for (QDirIterator it(kSrc, {"*.h", "*.cpp"}, QDir::Files, QDirIterator::Subdirectories); it.hasNext(); ++files) {
    const QString file = it.next();
    const QString text = readAll(file);
    if (!text.trimmed().startsWith(QLatin1String("//"))) bare << file.mid(kSrc.size());
  }
  EXPECT_GT(files, 50);
  EXPECT_TRUE(bare.isEmpty()) << bare.join(u'\n').toStdString();
}

// The glossary of control names (the README's table, one "| `Name` |" row
// each) names only what the code still has.
TEST(Glossary, EveryNameItListsExistsInTheCode) {
  const QString readme = readAll(QStringLiteral(VV_SOURCE_DIR "/README.md"));
  const qsizetype start = readme.indexOf(QLatin1String("## Control names"));
  ASSERT_GE(start, 0) << "the README has no glossary";
  const QString glossary = readme.mid(start, readme.indexOf(QLatin1String("\n## "), start + 1) - start);
  static const QRegularExpression row(QStringLiteral(R"(^\| `(\w+)` \|)"), QRegularExpression::MultilineOption);
  QString code;
  for (QDirIterator it(kSrc, {"*.h", "*.cpp"}, QDir::Files, QDirIterator::Subdirectories); it.hasNext();)
    code += readAll(it.next());
  QStringList missing;
  int names = 0;
  for (auto m = row.globalMatch(glossary); m.hasNext(); ++names) {
    const QString name = m.next().captured(1);
    if (!QRegularExpression(QStringLiteral("\\b%1\\b").arg(name)).match(code).hasMatch()) missing << name;
  }
  EXPECT_GT(names, 10);
  EXPECT_TRUE(missing.isEmpty()) << missing.join(u' ').toStdString();
}

}  // namespace
