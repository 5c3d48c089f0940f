// Base location, the move of the local base with its failures, and the
// journal of operations.

#include <QDir>
#include <gtest/gtest.h>

#include <QPlainTextEdit>
#include <QRegularExpression>

#include "admin/admin_base.h"
#include "admin/admin_journal.h"
#include "dbstructure/base_database.h"
#include "admin/admin_lock.h"
#include "admin/tests/admin_fixture.h"
#include "platform/system.h"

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
    ASSERT_TRUE(WriteBytes(b_ + "/Base/backup/Base.abs", "kept main"));
    ASSERT_TRUE(WriteBytes(b_ + "/ShemaBase/backup/SchemaBase.abs", "kept schema"));
    ASSERT_TRUE(WriteBytes(b_ + "/NetDir/Vcusersdb.jlk", "free\r\n"));
    QDir().mkpath(TestRoot() + "/new");
  }
  void ExpectOldBaseIntact() {
    EXPECT_EQ(AdminCleanFolder(GetLocalBaseDir()), b_);
    EXPECT_EQ(FileBytes(MainOf(b_)), mainBytes_);
    EXPECT_EQ(FileBytes(SchemaOf(b_)), schemaBytes_);
    EXPECT_EQ(FileBytes(b_ + "/Base/backup/Base.abs"), QByteArray("kept main"));
    EXPECT_EQ(FileBytes(b_ + "/NetDir/Utilisateurs_actifs.jlk"), QByteArray());  // reservation released
    EXPECT_EQ(AdminLockDepth(), 0);
  }
  QByteArray mainBytes_, schemaBytes_;
};

TEST_F(AdminMove, MovesBothDatabasesAndTheRestoreCopiesThenForgetsTheOldPlace) {
  EXPECT_EQ(MoveLocalBase(TestRoot() + "/new"), TMoveResult::Moved);
  const QString target = TestRoot() + "/new/VocarBase";
  EXPECT_EQ(AdminCleanFolder(GetLocalBaseDir()), target);
  EXPECT_EQ(FileBytes(MainOf(target)), mainBytes_);
  EXPECT_EQ(FileBytes(SchemaOf(target)), schemaBytes_);
  EXPECT_EQ(FileBytes(target + "/ShemaBase/backup/SchemaBase.abs"), QByteArray("kept schema"));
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

TEST_F(AdminMove, OldFilesThatCannotBeDeletedAreNamedAfterTheMove) {
  SetAdminFileFaultForTesting([&](TAdminFileOp op, const QString& path) {
    return op == TAdminFileOp::Remove && path == MainOf(b_);
  });
  EXPECT_EQ(MoveLocalBase(TestRoot() + "/new"), TMoveResult::Moved);
  EXPECT_EQ(AdminCleanFolder(GetLocalBaseDir()), TestRoot() + "/new/VocarBase");
  EXPECT_TRUE(Dialogs().ShownTexts().last().contains(MainOf(b_)));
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

// A refusal journalled (its cause, then SQLite's words) keeps its lines
// apart in the file and in the window, in both languages; an older entry
// that holds them in one line by a lone return is shown apart too.
TEST_F(TwoBases, AJournalledRefusalKeepsItsLinesApart) {
  const QString cause = b_ + "/Base/Base.abs-journal is a FIFO";
  for (const int language : {0, 1}) {
    SCOPED_TRACE(language);
    AdminLanguageSetting = language;
    const QString why = BaseRefusalInLanguage(cause + "\rdisk I/O error Unable to execute statement", language == 1);
    const QStringList parts = why.split('\r');
    ASSERT_EQ(parts.size(), 2);
    ASSERT_TRUE(QFile::remove(AdminJournalPath()) || !QFile::exists(AdminJournalPath()));
    ASSERT_TRUE(AppendJournalEntry({"Stopped by an error: " + why}));
    const QStringList lines = QString::fromUtf8(FileBytes(AdminJournalPath())).split("\r\n");
    EXPECT_TRUE(lines.contains("Stopped by an error: " + parts[0]) && lines.contains(parts[1])) << lines.join('|').toStdString();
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
