// The help installed beside the programs, held against the programs' own code:
// every help context a window of the suite names has a page of its own in each
// language of its help, every popup context of a control has its popup text,
// and every link of every page leads somewhere: to a page, an anchor or a
// picture that exists, or to an example the example player can play.
//
// The contexts are read from the sources at test time, so a context added to a
// window later without its page makes this test fail.

#include <gtest/gtest.h>

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QRegularExpression>
#include <QSet>
#include <QUrl>
#include <functional>

#include "platform/testing/test_env.h"

namespace vocaris {
namespace {

// ------------------------------------------------------------------ sources

QString ReadText(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return {};
  return QString::fromUtf8(file.readAll());
}

// The source tree this build was configured from.
QString SourceRoot() {
  const QString cache = ReadText(testing::BuildBinFolder() + "/../CMakeCache.txt");
  const QRegularExpressionMatch m = QRegularExpression("^CMAKE_HOME_DIRECTORY:INTERNAL=(.*)$",
                                                       QRegularExpression::MultilineOption)
                                        .match(cache);
  return m.hasMatch() ? m.captured(1).trimmed() : QString();
}

// The programs' sources (not their tests, tools or generated files), by path
// relative to the root.
QMap<QString, QString> ProgramSources(const QString& root) {
  static const QSet<QString> skipped = {"tests", "testing", "bench", "fuzz", "tools", "resources"};
  QMap<QString, QString> sources;
  QDirIterator it(root, {"*.cpp", "*.h"}, QDir::Files, QDirIterator::Subdirectories);
  while (it.hasNext()) {
    const QString path = it.next();
    const QString relative = QDir(root).relativeFilePath(path);
    const QStringList folders = relative.split('/').mid(0, relative.count('/'));
    bool skip = false;
    for (const QString& folder : folders) skip = skip || skipped.contains(folder) || folder.startsWith("build") || folder.startsWith('.');
    if (!skip) sources.insert(relative, ReadText(path));
  }
  return sources;
}

// Which help a context belongs to, and whether it is a page or a popup text.
enum class TBook { Training, Editor };  // help/Vocaris(_eng), help/Plancraft(_eng)
enum class TKind { Page, Popup };
struct TNeed {
  TBook book;
  TKind kind;
  int context;
  bool operator<(const TNeed& o) const {
    return std::tie(book, kind, context) < std::tie(o.book, o.kind, o.context);
  }
};

class TContextScanner {
public:
  explicit TContextScanner(QMap<QString, QString> sources) : sources_(std::move(sources)) {}

  // Every context the windows name, with the sources that name it.
  std::map<TNeed, QStringList> Scan() {
    // How each way of naming a context is written. `open`: the number opens a
    // page whatever it is; `file`: the first capture is the help file.
    struct TSite {
      const char* pattern;
      bool open;
      bool file;
    };
    static const TSite sites[] = {
        {R"(\bOpenHelp\(([^;]*?)(?:,\s*true)?\)\s*;)", true, false},
        {R"(\bOpenHelpTopic\(([^,]+),\s*([^;]+?)\)\s*;)", true, true},
        {R"(\bOpenHelpPage\(([^,]+),\s*([^;]+?)\)\s*(?:\|\||;))", true, true},
        {R"(\bSetHelpContext\(([^)]+)\))", true, false},
        {R"(\bTopics\s*=\s*\{([^}]*)\})", true, false},
        {R"(setProperty\("helpContext",\s*([^)]+)\))", false, false},
        {R"(\bSetContext\([^,]+,\s*([^;]+?)\)\s*;)", false, false},
        {R"(\bShowPopupHelp\(([^;]+?)\)\s*;)", false, false},
        {R"(\bShowHelpPopup\(([^,]+),\s*([^,]+),)", false, true},
        {R"(\bTContextHelp\(this,\s*\[[^\]]*\]\s*\{\s*return\s+([^;]+);)", false, false},
        {R"(\b(?:F1Context|Zones)\s*=\s*\[[^\]]*\]\s*(?:\([^)]*\))?\s*\{\s*return\s+([^;]+);)", false, false},
        {R"(\bhelpContext_\s*=\s*([^;]+);)", false, false},
        {R"(\bHelpContext\s*=\s*([^;]+);)", false, false},
        {R"(\bHelpTopic\s*=\s*([^;]+);)", false, false},
        {R"(\bk\w*Help\w*\[\]\s*=\s*\{([^}]*)\})", false, false},
        {R"(\bWhyTopic\s*=\s*([^;]+);)", true, false},
        {R"(\bWhyTopic\(([^;{}()]+)\)\s*[,{])", true, false},  // a member initialiser
    };
    std::map<TNeed, QStringList> needs;
    for (auto it = sources_.cbegin(); it != sources_.cend(); ++it) {
      const QString& path = it.key();
      const QString& text = it.value();
      for (const TSite& site : sites) {
        auto matches = QRegularExpression(site.pattern).globalMatch(text);
        while (matches.hasNext()) {
          const QRegularExpressionMatch m = matches.next();
          const TBook book = site.file ? (m.captured(1).contains("Plancraft") ? TBook::Editor : TBook::Training)
                                       : DefaultBook(path);
          for (int context : Resolve(site.file ? m.captured(2) : m.captured(1), path, 0)) {
            const TKind kind = site.open || !InPopupRange(context) ? TKind::Page : TKind::Popup;
            QStringList& where = needs[TNeed{book, kind, context}];
            if (!where.contains(path)) where << path;
          }
        }
      }
      // The dialogs whose small contexts are popups hand some of them to
      // helpers that make their controls.
      if (text.contains("TPopupRange::Below2200")) {
        auto literals = QRegularExpression(R"((?<![\w.])(2[01]\d\d)\b)").globalMatch(text);
        while (literals.hasNext()) {
          const int context = literals.next().captured(1).toInt();
          if (context == 2199) continue;  // the bound of the range itself
          QStringList& where = needs[TNeed{DefaultBook(path), TKind::Popup, context}];
          if (!where.contains(path)) where << path;
        }
      }
    }
    return needs;
  }

private:
  static bool InPopupRange(int context) { return (context >= 2000 && context < 2200) || context >= 5000; }

  // The text of a source and of its header (or its source).
  QString PairText(const QString& path) const {
    const QString base = path.left(path.lastIndexOf('.'));
    return sources_.value(base + ".cpp") + sources_.value(base + ".h");
  }

  // The curriculum editor's cycle panels and main window answer from the
  // editor's help; every other window from the training help.
  TBook DefaultBook(const QString& path) const {
    if (!path.startsWith("plancraft/")) return TBook::Training;
    const QString pair = PairText(path);
    if (pair.contains("Plancraft.chm") || pair.contains("kPlancraftHelp") || pair.contains("PlancraftHelpFile()"))
      return TBook::Editor;
    return QFileInfo(path).completeBaseName().endsWith("_panel") ? TBook::Editor : TBook::Training;
  }

  static QString Body(const QString& text, qsizetype open) {
    int depth = 0;
    for (qsizetype i = open; i < text.size(); ++i) {
      if (text[i] == '{') ++depth;
      else if (text[i] == '}' && --depth == 0) return text.mid(open, i - open);
    }
    return text.mid(open);
  }

  // The bodies of the functions called `name` in `text`.
  static QStringList FunctionBodies(const QString& text, const QString& name) {
    QStringList bodies;
    auto m = QRegularExpression(R"(\b)" + name + R"(\s*\([^;{)]*\)\s*(?:const\s*)?(?:override\s*)?\{)").globalMatch(text);
    while (m.hasNext()) bodies << Body(text, m.next().capturedEnd() - 1);
    return bodies;
  }

  // The contexts an expression can give: its numbers, the values given to the
  // help constants it names in its own source, and what the help functions it
  // calls can return.
  QSet<int> Resolve(QString expression, const QString& path, int depth) const {
    QSet<int> contexts;
    if (depth > 3) return contexts;
    expression.remove(QRegularExpression(R"("[^"]*")"));
    auto numbers = QRegularExpression(R"((?<![\w.])(\d+)\b)").globalMatch(expression);
    while (numbers.hasNext())
      if (const int n = numbers.next().captured(1).toInt(); n >= 10) contexts << n;
    const bool plusOne = expression.contains(QRegularExpression(R"(\+\s*1\b)"));
    const QString pair = PairText(path);
    auto names = QRegularExpression(R"((->|\.)?\s*\b([A-Za-z_]\w*)\s*(\()?)").globalMatch(expression);
    while (names.hasNext()) {
      const QRegularExpressionMatch name = names.next();
      const QString ident = name.captured(2);
      if (!ident.contains(QRegularExpression("Help|Topic|Context"))) continue;
      if (!name.captured(3).isEmpty()) {
        // A call: what the function returns, from this source first.
        QList<std::pair<QString, QString>> bodies;
        for (const QString& body : FunctionBodies(pair, ident)) bodies.append({path, body});
        if (bodies.isEmpty())
          for (auto it = sources_.cbegin(); it != sources_.cend(); ++it)
            for (const QString& body : FunctionBodies(it.value(), ident)) bodies.append({it.key(), body});
        for (const auto& [where, body] : bodies) {
          auto returns = QRegularExpression(R"(return\s+([^;]+);)").globalMatch(body);
          while (returns.hasNext()) {
            const QString value = returns.next().captured(1);
            if (!value.contains(QRegularExpression(R"(\+\s*\(\w+\s*-\s*\d+\))")))  // a run, read below
              contexts |= Resolve(value, where, depth + 1);
          }
          auto tables = QRegularExpression(R"(=\s*\{([^}]*)\})").globalMatch(body);
          while (tables.hasNext()) contexts |= Resolve(tables.next().captured(1), where, depth + 1);
          // "if (x >= a && x <= b) return c + (x - a);"
          auto runs = QRegularExpression(
                          R"((\w+)\s*>=\s*(\d+)\s*&&\s*\1\s*<=\s*(\d+)\)\s*return\s+(\d+)\s*\+\s*\(\1\s*-\s*\2\))")
                          .globalMatch(body);
          while (runs.hasNext()) {
            const QRegularExpressionMatch r = runs.next();
            for (int i = 0; i <= r.captured(3).toInt() - r.captured(2).toInt(); ++i) contexts << r.captured(4).toInt() + i;
          }
        }
        continue;
      }
      if (!name.captured(1).isEmpty()) continue;  // another object's member: read where it is set
      // A help constant or member: what every assignment of it in this
      // source can give ("helpContext_ + 1" is one more than each of them).
      auto values = QRegularExpression(R"(\b)" + ident + R"(\s*=\s*([^;=][^;]*)[;,])").globalMatch(pair);
      while (values.hasNext()) {
        const QString value = values.next().captured(1);
        if (value.contains(QRegularExpression(R"(\b)" + ident + R"(\b)"))) continue;
        for (int n : Resolve(value.section(',', 0, 0), path, depth + 1)) {
          contexts << n;
          if (plusOne) contexts << n + 1;
        }
      }
    }
    contexts.remove(0);
    return contexts;
  }

  QMap<QString, QString> sources_;
};

// ------------------------------------------------------------- the help

QString HelpRoot() { return testing::BuildBinFolder() + "/help"; }

struct TFolder {
  TBook book;
  QString name;  // under help/
};
const TFolder kFolders[] = {{TBook::Training, "Vocaris"},
                            {TBook::Training, "Vocaris_eng"},
                            {TBook::Editor, "Plancraft"},
                            {TBook::Editor, "Plancraft_eng"}};

TEST(HelpCoverage, EveryContextTheWindowsNameHasItsPageOrPopupTextInEachLanguage) {
  const QString root = SourceRoot();
  ASSERT_FALSE(root.isEmpty());
  const std::map<TNeed, QStringList> needs = TContextScanner(ProgramSources(root)).Scan();

  // The scan finds the windows' contexts however they are written: a sample
  // of each way (window member, table of answers, function of an activity,
  // constant of a dialog, control property, zone of a window, one more than
  // each value of a member, a topic opened by a button, the editor's own
  // help) must be among them.
  const TNeed known[] = {{TBook::Training, TKind::Page, 21},    {TBook::Training, TKind::Page, 222},
                         {TBook::Training, TKind::Page, 72},    {TBook::Training, TKind::Page, 4003},
                         {TBook::Training, TKind::Page, 2110},  {TBook::Training, TKind::Page, 5001},
                         {TBook::Training, TKind::Popup, 2098}, {TBook::Training, TKind::Popup, 5349},
                         {TBook::Training, TKind::Popup, 5351}, {TBook::Training, TKind::Page, 3003},
                         {TBook::Training, TKind::Page, 4004},  {TBook::Editor, TKind::Page, 54}};
  for (const TNeed& n : known) EXPECT_TRUE(needs.count(n)) << "context " << n.context << " not found by the scan";

  const QByteArray contents[] = {ReadText(HelpRoot() + "/Vocaris/index.html").toUtf8(),
                                 ReadText(HelpRoot() + "/Vocaris_eng/index.html").toUtf8(),
                                 ReadText(HelpRoot() + "/Plancraft/index.html").toUtf8(),
                                 ReadText(HelpRoot() + "/Plancraft_eng/index.html").toUtf8()};
  int checked = 0;
  for (const auto& [need, where] : needs) {
    for (size_t f = 0; f < std::size(kFolders); ++f) {
      if (kFolders[f].book != need.book) continue;
      const QString folder = HelpRoot() + "/" + kFolders[f].name;
      const QString what = QString("%1 %2 of %3 in %4")
                               .arg(need.kind == TKind::Page ? "page" : "popup text")
                               .arg(need.context)
                               .arg(where.join(", "))
                               .arg(kFolders[f].name);
      if (need.kind == TKind::Page) {
        const QString page = ReadText(folder + "/" + QString::number(need.context) + ".html");
        EXPECT_FALSE(page.isEmpty()) << "missing " << what.toStdString();
        EXPECT_NE(page.toUtf8(), contents[f]) << "the contents stands for the " << what.toStdString();
      } else {
        EXPECT_FALSE(ReadText(folder + "/popup/" + QString::number(need.context) + ".txt").trimmed().isEmpty())
            << "missing " << what.toStdString();
      }
      ++checked;
    }
  }
  EXPECT_GT(checked, 150);
}

// ---------------------------------------------------------- example links

// Whether the digits of an example link are a valid argument of the player's
// function: each field in its place and its range, none left to a default.
bool ValidExample(const QString& function, const QString& digits, QString& why) {
  auto field = [&](int from, int length) { return digits.mid(from - 1, length).toInt(); };
  auto fail = [&](const QString& reason) {
    why = reason;
    return false;
  };
  if (!digits.isEmpty() && !QRegularExpression("^\\d+$").match(digits).hasMatch()) return fail("not digits");
  if (function == "PlayMelo1" || function == "StopPlay") return digits.isEmpty() || fail("takes no digits");
  if (function == "Rythme") {
    if (digits.size() != 2) return fail("two digits: the example number");
    return (field(1, 2) >= 1 && field(1, 2) <= 26) || fail("no such rhythm example");
  }
  if (function == "Asc1") {
    if (digits.size() != 6) return fail("six digits: size, direction, base note, mode");
    const int size = field(1, 2), down = field(3, 1), base = field(4, 2), together = field(6, 1);
    if (size < 1 || size > 24) return fail("interval size");
    if (down > 1 || together > 1) return fail("direction or mode digit");
    if (base < 25 || base > 90) return fail("base note outside 25..90");
    const int second = down ? base - size : base + size;
    return (second >= 21 && second <= 108) || fail("second note off the keyboard");
  }
  if (function == "Note1") {
    if (digits.size() != 8) return fail("eight digits: note, value, tempo");
    const int note = field(1, 2), value = field(3, 3), tempo = field(6, 3);
    if (note < 25 || note > 90) return fail("note outside 25..90");
    if (value < 1 || value > 96) return fail("note value");
    return (tempo >= 30 && tempo <= 240) || fail("tempo");
  }
  if (function == "Asc2") {
    if (digits.size() != 18) return fail("eighteen digits");
    const int preset = field(1, 2), down = field(3, 1), base = field(4, 2), key = field(6, 2), show = field(8, 1),
              display = field(9, 1), clef = field(10, 1), lock = field(11, 1), spelling = field(16, 3);
    if (preset < 0 || preset > 10) return fail("scale preset");
    if (down > 1 || show > 1 || lock > 1) return fail("direction, show or lock digit");
    if (base < 30 || base > 90) return fail("base note outside 30..90");
    if (!(key <= 7 || (key >= 11 && key <= 17))) return fail("key-signature code");
    if (show ? display < 1 || display > 3 : display != 0) return fail("display type");
    if (clef < 2 || clef > 8) return fail("clef");
    return (spelling == 0 || spelling >= 10) || fail("spelling number");
  }
  return fail("not a function of the example player");
}

TEST(HelpCoverage, EveryLinkOfEveryPageLeadsToAPageAnAnchorAPictureOrAPlayableExample) {
  // A few arguments the player reads, held to the rule (the rule itself is
  // what the pages are checked with).
  const struct {
    const char* function;
    const char* digits;
    bool valid;
  } rules[] = {{"Asc1", "070600", true},  {"Asc1", "121720", true},  {"Asc1", "07060", false}, {"Asc1", "070920", false},
               {"Asc1", "240891", false}, {"Note1", "69024080", true}, {"Note1", "69000080", false},
               {"Asc2", "010600011200303000", true}, {"Asc2", "010600911200303000", false},
               {"Asc2", "010600010200303000", false}, {"Asc2", "110600011200303000", false},
               {"Asc2", "010600011200303005", false}, {"Asc2", "01060001120030300", false},
               {"Rythme", "26", true}, {"Rythme", "27", false}, {"Rythme", "5", false},
               {"PlayMelo1", "", true}, {"Trill", "01", false}};
  for (const auto& r : rules) {
    QString why;
    EXPECT_EQ(ValidExample(r.function, r.digits, why), r.valid) << r.function << "?" << r.digits;
  }

  const QRegularExpression links(R"#(\b(href|src)\s*=\s*"([^"]*)")#");
  const QRegularExpression anchors(R"#(\b(?:id|name)\s*=\s*"([^"]*)")#");
  QMap<QString, QSet<QString>> anchorsOf;  // page path -> its anchors
  auto anchorSet = [&](const QString& page) -> const QSet<QString>& {
    if (!anchorsOf.contains(page)) {
      QSet<QString> set;
      auto it = anchors.globalMatch(ReadText(page));
      while (it.hasNext()) set << it.next().captured(1);
      anchorsOf.insert(page, set);
    }
    return anchorsOf[page];
  };
  int pages = 0, examples = 0;
  for (const TFolder& f : kFolders) {
    const QString folder = HelpRoot() + "/" + f.name;
    QDirIterator it(folder, {"*.html"}, QDir::Files);
    while (it.hasNext()) {
      const QString page = it.next();
      const QString name = f.name + "/" + QFileInfo(page).fileName();
      ++pages;
      auto found = links.globalMatch(ReadText(page));
      while (found.hasNext()) {
        const QRegularExpressionMatch link = found.next();
        const QString target = link.captured(2);
        const QString where = name + ": " + target;
        if (target.startsWith("vocarmid:")) {
          const QUrl url(target);
          QString why;
          EXPECT_TRUE(ValidExample(url.path(), url.query(), why)) << where.toStdString() << ": " << why.toStdString();
          ++examples;
          continue;
        }
        ASSERT_FALSE(target.contains(':')) << "a page of the help leads outside it: " << where.toStdString();
        const QString file = target.section('#', 0, 0);
        const QString anchor = target.section('#', 1);
        const QString path = file.isEmpty() ? page : QDir(folder).filePath(file);
        if (!QFileInfo(path).isFile()) {
          ADD_FAILURE() << "no such file: " << where.toStdString();
          continue;
        }
        if (!anchor.isEmpty())
          EXPECT_TRUE(anchorSet(path).contains(anchor)) << "no such anchor: " << where.toStdString();
      }
    }
  }
  EXPECT_GT(pages, 100);
  EXPECT_GT(examples, 40);
}

}  // namespace
}  // namespace vocaris
