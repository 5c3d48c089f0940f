// What becomes of a pupil's session that neither the base nor the settings
// took, and of the kept sessions when two programs of the account run at
// once: each pupil is told of hers, once, whatever another account planted.

#include <gtest/gtest.h>

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSqlQuery>
#include <csignal>
#include <pwd.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "dbstructure/connection.h"
#include "foundation/general_helpers.h"
#include "foundation/tests/language_guard.h"
#include "platform/registry.h"
#include "platform/system_log.h"
#include "platform/testing/as_account.h"
#include "platform/testing/test_env.h"
#include "shell/data_module.h"
#include "shell/session_report.h"
#include "shell/testing/installed_base.h"
#include "shell/testing/kept_session.h"
#include "shell/unsaved_session.h"

namespace vocaris {
namespace {

using testing::Count;

class UnsavedSessions : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(testing::MakeProgramBase({"Anne", "Tom"}));
    notes_ = testing::TestRoot() + "/vartmp";
    testing::Dialogs().Clear();
  }
  void TearDown() override {
    SetSystemLogForTesting([](const QString&) {});
  }

  // `pupil`'s session, marked `mark`, begun at `time` on 13 May 2024.
  static TStoredSession SessionOf(const QString& pupil, int mark, const QString& time = "09:05:30.250") {
    return testing::PupilSession(
        pupil, Count(QString::fromUtf8("SELECT Code FROM VocarUser WHERE \"Prénom\" = '%1'").arg(pupil)), mark, time);
  }

  // The note of Anne's session (mark 14) lost as the desktop's session
  // ended, the settings refusing it (a file where their folder goes).
  static void LoseAnnesSession() {
    const QString folder = QFileInfo(RegistryHiveFile(RegistryRoot::CurrentUser)).absolutePath();
    ASSERT_TRUE(QDir().rename(folder, folder + ".aside"));
    ASSERT_TRUE(testing::WriteBytes(folder, "in the way"));
    EXPECT_FALSE(KeepUnsavedSession(SessionOf("Anne", 14), "base refused", true).Kept);
    NoteSessionLostAtSessionEnd(SessionOf("Anne", 14),
                                StoreFaultText(TStoreFault::ReadOnly) + '\r' + NotKeptSentence("settings refused"));
    QFile::remove(folder);
    ASSERT_TRUE(QDir().rename(folder + ".aside", folder));
  }

  // The texts shown since the last clear, joined.
  static QString Shown() { return testing::Dialogs().ShownTexts().join(" | "); }

  // The notes file of this settings file in `folder` (under the notes' root).
  QString NotesFile(const QString& folder) const {
    return notes_ + "/" + folder + "/closing-notes-" +
           QCryptographicHash::hash(QFile::encodeName(RegistryHiveFile(RegistryRoot::CurrentUser)),
                                    QCryptographicHash::Sha256)
               .toHex()
               .left(16);
  }

  QString notes_;
};

const QString kOwn = QStringLiteral("vocaris-%1").arg(::geteuid());

// Another account made the folder's name first, in every form it can: the
// note is kept all the same, in a folder of this account alone, and told to
// Anne at her next login (not to Tom), once, with nothing of what was
// planted read (a folder of the fallback form that is not this account's
// alone, holding a forged note, is not) or touched.
TEST_F(UnsavedSessions, TheClosingNoteReachesItsPupilWhateverAnotherAccountPlanted) {
  const bool root = ::geteuid() == 0;
  const QString forged = QStringLiteral("{\"pupil\":\"Anne\",\"session\":\"Spanivo\",\"mark\":3,\"failed\":\"-\"}\n");
  const struct {
    const char* name;
    bool needsRoot;
    std::function<bool(const QString&)> plant;
  } forms[] = {
      {"another account's folder", true,
       [](const QString& p) { return QDir().mkdir(p) && ::chown(QFile::encodeName(p), 4242, 4242) == 0; }},
      {"a folder open to all of another account", true,
       [](const QString& p) {
         return QDir().mkdir(p) && ::chown(QFile::encodeName(p), 4242, 4242) == 0 &&
                ::chmod(QFile::encodeName(p), 0777) == 0;
       }},
      {"a link to elsewhere", false,
       [](const QString& p) {
         const QString elsewhere = testing::TestRoot() + "/elsewhere";
         return QDir().mkdir(elsewhere) && ::chmod(QFile::encodeName(elsewhere), 0700) == 0 &&
                QFile::link(elsewhere, p);
       }},
      {"a file", false, [](const QString& p) { return testing::WriteBytes(p, "planted"); }},
      {"a fifo", false, [](const QString& p) { return ::mkfifo(QFile::encodeName(p), 0666) == 0; }},
      {"a folder of this account open to others", false,
       [](const QString& p) { return QDir().mkdir(p) && ::chmod(QFile::encodeName(p), 0777) == 0; }},
  };
  for (const auto& form : forms) {
    SCOPED_TRACE(form.name);
    if (form.needsRoot && !root) continue;  // only the administrator can give a folder to another account
    QDir(notes_).removeRecursively();
    QDir(testing::TestRoot() + "/elsewhere").removeRecursively();
    ASSERT_TRUE(QDir().mkpath(notes_));
    ASSERT_TRUE(form.plant(notes_ + "/" + kOwn));
    // A folder of the fallback's form, open to others, with a forged note.
    const QString decoy = kOwn + "-00000000000000aa";
    ASSERT_TRUE(QDir().mkdir(notes_ + "/" + decoy));
    ASSERT_TRUE(testing::WriteBytes(NotesFile(decoy), forged.toUtf8()));
    ASSERT_EQ(::chmod(QFile::encodeName(notes_ + "/" + decoy), 0777), 0);

    ASSERT_NO_FATAL_FAILURE(LoseAnnesSession());
    EXPECT_FALSE(QFile::exists(testing::TestRoot() + "/elsewhere/" + QFileInfo(NotesFile(kOwn)).fileName()));
    TellSessionsOfLastRun();
    StoreKeptSessionsAtLogin("Tom");
    EXPECT_TRUE(testing::Dialogs().ShownTexts().isEmpty()) << Shown().toStdString();
    StoreKeptSessionsAtLogin("Anne");
    ASSERT_EQ(testing::Dialogs().ShownTexts().size(), 1) << Shown().toStdString();
    const QString told = testing::Dialogs().ShownTexts()[0];
    EXPECT_TRUE(told.contains(NameInText("Anne")) && told.contains("14 sur 20") && told.contains("perdue") &&
                !told.contains("3 sur 20"))
        << told.toStdString();
    testing::Dialogs().Clear();
    TellSessionsOfLastRun();
    StoreKeptSessionsAtLogin("Anne");
    EXPECT_TRUE(testing::Dialogs().ShownTexts().isEmpty()) << "told once: " << Shown().toStdString();
    // What was planted is as it was; the fallback folder went with its note.
    EXPECT_EQ(testing::FileBytes(NotesFile(decoy)), forged.toUtf8());
    EXPECT_EQ(QDir(notes_).entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot),
              (QStringList {kOwn, decoy}));
  }
}

// On a computer whose accounts share a group under a creation mask of 002,
// another member of the group could plant in the settings' folders: they
// are made the account's alone at its next write, and a kept sessions'
// folder he put in place (a link to a folder of his, or a folder of his) is
// refused and said, never written into, and what it holds is never read as
// her sessions.
TEST_F(UnsavedSessions, AKeptSessionsFolderThatIsNotTheAccountsOwnIsRefusedAndSaid) {
  const uid_t other = testing::OtherAccount();
  if (other == uid_t(-1)) GTEST_SKIP() << "needs root and the account nobody";
  const gid_t group = ::getpwuid(other)->pw_gid;
  // The way to the homes is open to every account, as /home is.
  ASSERT_EQ(::chmod(QFile::encodeName(testing::TestRoot()).constData(), 0711), 0);
  const QString hive = RegistryHiveFile(RegistryRoot::CurrentUser);
  const QString settings = QFileInfo(hive).absolutePath();
  const QString kept = hive + ".kept";
  const QString his = testing::TestRoot() + "/his";
  // A session kept as it should be: its file is what he copies.
  ASSERT_TRUE(KeepUnsavedSession(SessionOf("Tom", 3), "base refused", false).Kept);
  const QStringList files = QDir(kept).entryList(QDir::Files);
  ASSERT_EQ(files.size(), 1);
  const QByteArray forged = testing::FileBytes(kept + "/" + files[0]);
  const QByteArray keptName = QFile::encodeName(kept);
  const QByteArray hisName = QFile::encodeName(his);
  const QByteArray forgedName = QFile::encodeName(kept + "/" + files[0]);
  const mode_t mask = ::umask(002);
  for (const bool link : {true, false}) {
    SCOPED_TRACE(link ? "a link to his folder" : "a folder of his");
    if (QFileInfo(kept).isSymLink())
      ASSERT_TRUE(QFile::remove(kept));
    else
      ASSERT_TRUE(QDir(kept).removeRecursively());
    QDir(his).removeRecursively();
    ASSERT_TRUE(QDir().mkpath(his));
    ASSERT_EQ(::chown(hisName.constData(), other, group), 0);
    ASSERT_TRUE(testing::WriteBytes(his + "/" + files[0], forged));
    // The settings' folder as a mask of 002 left it, his group its own.
    ASSERT_EQ(::chown(QFile::encodeName(settings).constData(), uid_t(-1), group), 0);
    ASSERT_EQ(::chmod(QFile::encodeName(settings).constData(), 0775), 0);
    ASSERT_TRUE(testing::RunAsAccount(other, group, 002, [&] {
      if (link) return ::symlink(hisName.constData(), keptName.constData()) == 0;
      if (::mkdir(keptName.constData(), 0777) != 0) return false;
      const int fd = ::open(forgedName.constData(), O_WRONLY | O_CREAT | O_EXCL, 0666);
      return fd >= 0 && ::write(fd, forged.constData(), size_t(forged.size())) == forged.size() && ::close(fd) == 0;
    }));
    for (const int language : {0, 1}) {
      const LanguageGuard guard(language);
      const TKeepResult result = KeepUnsavedSession(SessionOf("Anne", 14), "base refused", false);
      EXPECT_FALSE(result.Kept);
      EXPECT_TRUE(result.Why.contains(language ? "is not this account's own folder"
                                               : QString::fromUtf8("n'est pas un dossier de ce compte")) &&
                  result.Why.contains(QDir::toNativeSeparators(kept)))
          << result.Why.toStdString();
    }
    EXPECT_TRUE(KeptUnsavedSessions().isEmpty());
    EXPECT_EQ(QDir(his).entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot), QStringList{files[0]});
    if (!link)
      EXPECT_EQ(QDir(kept).entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot), QStringList{files[0]});
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(settings).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 077, mode_t(0)) << std::oct << st.st_mode;
  }
  ::umask(mask);
  // What he put there gone, the account's own folder is made again, its alone.
  ASSERT_TRUE(QDir(kept).removeRecursively());
  ::umask(002);
  EXPECT_TRUE(KeepUnsavedSession(SessionOf("Anne", 14), "base refused", false).Kept);
  ::umask(mask);
  struct stat st {};
  ASSERT_EQ(::stat(keptName.constData(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, mode_t(0700));
  EXPECT_EQ(KeptUnsavedSessions().size(), 1);
}

// At the next login the note says what happened, in the language of now:
// not saved, not kept, its mark, show it to the teacher; not the advice of
// that moment (free space, try again) nor the settings' path.
TEST_F(UnsavedSessions, TheClosingNoteIsToldAsWhatHappened) {
  for (const auto& [language, said] :
       {std::pair {0, "n'a pas pu être enregistrée"}, std::pair {1, "could not be saved"}}) {
    SCOPED_TRACE(language);
    ASSERT_NO_FATAL_FAILURE(LoseAnnesSession());
    const LanguageGuard guard(language);
    TellSessionsOfLastRun();
    const QStringList told = TakeSessionsKeptAtSessionEnd("Anne");
    ASSERT_EQ(told.size(), 1);
    EXPECT_TRUE(told[0].contains(QString::fromUtf8(said)) &&
                told[0].contains(language ? "14 out of 20" : "14 sur 20") &&
                told[0].contains(language ? "read-only" : "lecture seule") &&
                told[0].contains(language ? "a file stood where the settings folder should be"
                                          : QString::fromUtf8("un fichier était à la place du dossier des réglages")) &&
                told[0].contains(language ? "teacher" : "professeur") && !told[0].contains(testing::TestRoot()) &&
                !told[0].contains(language ? "try again" : QString::fromUtf8("réessayez")))
        << told[0].toStdString();
  }
}

// A closing note an earlier version wrote names no causes apart: they are
// read from what it said then, whatever its language.
TEST_F(UnsavedSessions, AClosingNoteOfAnEarlierVersionIsToldWithItsCauses) {
  for (const int written : {0, 1}) {
    SCOPED_TRACE(written);
    {
      const LanguageGuard then(written);
      TRegistry reg(RegistryRoot::CurrentUser);
      ASSERT_TRUE(reg.OpenKey("Software\\Vocaris", true));
      const QString failed = StoreFaultText(TStoreFault::DiskFull) + '\r' +
                             NotKeptSentence(written ? "the disk that holds your settings is full (/home)"
                                                     : QString::fromUtf8("le disque de vos réglages est plein (/home)"));
      const QJsonObject note{{"pupil", "Anne"}, {"session", "Spanivo"}, {"mark", 12}, {"failed", failed}};
      ASSERT_TRUE(reg.WriteString("KeptAtSessionEnd", QString::fromUtf8(QJsonDocument(QJsonArray{note}).toJson())));
    }
    const LanguageGuard now(0);
    const QStringList told = TakeSessionsKeptAtSessionEnd("Anne");
    ASSERT_EQ(told.size(), 1);
    EXPECT_TRUE(told[0].contains(QString::fromUtf8("(le disque était plein)")) &&
                told[0].contains(QString::fromUtf8("(le disque de vos réglages était plein)")))
        << told[0].toStdString();
  }
}

// How the session of a note ended is told as the note says: stopped by a
// signal, the computer's session ended, or, from an earlier version that
// wrote a note at both without saying which, only that the program ended.
TEST_F(UnsavedSessions, AClosingNoteTellsHowTheSessionEndedOnlyAsFarAsItKnows) {
  const struct {
    const char* ended;  // nullptr: an earlier version's note
    const char* told;
  } cases[] = {{"program", "à l'arrêt du programme"},
               {"session", "à la fermeture de la session de l'ordinateur"},
               {nullptr, "à la fin du programme"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.told);
    QJsonObject note{{"pupil", "Anne"}, {"session", "Spanivo"}, {"mark", 12}};
    if (c.ended) note.insert("ended", c.ended);
    TRegistry reg(RegistryRoot::CurrentUser);
    ASSERT_TRUE(reg.OpenKey("Software\\Vocaris", true));
    ASSERT_TRUE(reg.WriteString("KeptAtSessionEnd", QString::fromUtf8(QJsonDocument(QJsonArray{note}).toJson())));
    const QStringList told = TakeSessionsKeptAtSessionEnd("Anne");
    ASSERT_EQ(told.size(), 1);
    EXPECT_TRUE(told[0].contains(QString::fromUtf8(c.told))) << told[0].toStdString();
  }
  // A note of this version says which.
  NoteSessionKeptAtSessionEnd("Anne", "Spanivo", 12);
  const QStringList told = TakeSessionsKeptAtSessionEnd("Anne");
  ASSERT_EQ(told.size(), 1);
  EXPECT_TRUE(told[0].contains(QString::fromUtf8("à la fermeture de la session de l'ordinateur"))) << told[0].toStdString();
}

// With no place left at all (no folder for temporary files, the settings
// refused), the note's words reach the system's log, for the administrator.
TEST_F(UnsavedSessions, AClosingNoteWithNoPlaceLeftGoesToTheSystemsLog) {
  QStringList logged;
  SetSystemLogForTesting([&logged](const QString& text) { logged << text; });
  qputenv("VOCARIS_CLOSING_NOTES_ROOT", QFile::encodeName(testing::TestRoot() + "/no-such-folder"));
  ASSERT_NO_FATAL_FAILURE(LoseAnnesSession());
  ASSERT_EQ(logged.size(), 1);
  EXPECT_TRUE(logged[0].contains("Anne") && logged[0].contains("14 sur 20") && logged[0].contains("settings refused"))
      << logged[0].toStdString();
  // Nothing a log reader would not see: no marks of a name's direction.
  for (const QChar mark : {QChar(0x2068), QChar(0x2069), QChar(0x200E), QChar(0x200F)})
    EXPECT_FALSE(logged[0].contains(mark)) << logged[0].toStdString();
}

// A notes file never grows past what its reader takes: a note that would
// make it is kept in another folder of this account, and told. A file an
// earlier version let grow larger is read whole before it goes.
TEST_F(UnsavedSessions, TheNotesFileNeverGrowsPastItsReaderAndIsNeverDeletedUnread) {
  constexpr qint64 kMax = 1 << 20;
  ASSERT_TRUE(QDir().mkpath(notes_ + "/" + kOwn));
  ASSERT_EQ(::chmod(QFile::encodeName(notes_ + "/" + kOwn), 0700), 0);
  const QByteArray nearlyFull(kMax - 40, ' ');
  ASSERT_TRUE(testing::WriteBytes(NotesFile(kOwn), nearlyFull + '\n'));
  ASSERT_NO_FATAL_FAILURE(LoseAnnesSession());
  EXPECT_LE(QFileInfo(NotesFile(kOwn)).size(), kMax);
  TellSessionsOfLastRun();
  QStringList told = TakeSessionsKeptAtSessionEnd("Anne");
  ASSERT_EQ(told.size(), 1);
  EXPECT_TRUE(told[0].contains("14 sur 20")) << told[0].toStdString();

  // Larger than a writer allows now, with a note at its end.
  const QByteArray note = "{\"pupil\":\"Tom\",\"session\":\"Spanivo\",\"mark\":9,\"failed\":\"-\"}\n";
  ASSERT_TRUE(testing::WriteBytes(NotesFile(kOwn), QByteArray(2 * kMax, 'x') + '\n' + note));
  TellSessionsOfLastRun();
  told = TakeSessionsKeptAtSessionEnd("Tom");
  ASSERT_EQ(told.size(), 1);
  EXPECT_TRUE(told[0].contains("9 sur 20")) << told[0].toStdString();
  EXPECT_FALSE(QFile::exists(NotesFile(kOwn)));
}

// Three starts at once over one settings file: each kept session is stored
// once, and each pupil told once that hers is saved now.
TEST_F(UnsavedSessions, StartsAtOnceStoreAndTellEachKeptSessionOnce) {
  ASSERT_TRUE(KeepUnsavedSession(SessionOf("Anne", 14), "refused", false).Kept);
  ASSERT_TRUE(KeepUnsavedSession(SessionOf("Tom", 6, "10:00:00.000"), "refused", false).Kept);
  ASSERT_TRUE(KeepUnsavedSession(SessionOf("Anne", 17, "11:00:00.000"), "refused", false).Kept);
  SetLockWaitLimitMs(20000);
  int go[2];
  ASSERT_EQ(::pipe(go), 0);
  std::vector<pid_t> starts;
  for (int i = 0; i < 3; ++i) {
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      char c;
      ::close(go[1]);
      if (::read(go[0], &c, 1) != 0) _exit(2);  // the end of the pipe: go
      TellSessionsOfLastRun();
      StoreKeptSessionsAtLogin("Nobody");
      _exit(0);
    }
    starts.push_back(child);
  }
  ::close(go[0]);
  ::close(go[1]);  // all go at once
  for (const pid_t child : starts) {
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  }
  // A start that found the others storing leaves the rest to this one.
  TellSessionsOfLastRun();
  EXPECT_TRUE(KeptUnsavedSessions().isEmpty());
  EXPECT_EQ(Count("SELECT count(*) FROM VocarData"), 3);
  for (const auto& [pupil, marks] :
       {std::pair {"Anne", QStringList {"14 sur 20", "17 sur 20"}}, std::pair {"Tom", QStringList {"6 sur 20"}}}) {
    testing::Dialogs().Clear();
    StoreKeptSessionsAtLogin(pupil);
    const QString told = Shown();
    EXPECT_EQ(told.count("l'est maintenant"), marks.size()) << told.toStdString();
    for (const QString& mark : marks) EXPECT_EQ(told.count(mark), 1) << told.toStdString();
  }
}

// A kept session a trigger of the base refuses is told to its pupil with
// the trigger's own words. Off until StoreSessionRow hands a constraint's
// words over with the failure (its TStoreFailure::Refusal): what is told
// carries whatever words StoreSession gives.
TEST_F(UnsavedSessions, AKeptSessionRefusedByATriggerIsToldWithItsWords) {
  const TForeignTriggersAllowedForTesting trigger;
  {
    TDataModule1 module;
    QSqlQuery q(module.Base());
    ASSERT_TRUE(
        q.exec("CREATE TRIGGER refuse BEFORE INSERT ON VocarData WHEN NEW.Utilisateur = 'Tom' BEGIN "
               "SELECT RAISE(ABORT, 'this exercise is closed to Tom this week'); END"));
  }
  ASSERT_TRUE(KeepUnsavedSession(SessionOf("Tom", 6), "refused", false).Kept);
  StoreKeptSessionsAtLogin("Tom");
  const QString told = Shown();
  EXPECT_TRUE(told.contains("6 sur 20") && told.contains("this exercise is closed to Tom this week") &&
              !told.contains("sans en dire la raison"))
      << told.toStdString();
  EXPECT_EQ(KeptUnsavedSessions().size(), 1);
}

}  // namespace
}  // namespace vocaris
