// Base location, the move of the local base with its failures, and the
// journal of operations.

#include <sys/mount.h>
#include <unistd.h>
#include <QDir>
#include <gtest/gtest.h>

#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>

#include "admin/admin_backup.h"
#include "admin/admin_files.h"
#include "admin/admin_base.h"
#include "admin/admin_journal.h"
#include "dbstructure/base_database.h"
#include "dbstructure/base_swap.h"
#include "dbstructure/testing/damaged_page.h"
#include "admin/admin_lock.h"
#include "admin/admin_main_window.h"
#include "admin/backup_windows.h"
#include "admin/tests/admin_fixture.h"
#include "platform/system.h"
#include "platform/testing/as_account.h"
#include "shell/base_session.h"

namespace vocaris::testing {
namespace {

QString ReadJournal() {
  QString text = DecodeJournal(FileBytes(AdminJournalPath()));
  return text;
}

class AdminMove : public TwoBases {
protected:
  void SetUp() override {
    TwoBases::SetUp();
    mainBytes_ = FileBytes(MainOf(b_));
    schemaBytes_ = FileBytes(SchemaOf(b_));
    ASSERT_FALSE(mainBytes_.isEmpty());
    // The copies a restore kept: databases of their own.
    ASSERT_TRUE(QDir().mkpath(b_ + "/Base/backup") && QDir().mkpath(b_ + "/ShemaBase/backup"));
    ASSERT_TRUE(QFile::copy(MainOf(a_), b_ + "/Base/backup/Base.abs"));
    ASSERT_TRUE(QFile::copy(SchemaOf(a_), b_ + "/ShemaBase/backup/SchemaBase.abs"));
    MarkPair(b_ + "/Base/backup/Base.abs", b_ + "/ShemaBase/backup/SchemaBase.abs", "kept");
    keptMain_ = FileBytes(b_ + "/Base/backup/Base.abs");
    keptSchema_ = FileBytes(b_ + "/ShemaBase/backup/SchemaBase.abs");
    ASSERT_TRUE(WriteBytes(b_ + "/NetDir/Vcusersdb.jlk", "free\r\n"));
    QDir().mkpath(TestRoot() + "/new");
  }
  void ExpectOldBaseIntact() {
    EXPECT_EQ(AdminCleanFolder(GetLocalBaseDir()), b_);
    EXPECT_EQ(FileBytes(MainOf(b_)), mainBytes_);
    EXPECT_EQ(FileBytes(SchemaOf(b_)), schemaBytes_);
    EXPECT_EQ(FileBytes(b_ + "/Base/backup/Base.abs"), keptMain_);
    EXPECT_EQ(FileBytes(b_ + "/NetDir/Utilisateurs_actifs.jlk"), QByteArray());  // reservation released
    EXPECT_EQ(AdminLockDepth(), 0);
  }
  QByteArray mainBytes_, schemaBytes_, keptMain_, keptSchema_;
};

TEST_F(AdminMove, MovesBothDatabasesAndTheRestoreCopiesThenForgetsTheOldPlace) {
  EXPECT_EQ(MoveLocalBase(TestRoot() + "/new"), TMoveResult::Moved);
  const QString target = TestRoot() + "/new/VocarBase";
  EXPECT_EQ(AdminCleanFolder(GetLocalBaseDir()), target);
  EXPECT_EQ(FileBytes(MainOf(target)), mainBytes_);
  EXPECT_EQ(FileBytes(SchemaOf(target)), schemaBytes_);
  EXPECT_EQ(FileBytes(target + "/ShemaBase/backup/SchemaBase.abs"), keptSchema_);
  EXPECT_TRUE(QDir(target + "/NetDir").isEmpty());  // no lock file carried over
  EXPECT_FALSE(QFile::exists(MainOf(b_)));
  EXPECT_FALSE(QFile::exists(SchemaOf(b_)));
  EXPECT_FALSE(QFile::exists(b_ + "/NetDir"));
  EXPECT_TRUE(QDir(b_ + "/Base").exists());
  // Asked first, then told.
  ASSERT_EQ(Dialogs().Shown().size(), 2);
  EXPECT_TRUE(Dialogs().Shown()[0].text.startsWith("Déplacer la base locale de Vocaris"));
  EXPECT_TRUE(Dialogs().Shown()[1].text.startsWith("La base locale a été déplacée"));
  EXPECT_TRUE(ReadJournal().contains("Réussi.")) << ReadJournal().toStdString();
  EXPECT_EQ(AdminLockDepth(), 0);
}

TEST_F(AdminMove, IdenticalAndNestedPlacesAreRefusedAndLookAlikeNamesAreNot) {
  EXPECT_EQ(MoveLocalBase(b_ + "/Base"), TMoveResult::Nested);
  EXPECT_EQ(Dialogs().ShownTexts().last(),
            "La destination ne peut pas être incluse dans la source !\rChoisissez un autre emplacement.");
  // A base already named VocarBase, chosen through its parent: the same place.
  ASSERT_TRUE(QDir().rename(b_, TestRoot() + "/VocarBase"));
  SetLocalBase(TestRoot() + "/VocarBase");
  EXPECT_EQ(MoveLocalBase(TestRoot() + "/"), TMoveResult::Same);
  EXPECT_EQ(Dialogs().ShownTexts().last(),
            "La destination est identique à la source !\rChoisissez un autre emplacement.");
  // A folder whose name merely begins with the base's is elsewhere.
  QDir().mkpath(TestRoot() + "/VocarBase2");
  EXPECT_EQ(MoveLocalBase(TestRoot() + "/VocarBase2"), TMoveResult::Moved);
}

TEST_F(AdminMove, EveryFailureLeavesTheBaseWhereItWasAndIsSaidAndJournalled) {
  const QString target = TestRoot() + "/new/VocarBase";
  struct Case {
    const char* name;
    TAdminFileOp op;
    QString path;
  } cases[] = {
      {"folder", TAdminFileOp::MakeFolder, target + "/ShemaBase"},
      {"main copy", TAdminFileOp::Copy, target + "/Base/Base.abs"},
      {"schema copy", TAdminFileOp::Copy, target + "/ShemaBase/SchemaBase.abs"},
      {"kept copy", TAdminFileOp::Copy, target + "/ShemaBase/backup/SchemaBase.abs"},
      {"setting", TAdminFileOp::Write, "VocarBase"},
  };
  for (const Case& c : cases) {
    SetAdminFileFaultForTesting([&](TAdminFileOp op, const QString& path) { return op == c.op && path == c.path; });
    Dialogs().Clear();
    EXPECT_EQ(MoveLocalBase(TestRoot() + "/new"), TMoveResult::Failed) << c.name;
    SetAdminFileFaultForTesting(nullptr);
    ExpectOldBaseIntact();
    EXPECT_FALSE(QFile::exists(MainOf(target))) << c.name;
    EXPECT_FALSE(QFile::exists(SchemaOf(target))) << c.name;
    ASSERT_EQ(Dialogs().Shown().size(), 2) << c.name;  // the question, then the failure
    EXPECT_TRUE(Dialogs().Shown()[1].text.startsWith("Le déplacement de la base a échoué")) << c.name;
    EXPECT_TRUE(ReadJournal().endsWith("********************************\r\n")) << c.name;
    EXPECT_TRUE(ReadJournal().contains("chec : ")) << c.name;
  }
  // Answering No leaves everything as it was.
  Dialogs().QueueAnswer(mrNo);
  EXPECT_EQ(MoveLocalBase(TestRoot() + "/new"), TMoveResult::Refused);
  ExpectOldBaseIntact();
  EXPECT_EQ(AdminLockDepth(), 0);
  // A base in use is not moved at all.
  ASSERT_TRUE(WriteBytes(b_ + "/NetDir/Utilisateurs_actifs.jlk", "L\xe9" "a" "g-730-" "PC2\r\n"));
  EXPECT_EQ(MoveLocalBase(TestRoot() + "/new"), TMoveResult::Refused);
  EXPECT_FALSE(QFile::exists(MainOf(target)));
}

// The messages of a refused target, in both languages.
TEST_F(AdminMove, IdenticalAndNestedPlacesAreSaidInEnglishToo) {
  AdminLanguageSetting = 1;
  EXPECT_EQ(MoveLocalBase(b_ + "/Base"), TMoveResult::Nested);
  EXPECT_EQ(Dialogs().ShownTexts().last(), "The destination cannot lie inside the source!\rChoose another place.");
  ASSERT_TRUE(QDir().rename(b_, TestRoot() + "/VocarBase"));
  SetLocalBase(TestRoot() + "/VocarBase");
  EXPECT_EQ(MoveLocalBase(TestRoot() + "/"), TMoveResult::Same);
  EXPECT_EQ(Dialogs().ShownTexts().last(), "The destination is the same as the source!\rChoose another place.");
  AdminLanguageSetting = 0;
}

// A move onto a disk without room for the base fails saying so, with the
// folder it was writing in, and leaves the base where it was.
TEST_F(AdminMove, AFullDiskIsSaidAsTheCause) {
  const QString disk = TestRoot() + "/full";
  ASSERT_TRUE(QDir().mkpath(disk));
  const QByteArray options = "size=" + QByteArray::number(mainBytes_.size() / 2);
  if (::geteuid() != 0 || ::mount("tmpfs", QFile::encodeName(disk).constData(), "tmpfs", 0, options.constData()) != 0)
    GTEST_SKIP() << "needs root to mount a small disk";
  const std::shared_ptr<void> unmount(nullptr, [&](void*) { ::umount(QFile::encodeName(disk).constData()); });
  for (const auto& [language, cause] : {std::pair{0, "il n'y a plus de place sur le disque du dossier "},
                                        std::pair{1, "no space is left on the disk of the folder "}}) {
    SCOPED_TRACE(language);
    AdminLanguageSetting = language;
    Dialogs().Clear();
    EXPECT_EQ(MoveLocalBase(disk), TMoveResult::Failed);
    ASSERT_FALSE(Dialogs().ShownTexts().isEmpty());
    const QString said = Dialogs().ShownTexts().last();
    EXPECT_TRUE(said.contains("\r" + QString::fromUtf8(cause) + disk + "/VocarBase/Base")) << said.toStdString();
    ExpectOldBaseIntact();
  }
  AdminLanguageSetting = 0;
}

TEST_F(AdminMove, OldFilesThatCannotBeDeletedAreNamedAfterTheMove) {
  SetAdminFileFaultForTesting([&](TAdminFileOp op, const QString& path) {
    return op == TAdminFileOp::Remove && path == MainOf(b_);
  });
  EXPECT_EQ(MoveLocalBase(TestRoot() + "/new"), TMoveResult::Moved);
  EXPECT_EQ(AdminCleanFolder(GetLocalBaseDir()), TestRoot() + "/new/VocarBase");
  EXPECT_TRUE(Dialogs().ShownTexts().last().contains(MainOf(b_)));
}

// A move onto a folder that already holds a base (another room's on a
// share, or the one pupils used after a re-install): that base is another
// school's work. The question says so, with its pupils and sessions, and
// defaults to No; answered Yes, the base there is kept as a listed backup
// the restore window offers, and the closing message says where.
class AdminMoveOntoABase : public AdminMove {
protected:
  void SetUp() override {
    AdminMove::SetUp();
    there_ = TestRoot() + "/new/VocarBase";
    ASSERT_TRUE(QDir().mkpath(there_ + "/Base"));
    ASSERT_TRUE(QDir().mkpath(there_ + "/ShemaBase"));
    ASSERT_TRUE(QDir().mkpath(there_ + "/NetDir"));
    ASSERT_TRUE(QFile::copy(MainOf(a_), MainOf(there_)));
    ASSERT_TRUE(QFile::copy(SchemaOf(a_), SchemaOf(there_)));
    MarkBase(there_, "other room");
    for (const char* pupil : {"Alice", "Zoé"})
      ASSERT_TRUE(Exec(MainOf(there_), "INSERT INTO VocarUser (\"Prénom\", Tuteur) VALUES (?, '0')",
                       {QString::fromUtf8(pupil)}));
    for (int i = 0; i < 10; ++i)
      ASSERT_TRUE(Exec(MainOf(there_),
                       "INSERT INTO VocarData (DateS, TimeS, Utilisateur, Session, Score) VALUES (?, '10:00:00.000', ?, "
                       "'Spanivo', 12)",
                       {QString("2026-11-%1").arg(i + 1, 2, 10, QChar('0')), i < 8 ? "Alice" : "Zoé"}));
    ASSERT_TRUE(WriteBytes(there_ + "/ShemaBase/backup/SchemaBase.abs", "the other room's kept schema"));
    thereMain_ = FileBytes(MainOf(there_));
    thereSchema_ = FileBytes(SchemaOf(there_));
  }
  void ExpectBothBasesAsTheyWere() {
    ExpectOldBaseIntact();
    EXPECT_EQ(FileBytes(MainOf(there_)), thereMain_);
    EXPECT_EQ(FileBytes(SchemaOf(there_)), thereSchema_);
    EXPECT_EQ(FileBytes(there_ + "/ShemaBase/backup/SchemaBase.abs"), QByteArray("the other room's kept schema"));
    // Nothing of the move left beside it: no staged file, no backup.
    EXPECT_EQ(QDir(there_ + "/Base").entryList(QDir::Files), QStringList{"Base.abs"});
    EXPECT_EQ(QDir(there_ + "/ShemaBase").entryList(QDir::Files), QStringList{"SchemaBase.abs"});
    EXPECT_FALSE(QFileInfo::exists(there_ + "/Safe")) << QDir(there_ + "/Safe").entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden).join(" ").toStdString();
  }
  QString there_;
  QByteArray thereMain_, thereSchema_;
};

TEST_F(AdminMoveOntoABase, TheQuestionCountsTheBaseThereAndNoOrNoAnswerLeavesBothBasesAsTheyWere) {
  for (uint8_t language : {0, 1}) {
    SCOPED_TRACE(int(language));
    AdminLanguageSetting = language;
    // No answer queued: the box's default, which is No.
    Dialogs().Clear();
    EXPECT_EQ(MoveLocalBase(TestRoot() + "/new"), TMoveResult::Refused);
    ASSERT_EQ(Dialogs().Shown().size(), 1);
    const DialogRequest& asked = Dialogs().Shown()[0];
    EXPECT_TRUE(asked.buttons.testFlag(DialogButton::DefaultNo));
    EXPECT_EQ(asked.type, DialogType::Warning);
    EXPECT_TRUE(asked.text.contains(language == 1 ? "already holds a Vocaris database (pupils: 2, sessions: 10)"
                                                  : "contient déjà une base de Vocaris (élèves : 2, séances : 10)"))
        << asked.text.toStdString();
    EXPECT_TRUE(asked.text.contains(there_ + "/Safe")) << asked.text.toStdString();
    ExpectBothBasesAsTheyWere();
    Dialogs().QueueAnswer(mrNo);
    EXPECT_EQ(MoveLocalBase(TestRoot() + "/new"), TMoveResult::Refused);
    ExpectBothBasesAsTheyWere();
  }
  // The base there in use on another computer: nothing is asked to replace it.
  {
    const auto pupil = SessionFromAnotherComputer("SALLE2", there_);
    Dialogs().Clear();
    Dialogs().QueueAnswer(mrYes);
    EXPECT_EQ(MoveLocalBase(TestRoot() + "/new"), TMoveResult::Refused);
    ASSERT_EQ(Dialogs().ShownTexts().size(), 1);
    EXPECT_TRUE(Dialogs().ShownTexts()[0].contains("Vocaris (SALLE2)")) << Dialogs().ShownTexts()[0].toStdString();
  }
  ExpectBothBasesAsTheyWere();
}

TEST_F(AdminMoveOntoABase, AnsweredYesTheBaseThereIsKeptAsABackupTheRestoreWindowOffersAndRestores) {
  MarkBase(b_, "moved");
  mainBytes_ = FileBytes(MainOf(b_));
  Dialogs().QueueAnswer(mrYes);
  EXPECT_EQ(MoveLocalBase(TestRoot() + "/new"), TMoveResult::Moved);
  EXPECT_EQ(AdminCleanFolder(GetLocalBaseDir()), there_);
  EXPECT_EQ(FileBytes(MainOf(there_)), mainBytes_);
  EXPECT_EQ(BaseTags(there_), "moved/moved");
  // The base's own restore copies stay its own; the moved base's stay in
  // its old folder, said.
  EXPECT_EQ(FileBytes(there_ + "/ShemaBase/backup/SchemaBase.abs"), QByteArray("the other room's kept schema"));
  EXPECT_EQ(FileBytes(b_ + "/ShemaBase/backup/SchemaBase.abs"), keptSchema_);
  // The replaced pair, whole, as the newest backup of the base's own place.
  const TSaveList list = ReadSaveList(there_ + "/Safe");
  ASSERT_EQ(list.names.size(), 1);
  const QString kept = there_ + "/Safe/" + list.names[0];
  EXPECT_EQ(FileBytes(kept + "/Base.abs"), thereMain_);
  EXPECT_EQ(FileBytes(kept + "/SchemaBase.abs"), thereSchema_);
  const QString told = Dialogs().ShownTexts().last();
  EXPECT_TRUE(told.startsWith("La base locale a été déplacée")) << told.toStdString();
  EXPECT_TRUE(told.contains("(élèves : 2, séances : 10) a été remplacée")) << told.toStdString();
  EXPECT_TRUE(told.contains(kept)) << told.toStdString();
  EXPECT_TRUE(ReadJournal().contains(kept)) << ReadJournal().toStdString();
  // The restore window opens on it, and puts Alice and Zoé back. Its
  // question names the backup by the date the list shows, counts both
  // sides, and says that another base comes back in place of the moved one.
  NoValidRemoteBase = true;
  TForm_BaseRecup restore;
  EXPECT_EQ(restore.Location(), there_ + "/Safe");
  ASSERT_EQ(restore.RadioGroup1->count(), 1);
  for (const auto& [language, counts, another] :
       {std::tuple{0, "(élèves : 0, séances : 0)\rpar la sauvegarde du %1\r(élèves : 2, séances : 10) ?",
                   "n'est pas celle de la base actuelle"},
        std::tuple{1, "(pupils: 0, sessions: 0)\rwith the backup of %1\r(pupils: 2, sessions: 10)?",
                   "is not of the current database"}}) {
    SCOPED_TRACE(language);
    AdminLanguageSetting = language;
    const QString asked = restore.RestoreQuestion(there_, kept);
    EXPECT_TRUE(asked.contains(QString::fromUtf8(counts).arg(BackupItemText(list.names[0])))) << asked.toStdString();
    EXPECT_TRUE(asked.contains(QString::fromUtf8(another)) && asked.contains("\r" + b_ + "\r")) << asked.toStdString();
    EXPECT_FALSE(asked.contains(kept)) << asked.toStdString();
  }
  AdminLanguageSetting = 0;
  Dialogs().Clear();
  Dialogs().QueueAnswer(mrYes);
  restore.Button1->click();
  EXPECT_EQ(BaseTags(there_), "other room/other room");
  EXPECT_EQ(Rows(MainOf(there_), "SELECT \"Prénom\" FROM VocarUser ORDER BY 1"), QStringList({"Alice", "Zoé"}));
  EXPECT_EQ(Rows(MainOf(there_), "SELECT count(*) FROM VocarData"), QStringList{"10"});
}

// The counts the questions give are written as the interface's language
// writes numbers, thousands apart.
TEST(AdminBaseCounts, CountsAreWrittenWithTheLanguagesThousandsSeparator) {
  const TBaseCounts counts{1234, 1234567, QString()};
  for (const auto& [language, text] : {std::tuple{0, "élèves : 1\u202f234, séances : 1\u202f234\u202f567"},
                                       std::tuple{1, "pupils: 1,234, sessions: 1,234,567"}}) {
    AdminLanguageSetting = uint8_t(language);
    EXPECT_EQ(BaseCountsText(counts), QString::fromUtf8(text));
  }
  AdminLanguageSetting = 0;
}

// The other base's own folder typed as the target: the move goes onto that
// base (asked, with its counts, and said), never into a base nested in it.
TEST_F(AdminMoveOntoABase, TheOtherBasesOwnFolderIsTheTargetNotAFolderInsideIt) {
  AdminLanguageSetting = 1;
  Dialogs().QueueAnswer(mrNo);
  EXPECT_EQ(MoveLocalBase(there_), TMoveResult::Refused);
  ASSERT_EQ(Dialogs().ShownTexts().size(), 1);
  EXPECT_TRUE(Dialogs().ShownTexts()[0].contains("to:\r" + there_ + "?")) << Dialogs().ShownTexts()[0].toStdString();
  EXPECT_TRUE(Dialogs().ShownTexts()[0].contains("The chosen folder is itself a Vocaris database"))
      << Dialogs().ShownTexts()[0].toStdString();
  ExpectBothBasesAsTheyWere();
  AdminLanguageSetting = 0;
  Dialogs().QueueAnswer(mrYes);
  EXPECT_EQ(MoveLocalBase(there_), TMoveResult::Moved);
  EXPECT_EQ(AdminCleanFolder(GetLocalBaseDir()), there_);
  EXPECT_EQ(FileBytes(MainOf(there_)), mainBytes_);
  EXPECT_FALSE(QFileInfo::exists(there_ + "/VocarBase"));
  EXPECT_EQ(ReadSaveList(there_ + "/Safe").names.size(), 1);
}

// A move onto a base that fails at any step removes what it made, and only
// that: the base there and its own files stay byte for byte.
TEST_F(AdminMoveOntoABase, AFailureRemovesOnlyWhatTheMoveWrote) {
  struct Case {
    const char* name;
    TAdminFileOp op;
    QString path;
  } cases[] = {
      {"kept copy of the base there", TAdminFileOp::Copy, "/Safe/"},
      {"the list of backups", TAdminFileOp::Write, "/Safe/SaveList.vct"},
      {"the moved restore copy", TAdminFileOp::Copy, "/Base/backup/Base.abs"},
      {"the moved main database", TAdminFileOp::Copy, "/Base/Base.abs.move"},
      {"the moved curriculum database", TAdminFileOp::Copy, "/ShemaBase/SchemaBase.abs.move"},
      {"the change of both", TAdminFileOp::Write, "/Base/"},
      {"the setting", TAdminFileOp::Write, "VocarBase"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SetAdminFileFaultForTesting([&](TAdminFileOp op, const QString& path) {
      return op == c.op && (path == c.path || (path.startsWith(there_) && path.mid(there_.size()).startsWith(c.path)));
    });
    Dialogs().Clear();
    Dialogs().QueueAnswer(mrYes);
    EXPECT_EQ(MoveLocalBase(TestRoot() + "/new"), TMoveResult::Failed);
    SetAdminFileFaultForTesting(nullptr);
    ExpectBothBasesAsTheyWere();
    EXPECT_FALSE(QFileInfo::exists(there_ + "/Base/backup")) << "made by the move";
    EXPECT_TRUE(Dialogs().ShownTexts().last().startsWith("Le déplacement de la base a échoué"))
        << Dialogs().ShownTexts().last().toStdString();
  }
}

// Onto a folder with no base, a failure removes the files and folders the
// move made, never a file that was there before it.
// A damaged database is never carried away from its place: the move stops
// before the old base goes, names the file and the way on, and leaves
// nothing of itself at the target.
TEST_F(AdminMove, ADamagedDatabaseIsNotMovedAndIsNamed) {
  const QString target = TestRoot() + "/new/VocarBase";
  const QByteArray sound[] = {mainBytes_, schemaBytes_};
  for (const auto& [file, language, said] :
       {std::tuple{MainOf(b_), 0, "la base de données est endommagée"},
        std::tuple{SchemaOf(b_), 1, "the database is damaged"}}) {
    SCOPED_TRACE(file.toStdString());
    ASSERT_TRUE(WriteBytes(MainOf(b_), sound[0]) && WriteBytes(SchemaOf(b_), sound[1]));
    ASSERT_NO_FATAL_FAILURE(DamageOnePage(file));
    mainBytes_ = FileBytes(MainOf(b_));
    schemaBytes_ = FileBytes(SchemaOf(b_));
    AdminLanguageSetting = language;
    Dialogs().Clear();
    EXPECT_EQ(MoveLocalBase(TestRoot() + "/new"), TMoveResult::Failed);
    ExpectOldBaseIntact();
    EXPECT_FALSE(QFileInfo::exists(target)) << QDir(target).entryList(QDir::AllEntries | QDir::NoDotAndDotDot).join(" ").toStdString();
    const QString told = Dialogs().ShownTexts().last();
    EXPECT_TRUE(told.contains(file + (language == 1 ? ": " : " : ") + QString::fromUtf8(said))) << told.toStdString();
    EXPECT_TRUE(told.contains(GetAdminText(7052))) << told.toStdString();  // the way on: the restore
    EXPECT_TRUE(ReadJournal().contains(file)) << ReadJournal().toStdString();
  }
  AdminLanguageSetting = 0;
}

// The refusal of a damaged base names the way on: its newest backup that is
// sound, as the restore window lists it, among the places that window looks
// in (the base's Safe folder, the place the last backup went); else those
// places, where none is.
TEST_F(AdminMove, ARefusedDamagedBaseNamesItsNewestSoundBackup) {
  const QString safe = b_ + "/Safe";
  const QString key = TestRoot() + "/key/Safe";
  ASSERT_TRUE(QDir().mkpath(key));
  const QDateTime first(QDate(2026, 12, 1), QTime(9, 0, 0));
  ASSERT_EQ(BackupBase(b_, safe, 5, true, first), TBackupResult::Done);
  ASSERT_EQ(BackupBase(b_, key, 5, true, first.addDays(1)), TBackupResult::Done);
  ASSERT_EQ(BackupBase(b_, safe, 5, true, first.addDays(2)), TBackupResult::Done);
  ASSERT_TRUE(QDir().mkpath(DataFolder()));
  ASSERT_TRUE(AdminWriteLines(TargetSavePath(), {key}));
  const QString oldest = safe + "/" + ReadSaveList(safe).names.value(0);
  const QString middle = key + "/" + ReadSaveList(key).names.value(0);
  const QString newest = safe + "/" + ReadSaveList(safe).names.value(1);
  ASSERT_NO_FATAL_FAILURE(DamageOnePage(MainOf(b_)));
  mainBytes_ = FileBytes(MainOf(b_));
  const struct {
    QString damagedNow;  // a backup damaged before this try
    QString named;       // the backup named, or none
  } cases[] = {{"", newest}, {newest + "/Base.abs", middle}, {middle + "/SchemaBase.abs", oldest},
               {oldest + "/Base.abs", ""}};
  int language = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.named.toStdString());
    if (!c.damagedNow.isEmpty()) ASSERT_NO_FATAL_FAILURE(DamageOnePage(c.damagedNow));
    AdminLanguageSetting = uint8_t(language);
    language = 1 - language;
    Dialogs().Clear();
    EXPECT_EQ(MoveLocalBase(TestRoot() + "/new"), TMoveResult::Failed);
    ExpectOldBaseIntact();
    const QString told = Dialogs().ShownTexts().last();
    EXPECT_TRUE(told.contains(GetAdminText(7052))) << told.toStdString();
    if (c.named.isEmpty()) {
      EXPECT_TRUE(told.contains(AdminLanguageSetting ? "No sound backup of this database is in:\r   " + key + "\r   " + safe + "\r"
                                                     : "Aucune sauvegarde saine de cette base n'est dans :\r   " + key + "\r   " + safe + "\r"))
          << told.toStdString();
      continue;
    }
    const QFileInfo named(c.named);
    EXPECT_TRUE(told.contains(BackupItemText(named.fileName()) + (AdminLanguageSetting ? ", in:\r" : ", dans :\r") +
                              named.path() + "\r"))
        << told.toStdString();
  }
  AdminLanguageSetting = 0;
}

// The copies the last restore kept go as a sound pair or not at all: a
// damaged one stays in the old place with its pair, named, and the base
// itself moves.
TEST_F(AdminMove, DamagedRestoreCopiesStayWhereTheyAreAndAreNamed) {
  ASSERT_NO_FATAL_FAILURE(DamageOnePage(b_ + "/Base/backup/Base.abs"));
  const QByteArray damaged = FileBytes(b_ + "/Base/backup/Base.abs");
  EXPECT_EQ(MoveLocalBase(TestRoot() + "/new"), TMoveResult::Moved);
  const QString target = TestRoot() + "/new/VocarBase";
  EXPECT_EQ(FileBytes(MainOf(target)), mainBytes_);
  EXPECT_FALSE(QFileInfo::exists(target + "/Base/backup/Base.abs"));
  EXPECT_FALSE(QFileInfo::exists(target + "/ShemaBase/backup/SchemaBase.abs"));
  EXPECT_EQ(FileBytes(b_ + "/Base/backup/Base.abs"), damaged);
  EXPECT_EQ(FileBytes(b_ + "/ShemaBase/backup/SchemaBase.abs"), keptSchema_);
  const QString told = Dialogs().ShownTexts().last();
  EXPECT_TRUE(told.contains("ne sont pas déplacées : l'une est endommagée")) << told.toStdString();
  EXPECT_TRUE(told.contains(b_ + "/Base/backup/Base.abs : la base de données est endommagée")) << told.toStdString();
}

TEST_F(AdminMoveOntoABase, ADamagedDatabaseNeverReplacesTheBaseThere) {
  ASSERT_NO_FATAL_FAILURE(DamageOnePage(SchemaOf(b_)));
  schemaBytes_ = FileBytes(SchemaOf(b_));
  Dialogs().QueueAnswer(mrYes);
  EXPECT_EQ(MoveLocalBase(TestRoot() + "/new"), TMoveResult::Failed);
  ExpectBothBasesAsTheyWere();
  const QString told = Dialogs().ShownTexts().last();
  EXPECT_TRUE(told.contains(SchemaOf(b_) + " : la base de données est endommagée")) << told.toStdString();
}

TEST_F(AdminMove, AFailureNeverRemovesAFileTheMoveDidNotWrite) {
  const QString target = TestRoot() + "/new/VocarBase";
  ASSERT_TRUE(WriteBytes(target + "/ShemaBase/backup/SchemaBase.abs", "a school's own copy"));
  ASSERT_TRUE(WriteBytes(target + "/notes.txt", "the school's notes"));
  SetAdminFileFaultForTesting([&](TAdminFileOp op, const QString& path) {
    return op == TAdminFileOp::Copy && path == SchemaOf(target);
  });
  EXPECT_EQ(MoveLocalBase(TestRoot() + "/new"), TMoveResult::Failed);
  SetAdminFileFaultForTesting(nullptr);
  ExpectOldBaseIntact();
  EXPECT_EQ(FileBytes(target + "/ShemaBase/backup/SchemaBase.abs"), QByteArray("a school's own copy"));
  EXPECT_EQ(FileBytes(target + "/notes.txt"), QByteArray("the school's notes"));
  EXPECT_FALSE(QFileInfo::exists(MainOf(target)));
  EXPECT_FALSE(QFileInfo::exists(target + "/Base/backup/Base.abs"));
  EXPECT_FALSE(QFileInfo::exists(target + "/Base"));  // made by the move, empty again
  EXPECT_TRUE(QFileInfo::exists(target + "/ShemaBase/backup"));
}

TEST_F(TwoBases, JournalStartsWithItsHeadAndMixesLanguagesAsSet) {
  EXPECT_FALSE(QFile::exists(AdminJournalPath()));
  EXPECT_TRUE(AppendJournalEntry({GetAdminText(7125), "A"}));
  AdminLanguageSetting = 1;
  EXPECT_TRUE(AppendJournalEntry({GetAdminText(7125), "B"}));
  QString text = QString::fromUtf8(QByteArray());
  {
    QFile f(AdminJournalPath());
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    text = QString::fromUtf8(f.readAll());  // written in UTF-8
  }
  const QStringList lines = text.split("\r\n");
  EXPECT_EQ(lines[0], "Journal des opérations d'administration sur Vocaris.");
  EXPECT_EQ(lines[1], QString(48, '*'));
  EXPECT_EQ(lines[2], "");
  EXPECT_EQ(lines[3], "");
  // The date in the language of the entry: a French date, then an English one.
  EXPECT_TRUE(QRegularExpression("^\\d\\d/\\d\\d/\\d{4} \\d\\d:\\d\\d:\\d\\d$").match(lines[4]).hasMatch()) << lines[4].toStdString();
  EXPECT_EQ(lines[5], "Synchronisation, mise à jour :");
  EXPECT_EQ(lines[6], "A");
  EXPECT_EQ(lines[7], "");
  EXPECT_EQ(lines[8], QString(32, '*'));
  EXPECT_EQ(lines[11], "Synchronization, update :");
  EXPECT_EQ(AdminCleanFolder(QFileInfo(AdminJournalPath()).absolutePath()), AdminCleanFolder(DataFolder()));

  // An older journal in Windows-1252 with an entry appended in UTF-8 reads
  // whole, each line in its own code.
  const QByteArray older = QByteArray("Journal des op\xe9rations\r\nSauvegarde termin\xe9" "e\r\n") +
                           QString("Récupération réussie\r\n").toUtf8();
  EXPECT_EQ(DecodeJournal(older), "Journal des opérations\r\nSauvegarde terminée\r\nRécupération réussie\r\n");

  // Emptied, the journal holds its head only, and the next entry follows it.
  TForm_Log log;
  Dialogs().QueueAnswer(mrYes);
  log.EmptyJournal();
  EXPECT_EQ(FileBytes(AdminJournalPath()), QByteArray("Log of administrative operations on Vocaris\r\n") +
                                               QByteArray(48, '*') + "\r\n\r\n");
  // A journal that cannot be written is said after the operation.
  SetAdminFileFaultForTesting(nullptr);
  ASSERT_TRUE(QFile::remove(AdminJournalPath()));
  ASSERT_TRUE(QDir().mkpath(AdminJournalPath()));  // a folder in its place
  Dialogs().Clear();
  JournalOperation({"x"});
  EXPECT_EQ(Dialogs().Shown().size(), 1);
}

// Root run with a pupil's environment keeps the administration's data in
// that pupil's home, a folder of the pupil's: a link the pupil put on the way
// (its .local leading to a folder of root's, standing for /etc) or at a
// file's name is never followed, for the journal, the lists or a folder
// made there, and the root's folder stays as it was. Through the pupil's
// real folders the same acts work.
TEST_F(TwoBases, AsRootTheAdministrationsDataInAPupilsHomeIsNeverReachedThroughALink) {
  if (::geteuid() != 0 || OtherAccount() == uid_t(-1)) GTEST_SKIP() << "needs root and a second account";
  const QString home = QDir::homePath();
  const QString etc = TestRoot() + "/etc-like";
  ASSERT_TRUE(WriteBytes(etc + "/secret", "root's\r\n"));
  QFile::remove(AdminJournalPath());
  QDir(home + "/.local").removeRecursively();
  const auto pupils = [](const QString& path) { return ::chown(QFile::encodeName(path).constData(), OtherAccount(), gid_t(-1)) == 0; };
  ASSERT_TRUE(pupils(home));
  const auto etcUnchanged = [&etc] {
    EXPECT_EQ(QDir(etc).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), QStringList{"secret"});
    EXPECT_EQ(FileBytes(etc + "/secret"), "root's\r\n");
  };

  ASSERT_TRUE(QFile::link(etc, home + "/.local"));
  EXPECT_FALSE(AppendJournalEntry({"x"}));
  EXPECT_FALSE(AdminWriteLines(TargetSavePath(), {"a"}));
  EXPECT_FALSE(AdminMakeFolder(DataFolder() + "/Safe"));
  etcUnchanged();

  ASSERT_TRUE(QFile::remove(home + "/.local"));
  ASSERT_TRUE(QDir().mkpath(DataFolder()));
  for (const QString& folder : {home + "/.local", home + "/.local/share", DataFolder()}) ASSERT_TRUE(pupils(folder));
  EXPECT_TRUE(AppendJournalEntry({"x"}));
  EXPECT_TRUE(AdminWriteLines(TargetSavePath(), {"a"}));
  EXPECT_EQ(AdminReadLines(TargetSavePath()), QStringList{"a"});
  EXPECT_TRUE(AdminMakeFolder(DataFolder() + "/Safe"));

  // A link at the list's name: read as no list, and replaced when written.
  ASSERT_TRUE(QFile::remove(TargetSavePath()) && QFile::link(etc + "/secret", TargetSavePath()));
  bool exists = true;
  EXPECT_EQ(AdminReadLines(TargetSavePath(), &exists), QStringList());
  EXPECT_FALSE(exists);
  EXPECT_TRUE(AdminWriteLines(TargetSavePath(), {"b"}));
  EXPECT_EQ(AdminReadLines(TargetSavePath()), QStringList{"b"});
  etcUnchanged();
}

// A refusal journalled (its cause, then SQLite's words) keeps its lines
// apart in the file and in the window, in both languages; an older entry
// that holds them in one line by a lone return is shown apart too.
TEST_F(TwoBases, AJournalledRefusalKeepsItsLinesApart) {
  const QString cause = b_ + "/Base/Base.abs-journal is a FIFO";
  for (const int language : {0, 1}) {
    SCOPED_TRACE(language);
    AdminLanguageSetting = language;
    const QString why = BaseRefusalInLanguage(cause + "\rdisk I/O error Unable to execute statement", language == 1);
    // The cause, SQLite's words, and the driver's, each on its line.
    const QStringList parts = why.split('\r');
    ASSERT_EQ(parts.size(), 3);
    EXPECT_TRUE(parts[1].contains("disk I/O error") && !parts[1].contains("Unable")) << parts[1].toStdString();
    ASSERT_TRUE(QFile::remove(AdminJournalPath()) || !QFile::exists(AdminJournalPath()));
    ASSERT_TRUE(AppendJournalEntry({"Stopped by an error: " + why}));
    const QStringList lines = QString::fromUtf8(FileBytes(AdminJournalPath())).split("\r\n");
    EXPECT_TRUE(lines.contains("Stopped by an error: " + parts[0]) && lines.contains(parts[1]) && lines.contains(parts[2]))
        << lines.join('|').toStdString();
    EXPECT_FALSE(lines.join(QString()).contains('\r'));
  }
  AdminLanguageSetting = 0;
  ASSERT_TRUE(WriteBytes(AdminJournalPath(), ("Stopped by an error: " + cause + "\rdisk I/O error\r\n").toUtf8()));
  TForm_Log log;
  ASSERT_TRUE(log.LoadJournal());
  EXPECT_TRUE(log.Memo->toPlainText().split('\n').contains("disk I/O error")) << log.Memo->toPlainText().toStdString();
}

}  // namespace
}  // namespace vocaris::testing
