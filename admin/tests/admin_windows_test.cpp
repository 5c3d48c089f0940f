// The administration program's windows, driven by real mouse and key events.
#include <QListWidget>
#include <QMessageBox>
#include <tuple>
#include <QRadioButton>
#include <QRegularExpression>

#include <QAction>
#include <QGuiApplication>
#include <QPlainTextEdit>
#include <QScreen>
#include <QToolButton>
#include <functional>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QPushButton>
#include <QTest>
#include <QTreeView>
#include <QFileSystemModel>
#include <QListWidgetItem>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <csignal>
#include <unistd.h>

#include "admin/admin_backup.h"
#include "platform/system.h"
#include "dbstructure/connection.h"
#include "admin/admin_journal.h"
#include "admin/admin_lock.h"
#include "admin/admin_main_window.h"
#include "admin/admin_password.h"
#include "admin/backup_windows.h"
#include "admin/folder_chooser.h"
#include "admin/tests/admin_fixture.h"
#include "dbstructure/testing/damaged_page.h"
#include "admin/designation_dialog.h"
#include "platform/base_folder.h"
#include "platform/quit_signals.h"
#include "dbstructure/base_names.h"
#include "admin/admin_journal.h"
#include "admin/admin_help.h"
#include "admin/admin_elevation.h"
#include "platform/testing/scripted_pkexec.h"
#include "platform/help.h"
#include "platform/testing/screen_fit.h"

namespace vocaris::testing {
namespace {

void Shoot(QWidget& window, const QString& name) {
  QDir().mkpath(ScreenshotFolder());
  window.show();
  QTest::qWait(300);  // the folder tree fills in the background
  EXPECT_TRUE(window.grab().save(ScreenshotFolder() + "/" + name + ".png"));
}

class AdminWindow : public TwoBases {
protected:
  void SetUp() override {
    TwoBases::SetUp();
    main_ = std::make_unique<TForm_Main>();
    main_->PasswordCheck = [] { return true; };
  }
  void TearDown() override {
    main_.reset();
    while (AdminLockDepth() > 0) ReleaseAdminLock();
    TwoBases::TearDown();
  }
  void Click(QPushButton* button) {
    ASSERT_TRUE(button->isEnabled()) << button->text().toStdString();
    QTest::mouseClick(button, Qt::LeftButton);
  }
  // The main window's restore: its window opened, the local base restored
  // from the backup it selects (the question answered Yes), the window closed;
  // what was said on the way.
  QStringList RestoreThrough(TForm_Main& main) {
    Dialogs().Clear();
    Dialogs().SetDialogHandler([](QDialog& dialog) {
      auto& window = dynamic_cast<TForm_BaseRecup&>(dialog);
      Dialogs().QueueAnswer(mrYes);
      QTest::mouseClick(window.Button1, Qt::LeftButton);
      return int(QDialog::Accepted);
    });
    Click(main.Button3);
    Dialogs().SetDialogHandler(nullptr);
    return Dialogs().ShownTexts();
  }
  // A's button opens the chooser, which is given `folder`.
  void ChooseSource(const QString& folder) {
    Dialogs().SetDialogHandler([folder](QDialog& dialog) {
      auto& chooser = dynamic_cast<TForm_ouline&>(dialog);
      chooser.Edit1->setText(folder);
      QTest::mouseClick(chooser.Button_RecBackupDir, Qt::LeftButton);
      return dialog.result();
    });
    Click(main_->Button5);
  }
  // Waits until the window has judged the last restore's safety copies.
  static void Judged(TForm_Main& main) {
    ASSERT_TRUE(QTest::qWaitFor([&] { return !main.JudgingLastRestore(); }, 600000));
  }
  std::unique_ptr<TForm_Main> main_;
};

// Every window of the administration fits 1280×720 (and so 1366×768), in
// both languages, with the program's own font; the main window, used on
// netbooks too, also fits 1024×600.
TEST_F(AdminWindow, EveryWindowFitsASmallScreenInBothLanguages) {
  main_.reset();
  TProgramFont font;
  for (int language : {0, 1}) {
    AdminLanguageSetting = static_cast<uint8_t>(language);
    SCOPED_TRACE(language);
    TForm_Main main;
    main.PasswordCheck = [] { return true; };
    ASSERT_TRUE(main.Start());
    main.show();
    EXPECT_FITS_SCREEN(&main, QSize(1280, 720));
    EXPECT_NOT_SQUEEZED(&main);
    // A netbook's screen: the main window scrolls rather than squeezes.
    EXPECT_FITS_SCREEN(&main, QSize(1024, 600));
    EXPECT_NOT_SQUEEZED(&main);
    NoValidRemoteBase = true;
    TForm_BaseSave save;
    EXPECT_FITS_SCREEN(&save, QSize(1280, 720));
    TForm_BaseRecup restore;
    EXPECT_FITS_SCREEN(&restore, QSize(1280, 720));
    TForm_AdminVocaris designation;
    EXPECT_FITS_SCREEN(&designation, QSize(1280, 720));
    TForm_ouline chooser;
    chooser.ShowTopPanel(true);
    EXPECT_FITS_SCREEN(&chooser, QSize(1280, 720));
    TForm_Log log;
    EXPECT_FITS_SCREEN(&log, QSize(1280, 720));
  }
  AdminLanguageSetting = 0;
}

// The boxes' buttons speak the language of the program: Oui / Non in
// French, Yes / No once English is chosen.
TEST_F(AdminWindow, TheBoxesButtonsFollowTheLanguage) {
  for (const auto& [language, yes, no] : {std::tuple{0, "&Oui", "&Non"}, std::tuple{1, "&Yes", "&No"}}) {
    main_->SetLanguage(language);
    TMessageBox box({"", "", DialogType::Confirmation, DialogButton::Yes | DialogButton::No});
    EXPECT_EQ(box.Button(DialogButton::Yes)->text(), yes);
    EXPECT_EQ(box.Button(DialogButton::No)->text(), no);
  }
  main_->SetLanguage(0);
}

// With "Réseau", the chooser puts the mounted shares first, then the usual
// mount points that exist here; local disks and pseudo file systems are not
// places of other computers.
TEST(AdminNetworkPlaces, MountedSharesThenTheUsualMountPoints) {
  const QString usual = TestRoot() + "/mnt";
  ASSERT_TRUE(QDir().mkpath(usual));
  const QList<QPair<QString, QString>> mounts = {{"/", "ext4"},           {"/proc", "proc"},
                                                 {"/mnt/ecole", "cifs"},  {"/srv/partage", "nfs4"},
                                                 {"/home/prof/poste2", "fuse.sshfs"}, {"/boot/efi", "vfat"}};
  EXPECT_EQ(NetworkPlaces(mounts, {usual, TestRoot() + "/absent"}),
            QStringList({"/mnt/ecole", "/srv/partage", "/home/prof/poste2", usual}));
  TForm_ouline chooser;
  EXPECT_TRUE(chooser.ListPlaces->isVisibleTo(&chooser));
  EXPECT_EQ(chooser.ListPlaces->count(), NetworkPlaces().size());
  chooser.RadioDesktop->setChecked(true);
  EXPECT_FALSE(chooser.ListPlaces->isVisibleTo(&chooser));
  chooser.RadioNetwork->setChecked(true);
  EXPECT_TRUE(chooser.ListPlaces->isVisibleTo(&chooser));
  chooser.ListPlaces->addItems({"/mnt/ecole", "/srv/partage"});  // as a school's server would show them
  Shoot(chooser, "admin_chooser_network_fr");
}

// A base chosen without its lock folder gets one made as every folder of the
// base is, through the base's opened folder, with the base's sharing (the
// group's, 2770), so that every pupil's program can take its locks there; a
// link at its name is not taken for it.
TEST_F(AdminWindow, TheLockFolderMadeInAChosenBaseHasTheBasesSharing) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to give the base to a group";
  constexpr gid_t kGroup = 100;
  ASSERT_TRUE(QDir(b_ + "/NetDir").removeRecursively());
  ASSERT_EQ(::chown(QFile::encodeName(b_).constData(), uid_t(-1), kGroup), 0);
  ASSERT_TRUE(TBaseFolder::Open(b_).ShareTree());
  EXPECT_TRUE(ChosenFolderFault(b_, kChooseBaseFolder).isEmpty());
  struct stat st {};
  ASSERT_EQ(::lstat(QFile::encodeName(b_ + "/NetDir").constData(), &st), 0);
  EXPECT_TRUE(S_ISDIR(st.st_mode));
  EXPECT_EQ(st.st_gid, kGroup);
  EXPECT_EQ(st.st_mode & 07777, 02770u) << std::oct << st.st_mode;

  const QString elsewhere = TestRoot() + "/elsewhere";
  ASSERT_TRUE(QDir().mkpath(elsewhere));
  ASSERT_TRUE(QDir(b_ + "/NetDir").removeRecursively() && QFile::link(elsewhere, b_ + "/NetDir"));
  EXPECT_FALSE(IsUsableBaseFolder(b_));
  EXPECT_TRUE(ChosenFolderFault(b_, kChooseBaseFolder).contains("NetDir")) << ChosenFolderFault(b_, kChooseBaseFolder).toStdString();
  EXPECT_TRUE(QDir(elsewhere).isEmpty());
}

// The desktop session ends (SIGTERM) while the opening question is up (the
// base's files have a second name): the question is answered as nobody would
// and the run ends there, the window never shown, the files as they were.
TEST_F(AdminWindow, ASigtermDuringTheOpeningQuestionEndsTheRun) {
  const QString quick = TestRoot() + "/B.quick";
  ASSERT_TRUE(QDir().mkpath(quick));
  for (const QString& file : {MainOf(b_), SchemaOf(b_)})
    ASSERT_EQ(::link(QFile::encodeName(file).constData(), QFile::encodeName(quick + "/" + QFileInfo(file).fileName()).constData()), 0);
  SetLocalBase(b_);
  QuitOnTerminationSignals();
  SetEndRunAfterSignal([] {});  // the test's own run goes on
  Dialogs().QueueAnswer(mrNo);
  Dialogs().SetBoxHandler([](TMessageBox&) {
    ::raise(SIGTERM);
    for (int i = 0; i < 100 && TerminationSignalReceived() == 0; ++i)
      QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
  });
  EXPECT_FALSE(StartAdministration(*main_));
  Dialogs().SetBoxHandler({});
  SetEndRunAfterSignal({});
  EXPECT_EQ(TerminationSignalReceived(), SIGTERM);
  EXPECT_EQ(Dialogs().Shown().size(), 1) << Dialogs().ShownTexts().join("\n").toStdString();
  EXPECT_FALSE(main_->isVisible());
  EXPECT_EQ(MultiNamedBaseFiles(b_).size(), 2);
}

TEST_F(AdminWindow, StartsWithoutARemoteBaseOnTheLocalBaseAsDestination) {
  ASSERT_TRUE(main_->Start());
  EXPECT_EQ(main_->DestinationFolder, b_);
  EXPECT_EQ(main_->Button5->text(), GetAdminText(7054));
  EXPECT_EQ(main_->Button6->text(), QDir::toNativeSeparators(b_));
  EXPECT_FALSE(main_->Button8->isEnabled());
  EXPECT_FALSE(main_->Button10->isEnabled());
  EXPECT_FALSE(main_->Button11->isEnabled());
  EXPECT_EQ(main_->Panel1->text(), "Base non désignée vers Base locale");
  EXPECT_FALSE(main_->Panel1->isEnabled());
  EXPECT_TRUE(main_->windowTitle().contains(QRegularExpression("  \\*\\*\\*  Version \\d+\\.\\d+$"))) << main_->windowTitle().toStdString();
}

// A local base that is not a usable base leaves B's button saying so, in
// each language, never blank.
TEST_F(AdminWindow, AnUnusableLocalBaseIsSaidOnBsButton) {
  ASSERT_TRUE(QFile::remove(b_ + "/ShemaBase/SchemaBase.abs"));
  ASSERT_TRUE(main_->Start());
  EXPECT_FALSE(main_->DestinationValid);
  EXPECT_EQ(main_->Button6->text(), GetAdminText(7013));
  main_->SetLanguage(1);
  EXPECT_EQ(main_->Button6->text(), AdminLangEn(7013));
  main_->SetLanguage(0);
}

TEST_F(AdminWindow, ADesignatedRemoteBaseBecomesTheSourceWhenItIsValid) {
  TRegistry reg(RegistryRoot::LocalMachine);
  ASSERT_TRUE(reg.OpenKey("SOFTWARE\\Ormavel\\Vocaris", true));
  ASSERT_TRUE(reg.WriteString("VocarExt", a_));
  ASSERT_TRUE(main_->Start());
  EXPECT_EQ(main_->SourceFolder, a_);
  EXPECT_TRUE(main_->Button8->isEnabled());
  EXPECT_TRUE(main_->Button10->isEnabled());
  EXPECT_FALSE(NoValidRemoteBase);
  EXPECT_EQ(main_->Panel1->text(), "Base distante désignée vers Base locale");
  EXPECT_EQ(main_->Panel1->palette().color(QPalette::Window), QColor(Qt::yellow));

  ASSERT_TRUE(reg.WriteString("VocarExt", TestRoot() + "/gone"));
  TForm_Main again;
  again.PasswordCheck = [] { return true; };
  ASSERT_TRUE(again.Start());
  EXPECT_TRUE(again.SourceFolder.isEmpty());
  EXPECT_FALSE(again.Button10->isEnabled());
  EXPECT_FALSE(again.Button8->isEnabled());
  EXPECT_TRUE(NoValidRemoteBase);
}

TEST_F(AdminWindow, WithoutRightsOrPasswordTheProgramStops) {
  main_->PasswordCheck = [] { return false; };
  EXPECT_FALSE(main_->Start());
  EXPECT_TRUE(Dialogs().Shown().isEmpty());  // the password window says it all
  qputenv("VOCARIS_DATA_DIR", QByteArray(TestRoot().toUtf8() + "/B/Base/Base.abs/data"));
  EXPECT_FALSE(main_->Start());
  // The refusal says how to have the rights.
  EXPECT_EQ(Dialogs().ShownTexts(), QStringList({NoRightsText()}));
  EXPECT_TRUE(NoRightsText().startsWith(GetAdminText(7009)));
  EXPECT_TRUE(NoRightsText().contains("sudo AdminVocaris"));
  qunsetenv("VOCARIS_DATA_DIR");
}

TEST_F(AdminWindow, SynchronisesTheChosenSourceIntoTheLocalBaseAndJournalsIt) {
  ASSERT_TRUE(Exec(MainOf(a_), "INSERT INTO Pattern (Name) VALUES ('from A')"));
  ASSERT_TRUE(main_->Start());
  // The chooser opens on the source button; the folder is typed in its field.
  Dialogs().SetDialogHandler([&](QDialog& dialog) {
    auto& chooser = dynamic_cast<TForm_ouline&>(dialog);
    EXPECT_EQ(chooser.windowTitle(), GetAdminText(7012));
    chooser.Edit1->clear();
    QTest::keyClicks(chooser.Edit1, a_);
    QTest::mouseClick(chooser.Button_RecBackupDir, Qt::LeftButton);
    return dialog.result();
  });
  Click(main_->Button5);
  EXPECT_EQ(main_->SourceFolder, a_);
  EXPECT_EQ(main_->Panel1->text(), "Autre base distante vers Base locale");
  Click(main_->Button8);
  EXPECT_EQ(Rows(MainOf(b_), "SELECT Name FROM Pattern"), QStringList({"from A"}));
  EXPECT_TRUE(DecodeJournal(FileBytes(AdminJournalPath())).contains(QDir::toNativeSeparators(a_)));
  EXPECT_EQ(FileBytes(b_ + "/NetDir/Utilisateurs_actifs.jlk"), QByteArray());
  EXPECT_EQ(FileBytes(a_ + "/NetDir/Utilisateurs_actifs.jlk"), QByteArray());
}

// A synchronisation refused for a file in the way (a journal's or a
// super-journal's name) or a base's own trigger says why in the program's
// language, naming the file, and lets go of both bases' reservations.
TEST_F(AdminWindow, ARefusedSynchronisationSaysWhyAndReleasesBothReservations) {
  ASSERT_TRUE(Exec(MainOf(a_), "INSERT INTO Pattern (Name) VALUES ('from A')"));
  // A new pupil with her curriculum: her commit writes both databases of B.
  ASSERT_TRUE(Exec(SchemaOf(a_), "INSERT INTO ShemasDirector (Nom, \"Count Cadre\", Users) VALUES ('Parcours', 0, '')"));
  ASSERT_TRUE(Exec(MainOf(a_), "INSERT INTO VocarUser (\"Prénom\", Schema) VALUES ('Zoé', 'Parcours')"));
  ASSERT_TRUE(main_->Start());
  ChooseSource(a_);
  ASSERT_EQ(main_->SourceFolder, a_);
  const QString journal = MainOf(b_) + "-journal";
  ASSERT_EQ(::mkfifo(QFile::encodeName(journal).constData(), 0660), 0);
  Click(main_->Button8);
  ASSERT_TRUE(QFile::remove(journal));
  ASSERT_TRUE(Exec(SchemaOf(a_), "CREATE TRIGGER planted AFTER INSERT ON InstrumentList BEGIN SELECT 1; END"));
  Click(main_->Button8);
  ASSERT_TRUE(Exec(SchemaOf(a_), "DROP TRIGGER planted"));
  // A FIFO at the name SQLite draws for a commit's super-journal.
  QString superJournal;
  SetBaseFileHookForTesting([&](TBaseFileStep step, const char* file) {
    if (step != TBaseFileStep::Look || !superJournal.isEmpty() || !QByteArray(file).contains("-mj")) return;
    superJournal = QFile::decodeName(file);
    ASSERT_EQ(::mkfifo(file, 0660), 0);
  });
  Click(main_->Button8);
  SetBaseFileHookForTesting(nullptr);
  ASSERT_FALSE(superJournal.isEmpty());
  ASSERT_TRUE(QFile::remove(superJournal));
  const QStringList shown = Dialogs().ShownTexts();
  ASSERT_EQ(shown.size(), 6) << shown.join("\n").toStdString();  // each after its confirmation
  EXPECT_TRUE(shown[1].contains(journal + " est un tube nommé (FIFO)")) << shown[1].toStdString();
  EXPECT_TRUE(shown[3].contains(SchemaOf(a_) + " contient un déclencheur « planted » que Vocaris n'a pas fait"))
      << shown[3].toStdString();
  EXPECT_TRUE(shown[5].contains(superJournal + " est un tube nommé (FIFO)")) << shown[5].toStdString();
  EXPECT_EQ(AdminLockDepth(), 0);
  for (const QString& base : {a_, b_}) {
    EXPECT_FALSE(QFile::exists(base + "/NetDir/AdminVocaris.jlk")) << base.toStdString();
    EXPECT_EQ(FileBytes(base + "/NetDir/Utilisateurs_actifs.jlk"), QByteArray()) << base.toStdString();
  }
  // The commits before the refused one stand; the refused one left B as it was.
  EXPECT_EQ(Rows(MainOf(b_), "SELECT Name FROM Pattern"), QStringList{"from A"});
  EXPECT_TRUE(Rows(MainOf(b_), "SELECT 1 FROM VocarUser WHERE \"Prénom\" = 'Zoé'").isEmpty());
  // A link at the destination's database, in English, then in French.
  const QString outside = TestRoot() + "/outside.abs";
  ASSERT_TRUE(QFile::rename(MainOf(b_), outside));
  ASSERT_TRUE(QFile::link(outside, MainOf(b_)));
  const QByteArray outsideBytes = FileBytes(outside);
  for (const auto& [language, says] :
       {std::pair{1, " is not a file of the database but a link"}, std::pair{0, " n'est pas un fichier de la base mais un lien"}}) {
    main_->SetLanguage(language);
    Dialogs().Clear();
    Click(main_->Button8);
    ASSERT_EQ(Dialogs().ShownTexts().size(), 2);
    EXPECT_TRUE(Dialogs().ShownTexts()[1].contains(MainOf(b_) + QString::fromUtf8(says)))
        << Dialogs().ShownTexts()[1].toStdString();
  }
  EXPECT_EQ(FileBytes(outside), outsideBytes);
  main_->SetLanguage(0);
}

// SQLite's and its driver's own words ("file is not a database", "Unable to
// execute statement") reach a box only in the user's words, each on a line
// of its own, the original kept beside them: a synchronisation from a
// source whose database is a text, and the forced structure update of a
// local base whose database is one, in both languages.
TEST_F(AdminWindow, SQLitesOwnWordsAreSaidInTheUsersWords) {
  ASSERT_TRUE(QFile::copy(BuildBinFolder() + "/libVocarUpDate.so", CompanionPath("VocarUpDate.dll")));
  ASSERT_TRUE(main_->Start());
  ChooseSource(a_);
  Dialogs().SetDialogHandler(nullptr);
  ASSERT_EQ(main_->SourceFolder, a_);
  const QByteArray text("This is a text, not a database.\n");
  const QByteArray sourceBytes = FileBytes(MainOf(a_)), localBytes = FileBytes(MainOf(b_));
  for (const auto& [language, words] :
       {std::pair{0, "le fichier n'est pas une base de données (file is not a database)"},
        std::pair{1, "the file is not a readable database (file is not a database)"}}) {
    SCOPED_TRACE(language);
    main_->SetLanguage(language);
    ASSERT_TRUE(WriteBytes(MainOf(a_), text));
    Dialogs().Clear();
    Click(main_->Button8);
    ASSERT_TRUE(WriteBytes(MainOf(a_), sourceBytes));
    ASSERT_TRUE(WriteBytes(MainOf(b_), text));
    Click(main_->Button13);
    ASSERT_TRUE(WriteBytes(MainOf(b_), localBytes));
    const QStringList said = Dialogs().ShownTexts();
    ASSERT_EQ(said.size(), 3) << said.join("\n").toStdString();  // the question, the refusal, the update's end
    for (const QString& box : said.mid(1)) {
      // SQLite's words, then the driver's on the next line, both the user's.
      const QStringList lines = box.split('\r');
      const qsizetype at = lines.indexOf(QString::fromUtf8(words));
      ASSERT_GE(at, 0) << box.toStdString();
      EXPECT_FALSE(lines.value(at + 1).trimmed().isEmpty()) << box.toStdString();
      EXPECT_FALSE(box.contains("Unable to")) << box.toStdString();
    }
  }
  main_->SetLanguage(0);
}

TEST_F(AdminWindow, TheSameBaseOnBothSidesIsRefusedAndTurnsThePanelRed) {
  ASSERT_TRUE(main_->Start());
  Click(main_->Button9);  // A := the local base, already B
  EXPECT_EQ(main_->Panel1->palette().color(QPalette::Window), QColor(Qt::red));
  Click(main_->Button8);
  EXPECT_EQ(Dialogs().ShownTexts(), QStringList({GetAdminText(7010)}));
  EXPECT_FALSE(main_->Button8->isEnabled());
  EXPECT_EQ(AdminLockDepth(), 0);
  EXPECT_FALSE(QFile::exists(b_ + "/NetDir/AdminVocaris.jlk"));
}

TEST_F(AdminWindow, MovingTheLocalBaseTakesBToTheNewPlaceAndSaysWhatTheOldFolderKeeps) {
  ASSERT_TRUE(main_->Start());
  QDir().mkpath(TestRoot() + "/elsewhere");
  Dialogs().SetDialogHandler([&](QDialog& dialog) {
    auto& chooser = dynamic_cast<TForm_ouline&>(dialog);
    chooser.Edit1->setText(TestRoot() + "/elsewhere");
    QTest::mouseClick(chooser.Button_RecBackupDir, Qt::LeftButton);
    return dialog.result();
  });
  const QString old = main_->LocalBase;
  ASSERT_TRUE(QDir().mkpath(old + "/Safe/Save_01-12-2026_10.00.00"));  // a backup the move leaves
  Click(main_->Button12);
  // B was the local base: it follows it, and the panel says so at once.
  EXPECT_TRUE(main_->DestinationValid);
  EXPECT_EQ(main_->DestinationFolder, TestRoot() + "/elsewhere/VocarBase");
  EXPECT_EQ(main_->Data.MainBaseDestination, TestRoot() + "/elsewhere/VocarBase/Base/Base.abs");
  EXPECT_EQ(main_->Button6->text(), QDir::toNativeSeparators(TestRoot() + "/elsewhere/VocarBase"));
  EXPECT_TRUE(main_->Panel1->text().endsWith(GetAdminText(7003) + GetAdminText(7004)))
      << main_->Panel1->text().toStdString();
  // The message names what stays in the old folder.
  const QString said = Dialogs().ShownTexts().join("|");
  EXPECT_TRUE(said.contains("Safe/")) << said.toStdString();
  EXPECT_TRUE(said.contains(QDir::toNativeSeparators(old))) << said.toStdString();
  // The backups are still the program's: never among what may be deleted.
  const QString used = said.section("ne le supprimez pas", 1).section("\r\r", 0, 0);
  EXPECT_TRUE(used.contains("Safe/")) << said.toStdString();
  EXPECT_FALSE(said.section("supprimer vous-même", 1).contains("Safe/")) << said.toStdString();
}

// The move's and the source's choosers open where a base may lie, the
// current base chosen, with the other such places listed; a place outside
// the tree's top becomes its top.
TEST_F(AdminWindow, TheMoveAndSourceChoosersOpenWhereABaseMayLie) {
  const QString system = TestRoot() + "/system";
  ASSERT_TRUE(QDir().mkpath(system + "/var/lib/vocaris"));
  ASSERT_TRUE(QDir().mkpath(TestRoot() + "/mnt"));
  qputenv("VOCARIS_SYSTEM_ROOT", system.toUtf8());
  EXPECT_EQ(BasePlaces(b_ + "/", {TestRoot() + "/mnt", TestRoot() + "/absent", system + "/var/lib/vocaris"}),
            QStringList({QFileInfo(b_).absolutePath(), system + "/var/lib/vocaris", TestRoot() + "/mnt", "/"}));
  ASSERT_TRUE(main_->Start());
  for (QPushButton* button : {main_->Button12, main_->Button5}) {
    SCOPED_TRACE(button->objectName().toStdString());
    bool seen = false;
    Dialogs().SetDialogHandler([&](QDialog& dialog) {
      auto& chooser = dynamic_cast<TForm_ouline&>(dialog);
      seen = true;
      const auto* model = static_cast<const QFileSystemModel*>(chooser.ShellTreeView1->model());
      EXPECT_EQ(model->filePath(chooser.ShellTreeView1->rootIndex()), QFileInfo(b_).absolutePath());
      EXPECT_EQ(model->filePath(chooser.ShellTreeView1->currentIndex()), b_);
      EXPECT_EQ(chooser.Edit1->text(), b_);
      EXPECT_FALSE(chooser.ListPlaces->isHidden());
      QStringList places;
      for (int i = 0; i < chooser.ListPlaces->count(); ++i) places << chooser.ListPlaces->item(i)->text();
      EXPECT_EQ(places.value(0), QFileInfo(b_).absolutePath());
      EXPECT_EQ(places.value(1), system + "/var/lib/vocaris");
      EXPECT_EQ(places.last(), "/");
      chooser.ListPlaces->setCurrentRow(1);
      // The place is shown inside the tree (made its top when it lay outside).
      const QString top = model->filePath(chooser.ShellTreeView1->rootIndex());
      EXPECT_TRUE((system + "/var/lib/vocaris/").startsWith(top + "/")) << top.toStdString();
      EXPECT_EQ(model->filePath(chooser.ShellTreeView1->currentIndex()), system + "/var/lib/vocaris");
      EXPECT_EQ(chooser.Edit1->text(), system + "/var/lib/vocaris");
      chooser.ListPlaces->setCurrentRow(chooser.ListPlaces->count() - 1);  // "/": outside any other top
      EXPECT_EQ(model->filePath(chooser.ShellTreeView1->rootIndex()), "/");
      return int(QDialog::Rejected);
    });
    Click(button);
    EXPECT_TRUE(seen);
  }
  Dialogs().SetDialogHandler(nullptr);
  qunsetenv("VOCARIS_SYSTEM_ROOT");
}

// The forced structure update says when it is done, and when it failed.
TEST_F(AdminWindow, TheForcedStructureUpdateSaysHowItEnded) {
  ASSERT_TRUE(main_->Start());
  for (const bool done : {true, false}) {
    Dialogs().Clear();
    main_->StructureUpdate = [done] { return done; };
    Click(main_->Button13);
    EXPECT_EQ(Dialogs().ShownTexts(),
              QStringList{done ? StructureUpdateDoneText(main_->LocalBase) : GetAdminText(7019)});
  }
  EXPECT_TRUE(StructureUpdateDoneText(b_).contains(QDir::toNativeSeparators(b_)));
  // The real library refuses a base holding a pupil's trigger: the cause is
  // said on screen and kept in the operations' journal, in either language.
  main_->StructureUpdate = nullptr;
  ASSERT_TRUE(QFile::copy(BuildBinFolder() + "/libVocarUpDate.so", CompanionPath("VocarUpDate.dll")));
  ASSERT_TRUE(Exec(MainOf(main_->LocalBase), "CREATE TRIGGER planted AFTER INSERT ON VocarData BEGIN DELETE FROM VocarUser; END"));
  for (const int language : {0, 1}) {
    AdminLanguageSetting = uint8_t(language);
    Dialogs().Clear();
    Click(main_->Button13);
    const QString said = Dialogs().ShownTexts().join("\n");
    EXPECT_TRUE(said.startsWith(GetAdminText(7019))) << said.toStdString();
    EXPECT_TRUE(said.contains(language ? "holds a trigger \"planted\" that the suite did not make"
                                       : "contient un déclencheur « planted » que Vocaris n'a pas fait"))
        << said.toStdString();
    QFile journal(AdminJournalPath());
    ASSERT_TRUE(journal.open(QIODevice::ReadOnly));
    EXPECT_TRUE(DecodeJournal(journal.readAll()).contains(language ? "\"planted\"" : "« planted »"));
  }
  AdminLanguageSetting = 0;
}

// The structure update rewrites the base's files: after the restore window
// only when a base was restored there.
TEST_F(AdminWindow, TheStructureUpdateFollowsTheRestoreWindowOnlyWhenABaseWasRestored) {
  ASSERT_TRUE(main_->Start());
  int updates = 0;
  main_->StructureUpdate = [&] {
    ++updates;
    return true;
  };
  Dialogs().SetDialogHandler([](QDialog& dialog) {
    EXPECT_NE(dynamic_cast<TForm_BaseRecup*>(&dialog), nullptr);
    return int(QDialog::Rejected);
  });
  Click(main_->Button3);
  EXPECT_EQ(updates, 0);
  Dialogs().SetDialogHandler([&](QDialog& dialog) {
    dynamic_cast<TForm_BaseRecup&>(dialog).LastRestoredBase = b_;
    return int(QDialog::Rejected);
  });
  Click(main_->Button3);
  EXPECT_EQ(updates, 1);
  Dialogs().SetDialogHandler(nullptr);
}


// After the restore window, the structure update says message 7001 only of
// a base whose structure is older than the program's; a restore over a
// damaged base has said what it replaced, and nothing more is said; any
// other failure of the update is said with its cause. The real library, in
// both languages: a backup's trigger of its own makes the update fail, a
// table it lacks makes it old.
TEST_F(AdminWindow, AfterARestoreTheStructureUpdateSays7001OnlyOfAnOldStructure) {
  main_.reset();
  ASSERT_TRUE(QFile::copy(BuildBinFolder() + "/libVocarUpDate.so", CompanionPath("VocarUpDate.dll")));
  const QString safe = b_ + "/Safe";
  ASSERT_EQ(BackupBase(b_, safe, 5, true, QDateTime(QDate(2026, 12, 1), QTime(9, 0, 0))), TBackupResult::Done);
  const QString backup = safe + "/" + ReadSaveList(safe).names.value(0);
  const QByteArray sound[] = {FileBytes(MainOf(b_)), FileBytes(SchemaOf(b_)), FileBytes(backup + "/Base.abs")};
  const struct {
    bool damagedBase, oldBackup, updateFails;
    int said;  // 0 nothing more, 7001, or 7019 with its cause
  } cases[] = {
      {false, false, true, 7019}, {true, false, true, 0}, {false, true, true, 7001},
      {true, true, true, 7001},   {false, true, false, 0}, {true, false, false, 0},
  };
  int language = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << "damaged " << c.damagedBase << ", old " << c.oldBackup << ", fails "
                                    << c.updateFails);
    const bool english = language == 1;
    AdminLanguageSetting = uint8_t(language);
    language = 1 - language;
    ASSERT_TRUE(WriteBytes(MainOf(b_), sound[0]) && WriteBytes(SchemaOf(b_), sound[1]) &&
                WriteBytes(backup + "/Base.abs", sound[2]));
    if (c.oldBackup) ASSERT_TRUE(Exec(backup + "/Base.abs", "DROP TABLE Pattern"));
    if (c.updateFails)
      ASSERT_TRUE(Exec(backup + "/Base.abs", "CREATE TRIGGER planted AFTER INSERT ON VocarData BEGIN SELECT 1; END"));
    if (c.damagedBase) ASSERT_NO_FATAL_FAILURE(DamageOnePage(MainOf(b_)));
    TForm_Main main;
    main.PasswordCheck = [] { return true; };
    ASSERT_TRUE(main.Start());
    const QStringList said = RestoreThrough(main);
    ASSERT_GE(said.size(), 2) << said.join("\n").toStdString();
    EXPECT_TRUE(said[1].startsWith(english ? "The restore is done" : "La récupération est faite"))
        << said.join("\n").toStdString();
    ASSERT_EQ(said.size(), c.said == 0 ? 2 : 3) << said.join("\n").toStdString();
    if (c.said == 0) continue;
    EXPECT_EQ(said[2].startsWith(GetAdminText(7001)), c.said == 7001) << said[2].toStdString();
    EXPECT_EQ(said[2].startsWith(GetAdminText(7019)), c.said == 7019) << said[2].toStdString();
    EXPECT_TRUE(said[2].contains(english ? "a trigger \"planted\"" : "un déclencheur « planted »"))
        << said[2].toStdString();
  }
  AdminLanguageSetting = 0;
}

// Another account asks the system for the rights; what the system answers
// decides: the elevated run's own status, or a window that says why and
// what to do instead, in the account's language.
TEST_F(AdminWindow, AFailedElevationIsSaidWithWhatToDoInTheAccountsLanguage) {
  QStringList passed;
  int answer = 0;
  SetElevationRunnerForTesting([&](const QString& program, const QStringList& arguments) {
    passed = QStringList{program} + arguments;
    return answer;
  });
  EXPECT_EQ(ElevateAdministration("/usr/lib/vocaris/AdminVocaris", 1), 0);
  EXPECT_EQ(passed, QStringList({"/usr/lib/vocaris/AdminVocaris", "--language=en"}));
  EXPECT_TRUE(Dialogs().Shown().isEmpty());
  answer = 3;  // the elevated run's own failure is its own to say
  EXPECT_EQ(ElevateAdministration("/usr/lib/vocaris/AdminVocaris", 0), 3);
  EXPECT_EQ(passed.last(), "--language=fr");
  EXPECT_TRUE(Dialogs().Shown().isEmpty());
  // A refusal is told apart from a session where nothing could ask; only the
  // latter is sent to install an authentication agent.
  for (const auto& [status, language, cause, agent] :
       {std::tuple{kElevationNoAgent, 0, "aucun agent d'authentification", true},
        std::tuple{kElevationNoAgent, 1, "no authentication agent", true},
        std::tuple{127, 0, "mot de passe non accepté, ou compte non autorisé", false},
        std::tuple{127, 1, "the password was not accepted, or the account may not have them", false},
        std::tuple{kElevationWrongPassword, 0, "mot de passe de l'administrateur de l'ordinateur n'a pas été accepté", false},
        std::tuple{kElevationWrongPassword, 1, "password was not accepted: the Vocaris administration", false},
        std::tuple{126, 0, "a été fermée", false}, std::tuple{126, 1, "was closed", false},
        std::tuple{kElevationNotStarted, 1, "\"pkexec\" command", true}}) {
    SCOPED_TRACE(status);
    Dialogs().Clear();
    answer = status;
    AdminLanguageSetting = static_cast<uint8_t>(language);
    EXPECT_EQ(ElevateAdministration("/usr/lib/vocaris/AdminVocaris", language), 1);
    ASSERT_EQ(Dialogs().ShownTexts().size(), 1);
    const QString text = Dialogs().ShownTexts()[0];
    EXPECT_TRUE(text.contains(cause)) << text.toStdString();
    EXPECT_TRUE(text.contains("sudo AdminVocaris")) << text.toStdString();
    EXPECT_EQ(text.contains("lxpolkit"), agent) << text.toStdString();
    EXPECT_EQ(text.contains("agent"), agent) << text.toStdString();
  }
  AdminLanguageSetting = 0;
  SetElevationRunnerForTesting(nullptr);
}

// Started from a menu, with no agent registered, pkexec has no terminal to
// ask in either and ends with its own failure: the window says that nothing
// could ask, and what to do, never that the rights were refused.
TEST_F(AdminWindow, AMenuStartWithNoAuthenticationAgentIsSaidAsSuchInBothLanguages) {
  const TScriptedPkexec pkexec("menu start", kPkexecNoTerminal);
  for (const auto& [language, cause] : {std::pair{0, "aucun agent d'authentification ne tourne"},
                                        std::pair{1, "no authentication agent runs"}}) {
    SCOPED_TRACE(language);
    Dialogs().Clear();
    AdminLanguageSetting = static_cast<uint8_t>(language);
    EXPECT_EQ(ElevateAdministration("/usr/lib/vocaris/AdminVocaris", language), 1);
    ASSERT_EQ(Dialogs().ShownTexts().size(), 1);
    const QString text = Dialogs().ShownTexts()[0];
    EXPECT_TRUE(text.contains(cause)) << text.toStdString();
    EXPECT_TRUE(text.contains("lxpolkit")) << text.toStdString();
    EXPECT_FALSE(text.contains(language == 0 ? "a refusé" : "refused")) << text.toStdString();
  }
  AdminLanguageSetting = 0;
}

// The program starts in the language the account chose for the suite, or
// the one its unprivileged run passed on.
TEST_F(AdminWindow, StartsInTheAccountsLanguage) {
  EXPECT_EQ(AdminStartLanguage({"AdminVocaris"}), 0);
  TRegistry user(RegistryRoot::CurrentUser);
  ASSERT_TRUE(user.OpenKey("Software\\Vocaris", true));
  ASSERT_TRUE(user.WriteInteger("Vocar_Lang", 1));
  EXPECT_EQ(AdminStartLanguage({"AdminVocaris"}), 1);
  EXPECT_EQ(AdminStartLanguage({"AdminVocaris", "--language=fr"}), 0);
  ASSERT_TRUE(user.WriteInteger("Vocar_Lang", 0));
  EXPECT_EQ(AdminStartLanguage({"AdminVocaris", "--language=en"}), 1);
}

// "Cancel the last local restore" is offered only while the restore can be
// undone: both copies it kept are there and sound. A restore over a base
// whose main or curriculum database was damaged keeps that file as it was,
// which puts nothing back: the button stays off after the restore window,
// and after the program's next start. Closing the restore window says no
// more than the restore's own box did: the base restored has the current
// structure.
TEST_F(AdminWindow, TheLastRestoreIsOfferedForCancellingOnlyFromSoundCopies) {
  main_.reset();
  ASSERT_TRUE(QFile::copy(BuildBinFolder() + "/libVocarUpDate.so", CompanionPath("VocarUpDate.dll")));
  ASSERT_EQ(BackupBase(b_, b_ + "/Safe", 5, true, QDateTime(QDate(2026, 12, 1), QTime(9, 0, 0))), TBackupResult::Done);
  const QByteArray sound[] = {FileBytes(MainOf(b_)), FileBytes(SchemaOf(b_))};
  const struct {
    QString damaged;
    bool cancellable;
  } cases[] = {{QString(), true}, {MainOf(b_), false}, {SchemaOf(b_), false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.damaged.toStdString());
    ASSERT_TRUE(WriteBytes(MainOf(b_), sound[0]) && WriteBytes(SchemaOf(b_), sound[1]));
    if (!c.damaged.isEmpty()) ASSERT_NO_FATAL_FAILURE(DamageOnePage(c.damaged));
    TForm_Main main;
    main.PasswordCheck = [] { return true; };
    ASSERT_TRUE(main.Start());
    const QStringList said = RestoreThrough(main);
    ASSERT_EQ(said.size(), 2) << said.join("\n").toStdString();  // the question, the restore's own box
    EXPECT_TRUE(said[1].startsWith("La récupération est faite")) << said.join("\n").toStdString();
    ASSERT_NO_FATAL_FAILURE(Judged(main));
    EXPECT_EQ(main.Button4->isEnabled(), c.cancellable);
    TForm_Main restarted;
    restarted.PasswordCheck = [] { return true; };
    ASSERT_TRUE(restarted.Start());
    ASSERT_NO_FATAL_FAILURE(Judged(restarted));
    EXPECT_EQ(restarted.Button4->isEnabled(), c.cancellable);
  }
}

TEST_F(AdminWindow, BacksUpAndCancelsTheLastLocalRestoreFromTheMainWindow) {
  QDir().mkpath(b_ + "/Base/backup");
  QDir().mkpath(b_ + "/ShemaBase/backup");
  ASSERT_TRUE(QFile::copy(MainOf(b_), b_ + "/Base/backup/Base.abs"));
  ASSERT_TRUE(QFile::copy(SchemaOf(b_), b_ + "/ShemaBase/backup/SchemaBase.abs"));
  MarkPair(b_ + "/Base/backup/Base.abs", b_ + "/ShemaBase/backup/SchemaBase.abs", "kept");
  ASSERT_TRUE(main_->Start());
  // The backup window opens from its button; its own button backs the local base up.
  Dialogs().SetDialogHandler([&](QDialog& dialog) {
    auto& window = dynamic_cast<TForm_BaseSave&>(dialog);
    QTest::mouseClick(window.Button1, Qt::LeftButton);
    return int(QDialog::Accepted);
  });
  Click(main_->Button2);
  EXPECT_EQ(ReadSaveList(b_ + "/Safe").names.size(), 1);
  Dialogs().SetDialogHandler(nullptr);
  Dialogs().Clear();
  ASSERT_NO_FATAL_FAILURE(Judged(*main_));
  Click(main_->Button4);
  EXPECT_EQ(BaseTags(b_), "kept/kept");
  // Asked, then said once done.
  const QStringList shown = Dialogs().ShownTexts();
  ASSERT_EQ(shown.size(), 2) << shown.join("\n").toStdString();
  // Both name the action as the button clicked names it.
  EXPECT_EQ(shown[0], CancelRestoreQuestionFor(b_, GetAdminText(7053)));
  EXPECT_EQ(shown[1], RestoreCancelledText(b_, GetAdminText(7053)));
  for (const QString& text : shown) EXPECT_TRUE(text.startsWith("« " + GetAdminText(7053) + " »")) << text.toStdString();
  EXPECT_FALSE(main_->Button4->isEnabled());
  EXPECT_TRUE(DecodeJournal(FileBytes(AdminJournalPath())).contains("Local  " + QDir::toNativeSeparators(b_)));
  EXPECT_EQ(FileBytes(b_ + "/NetDir/Utilisateurs_actifs.jlk"), QByteArray());
}

// The move's field, typed: a place that already ends with the base folder's
// own name is that folder, never a VocarBase inside it; any other place gets
// its VocarBase folder.
TEST_F(AdminWindow, AMoveToAPlaceTypedWithTheBaseFoldersNameTakesThatFolder) {
  ASSERT_TRUE(main_->Start());
  const QString root = TestRoot();
  const struct {
    QString typed;
    QString base;
  } cases[] = {
      {root + "/one/VocarBase", root + "/one/VocarBase"},
      {root + "/two/VocarBase/", root + "/two/VocarBase"},
      {root + "/three/vocarbase", root + "/three/vocarbase"},
      {root + "/four", root + "/four/VocarBase"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.typed.toStdString());
    ASSERT_TRUE(QDir().mkpath(QFileInfo(c.base).path()));
    Dialogs().SetDialogHandler([&](QDialog& dialog) {
      auto& chooser = dynamic_cast<TForm_ouline&>(dialog);
      QTest::keyClick(chooser.Edit1, Qt::Key_A, Qt::ControlModifier);
      QTest::keyClicks(chooser.Edit1, c.typed);
      QTest::mouseClick(chooser.Button_RecBackupDir, Qt::LeftButton);
      return dialog.result();
    });
    Dialogs().Clear();
    Click(main_->Button12);
    Dialogs().SetDialogHandler(nullptr);
    EXPECT_EQ(main_->LocalBase, c.base);
    EXPECT_TRUE(QFileInfo(MainOf(c.base)).isFile());
    EXPECT_FALSE(QFileInfo::exists(c.base + "/VocarBase"));
    EXPECT_TRUE(Dialogs().ShownTexts().value(0).endsWith("\r" + QDir::toNativeSeparators(c.base) + " ?"))
        << Dialogs().ShownTexts().join("\n").toStdString();
  }
}

TEST_F(AdminWindow, ChooserAcceptsOnlyWhatItsModeAsksFor) {
  const QString flat = TestRoot() + "/flat";  // both databases directly in the folder
  ASSERT_TRUE(WriteBytes(flat + "/Base.abs", "x"));
  ASSERT_TRUE(WriteBytes(flat + "/SchemaBase.abs", "y"));
  const QString tree = TestRoot() + "/tree";  // empty Base and ShemaBase
  QDir().mkpath(tree + "/Base");
  QDir().mkpath(tree + "/ShemaBase");
  const QString file = TestRoot() + "/un-fichier";
  ASSERT_TRUE(WriteBytes(file, "z"));
  struct Case {
    int mode;
    QString folder;
    int result;    // 0: refused, the chooser stays open
    QString why;   // the reason the refusal gives
  } cases[] = {{kChooseBaseFolder, flat, kChooseBaseFolder, {}},
               {kChooseBaseFolder, tree, 0, "Base.abs n'y est pas (ni dans son sous-dossier Base)"},
               {kChooseBaseTree, tree, kChooseBaseTree, {}},
               {kChooseBaseTree, flat, 0, "il n'a pas les sous-dossiers Base et ShemaBase"},
               {kChooseAnyFolder, tree, kChooseAnyFolder, {}},
               {kChooseBaseFolder, TestRoot() + "/none", 0, ": le dossier " + TestRoot() + "/none n'existe pas"},
               {kChooseBaseFolder, file, 0, "n'est pas un dossier"},
               {kChooseAnyFolder, "  ", 0, "aucun dossier n'est indiqué"}};
  for (const Case& c : cases) {
    TForm_ouline chooser;
    chooser.SetMode(c.mode, "t");
    chooser.show();
    Dialogs().Clear();
    chooser.Edit1->setText(c.folder);
    QTest::mouseClick(chooser.Button_RecBackupDir, Qt::LeftButton);
    EXPECT_EQ(chooser.result(), c.result) << c.mode << " " << c.folder.toStdString();
    if (c.result) {
      EXPECT_TRUE(Dialogs().ShownTexts().isEmpty());
    } else {
      ASSERT_EQ(Dialogs().ShownTexts().size(), 1);
      EXPECT_TRUE(Dialogs().ShownTexts()[0].startsWith("Répertoire non valide : ")) << c.folder.toStdString();
      EXPECT_TRUE(Dialogs().ShownTexts()[0].contains(c.why)) << Dialogs().ShownTexts()[0].toStdString();
    }
  }
  AdminLanguageSetting = 1;
  EXPECT_EQ(ChosenFolderFault(TestRoot() + "/none", kChooseBaseFolder),
            "The folder " + TestRoot() + "/none does not exist.");
  AdminLanguageSetting = 0;
  EXPECT_TRUE(QDir(flat + "/NetDir").exists());

  // Designation: closing without a change, for this and another computer;
  // "Défaire" brings back the folder shown at the start.
  DesignatedBaseText = a_;
  for (int target : {int(kTargetThisComputer), int(kTargetOtherComputer)}) {
    TForm_ouline chooser;
    chooser.SetMode(kChooseDesignation, "t");
    chooser.ChooserTarget = target;
    chooser.show();
    QTest::mouseClick(chooser.Button_Exit, Qt::LeftButton);
    EXPECT_EQ(chooser.result(), target + 2);
  }
  TForm_ouline chooser;
  chooser.SetMode(kChooseDesignation, "t");
  chooser.show();
  chooser.Edit1->setText(b_);
  QTest::mouseClick(chooser.Button_RecBackupDir, Qt::LeftButton);
  EXPECT_EQ(DesignatedBaseText, b_);
  // The field keeps the folder taken, even once the tree has the focus (a
  // tree without a current folder would put its first one there).
  chooser.ShellTreeView1->setFocus();
  QApplication::processEvents();
  EXPECT_EQ(chooser.Edit1->text(), b_);
  QTest::mouseClick(chooser.Button_Annule, Qt::LeftButton);
  EXPECT_EQ(DesignatedBaseText, a_);
  EXPECT_EQ(chooser.Label2->text(), a_);
  DesignatedBaseText.clear();
}

TEST_F(AdminWindow, PasswordIsDefinedTwiceThenAskedAndNeverStoredInTheClear) {
  {
    TForm_Pass window;
    window.show();
    QTest::mouseClick(window.Button1, Qt::LeftButton);  // none stored: define one
    EXPECT_EQ(window.PassState(), TForm_Pass::kNewPassword);
    QTest::mouseClick(window.Button1, Qt::LeftButton);  // an empty password is refused
    EXPECT_EQ(window.PassState(), TForm_Pass::kNewPassword);
    QTest::keyClicks(window.Edit1, "Cle-Sol");
    QTest::keyClick(window.Edit1, Qt::Key_Return);
    EXPECT_EQ(window.PassState(), TForm_Pass::kConfirming);
    QTest::keyClicks(window.Edit1, "Cle-Sol");
    QTest::mouseClick(window.Button1, Qt::LeftButton);
    EXPECT_EQ(window.PassState(), TForm_Pass::kPasswordSet);
    EXPECT_EQ(window.Button1->text(), "Ouvrir");
    QTest::mouseClick(window.Button1, Qt::LeftButton);
    EXPECT_EQ(window.result(), int(kAdminPasswordRight));
  }
  TRegistry reg(RegistryRoot::LocalMachine);
  ASSERT_TRUE(reg.OpenKeyReadOnly("SOFTWARE\\Ormavel\\Vocaris"));
  const QString stored = reg.ReadString("AdminPassW").value_or(QString());
  EXPECT_FALSE(stored.contains("Cle-Sol"));
  EXPECT_EQ(CheckAdminPassword("Cle-Sol"), kAdminPasswordRight);
  EXPECT_EQ(CheckAdminPassword("cle-sol"), kAdminPasswordWrong);  // letter case counts
  EXPECT_EQ(CheckAdminPassword(""), kAdminPasswordWrong);

  TForm_Pass again;
  again.show();
  QTest::keyClicks(again.Edit1, "faux");
  QTest::mouseClick(again.Button4, Qt::LeftButton);  // change without the current one
  EXPECT_EQ(Dialogs().ShownTexts().last(), "Mot de passe invalide");
  QTest::keyClicks(again.Edit1, "Cle-Sol");
  QTest::mouseClick(again.Button1, Qt::LeftButton);
  EXPECT_EQ(again.result(), int(kAdminPasswordRight));
}

// Once English is chosen in the password window, every box and prompt that
// follows is English.
TEST_F(AdminWindow, AfterChoosingEnglishThePasswordWindowSpeaksEnglishThroughout) {
  AdminLanguageSetting = 0;
  TForm_Pass window;
  window.show();
  window.ComboBox2->setCurrentIndex(1);
  EXPECT_EQ(window.windowTitle(), "Administrator password");
  QTest::mouseClick(window.Button1, Qt::LeftButton);  // none stored: define one
  EXPECT_EQ(window.Label2->text(), "Enter the new password");
  QTest::mouseClick(window.Button1, Qt::LeftButton);  // empty
  QTest::keyClicks(window.Edit1, "orgue");
  QTest::mouseClick(window.Button1, Qt::LeftButton);
  EXPECT_EQ(window.Label2->text(), "Confirm the new password");
  QTest::keyClicks(window.Edit1, "orgeu");
  QTest::mouseClick(window.Button1, Qt::LeftButton);
  EXPECT_EQ(Dialogs().ShownTexts(),
            QStringList({"No password was found\rYou must define a password.", "The password cannot be empty",
                         "The two passwords are not the same"}));
  // Back to French, the prompt of the state follows.
  window.ComboBox2->setCurrentIndex(0);
  EXPECT_EQ(window.Label2->text(), "Entrez le nouveau mot de passe");
  AdminLanguageSetting = 0;
}

TEST_F(AdminWindow, APasswordOfAnOlderInstallationIsRecognisedThenHashed) {
  TRegistry reg(RegistryRoot::LocalMachine);
  ASSERT_TRUE(reg.OpenKey("SOFTWARE\\Ormavel\\Vocaris", true));
  ASSERT_TRUE(reg.WriteString("AdminPassW", ScrambleAdminPassword("orgue")));
  EXPECT_EQ(CheckAdminPassword("orgues"), kAdminPasswordWrong);
  EXPECT_EQ(CheckAdminPassword("orgue"), kAdminPasswordRight);
  EXPECT_NE(reg.ReadString("AdminPassW").value_or(QString()), ScrambleAdminPassword("orgue"));
  EXPECT_EQ(CheckAdminPassword("orgue"), kAdminPasswordRight);
  // Scrambling: the same length, a one-letter difference stays in its place.
  const QString x = ScrambleAdminPassword("abcd"), y = ScrambleAdminPassword("abXd");
  EXPECT_EQ(x.size(), 4);
  EXPECT_EQ(x.left(2), y.left(2));
  EXPECT_NE(x[2], y[2]);
  EXPECT_EQ(x[3], y[3]);
  // An empty stored value is "no password", never an empty password.
  ASSERT_TRUE(reg.WriteString("AdminPassW", ""));
  EXPECT_EQ(CheckAdminPassword(""), kAdminPasswordMissing);
}

TEST_F(AdminWindow, AFailedStoreIsSaidAndDoesNotOpenTheProgram) {
  TForm_Pass window;
  window.show();
  QTest::mouseClick(window.Button1, Qt::LeftButton);
  QTest::keyClicks(window.Edit1, "piano");
  QTest::mouseClick(window.Button1, Qt::LeftButton);
  QTest::keyClicks(window.Edit1, "piano");
  const QByteArray machine = qgetenv("VOCARIS_REGISTRY_MACHINE");
  QFile blocker(TestRoot() + "/blocker");
  ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
  qputenv("VOCARIS_REGISTRY_MACHINE", QByteArray(TestRoot().toUtf8() + "/blocker/machine.ini"));
  QTest::mouseClick(window.Button1, Qt::LeftButton);
  qputenv("VOCARIS_REGISTRY_MACHINE", machine);
  EXPECT_TRUE(Dialogs().ShownTexts().last().startsWith("Le mot de passe n'a pas pu être enregistré"));
  EXPECT_EQ(window.PassState(), TForm_Pass::kNewPassword);
  EXPECT_NE(window.result(), int(kAdminPasswordRight));
}

// F1 in any control of any window of the program, the main window's Help
// menu and each dialog's help button open the program's own page of the
// suite's help, in the language of the run.
TEST_F(AdminWindow, EveryWindowOpensTheProgramsHelpPageInItsLanguage) {
  // The pages as the build installs them beside the programs.
  for (const char* folder : {"Vocaris", "Vocaris_eng"}) {
    const QString page = QString("/help/%1/%2.html").arg(folder).arg(kAdminHelpContext);
    ASSERT_TRUE(WriteBytes(TestProgramFolder() + page, FileBytes(BuildBinFolder() + page))) << page.toStdString();
  }
  ASSERT_TRUE(main_->Start());
  ASSERT_TRUE(AppendJournalEntry({GetAdminText(7125), "A", "B"}));
  THelpRecorder help;
  for (int language : {0, 1}) {
    SCOPED_TRACE(language);
    main_->SetLanguage(language);
    const QString page = TestProgramFolder() + (language ? "/help/Vocaris_eng/" : "/help/Vocaris/") +
                         QString::number(kAdminHelpContext) + ".html";
    EXPECT_TRUE(FileBytes(page).contains("<h1>AdminVocaris"));
    // Each way in opens that page once (at the window's paragraph when it
    // has one) and closes no window.
    const auto opens = [&](const char* how, const std::function<void()>& ask, const char* paragraph = nullptr) {
      help.Clear();
      QWidgetList shown;
      for (QWidget* w : QApplication::topLevelWidgets())
        if (w->isVisible()) shown << w;
      ask();
      QApplication::processEvents();
      const QString target = paragraph ? page + "#" + paragraph : page;
      EXPECT_EQ(help.Requests(), QList<THelpRequest>({{THelpRequest::Page, target}})) << how;
      for (QWidget* w : shown) EXPECT_TRUE(w->isVisible()) << how << ": a window closed";
    };
    main_->show();
    opens("main window, F1", [&] { QTest::keyClick(main_->Button5, Qt::Key_F1); });
    opens("main window, menu", [&] { main_->ActionHelp->trigger(); });
    EXPECT_EQ(main_->MenuHelp->title(), language ? "Help" : "Aide");
    TForm_BaseSave save;
    save.show();
    QApplication::setActiveWindow(&save);  // F1 goes to the window in front
    opens("backup, F1", [&] { QTest::keyClick(save.Edit1, Qt::Key_F1); }, kAdminHelpBackups);
    opens("backup, button", [&] { QTest::mouseClick(save.HelpButton, Qt::LeftButton); }, kAdminHelpBackups);
    TForm_BaseRecup restore;
    restore.show();
    QApplication::setActiveWindow(&restore);  // F1 goes to the window in front
    opens("restore, F1", [&] { QTest::keyClick(restore.RadioGroup1, Qt::Key_F1); }, kAdminHelpBackups);
    opens("restore, button", [&] { QTest::mouseClick(restore.HelpButton, Qt::LeftButton); }, kAdminHelpBackups);
    TForm_AdminVocaris designation;
    designation.show();
    QApplication::setActiveWindow(&designation);  // F1 goes to the window in front
    opens("designation, F1", [&] { QTest::keyClick(designation.Button1, Qt::Key_F1); }, kAdminHelpPlaces);
    opens("designation, button", [&] { QTest::mouseClick(designation.HelpButton, Qt::LeftButton); }, kAdminHelpPlaces);
    EXPECT_EQ(designation.HelpButton->text(), language ? "Help" : "Aide");
    // The folder chooser: the paragraph of what the folder is chosen for.
    TForm_ouline chooser;
    chooser.show();
    QApplication::setActiveWindow(&chooser);  // F1 goes to the window in front
    chooser.SetMode(kChooseBaseFolder, "sync");
    opens("chooser, F1 in the tree", [&] { QTest::keyClick(chooser.ShellTreeView1, Qt::Key_F1); }, kAdminHelpSync);
    chooser.SetMode(kChooseAnyFolder, "backup");
    opens("chooser, F1 in the field", [&] { QTest::keyClick(chooser.Edit1, Qt::Key_F1); }, kAdminHelpBackups);
    chooser.SetMode(kChooseDesignation, "designation");
    opens("chooser, button", [&] { QTest::mouseClick(chooser.HelpButton, Qt::LeftButton); }, kAdminHelpPlaces);
    TForm_Pass password;
    password.show();
    QApplication::setActiveWindow(&password);  // F1 goes to the window in front
    opens("password, F1", [&] { QTest::keyClick(password.Edit1, Qt::Key_F1); });
    opens("password, button", [&] { QTest::mouseClick(password.HelpButton, Qt::LeftButton); });
    TForm_Log log;
    log.LoadJournal();
    log.show();
    QApplication::setActiveWindow(&log);  // F1 goes to the window in front
    opens("journal, F1", [&] { QTest::keyClick(log.Memo, Qt::Key_F1); });
    opens("journal, button", [&] { QTest::mouseClick(log.ButtonHelp, Qt::LeftButton); });
    EXPECT_EQ(log.ButtonClose->text(), language ? "Close" : "Fermer");
    EXPECT_EQ(log.windowTitle().startsWith("Log"), language == 1);
  }
  main_->SetLanguage(0);
}

// The main window opens within the screen, title bar included.
TEST_F(AdminWindow, TheMainWindowOpensWithinTheScreen) {
  TProgramFont font;
  TForm_Main main;
  const QSize area = ClientAreaOf(QGuiApplication::primaryScreen()->availableGeometry().size());
  EXPECT_LE(main.height(), area.height());
  EXPECT_LE(main.width(), area.width());
}

TEST_F(AdminWindow, RelabelsInEnglishFromTheMenuAndSavesScreenshotsInBothLanguages) {
  ASSERT_TRUE(main_->Start());
  ASSERT_TRUE(AppendJournalEntry({GetAdminText(7125), "A", "B"}));
  for (const char* suffix : {"fr", "en"}) {
    if (QString(suffix) == "en") {
      main_->ActionEnglish->trigger();
      EXPECT_EQ(main_->Button8->text(), "Run synchronization");
      EXPECT_EQ(main_->Panel1->text(), "Undesignated database to Local database");
    }
    main_->resize(main_->sizeHint().expandedTo(QSize(1060, 780)));
    Shoot(*main_, QString("admin_main_") + suffix);
    TForm_Pass password;
    Shoot(password, QString("admin_password_") + suffix);
    TForm_ouline chooser;
    chooser.SetMode(kChooseAnyFolder, GetAdminText(7015));
    chooser.Label1->setText(GetAdminText(7095));
    chooser.Label2->setText(b_);
    chooser.GroupBox1->setTitle(GetAdminText(7096));
    chooser.ShowRootChoice(false);
    chooser.OpenAtBasePlaces(b_);
    Shoot(chooser, QString("admin_chooser_") + suffix);
    TForm_Log log;
    log.LoadJournal();
    Shoot(log, QString("admin_journal_") + suffix);
  }
  // The password window's language choice relabels it at once.
  AdminLanguageSetting = 0;
  TForm_Pass password;
  password.show();
  QTest::mouseClick(password.ComboBox2, Qt::LeftButton);
  password.ComboBox2->setCurrentIndex(1);
  EXPECT_EQ(password.Button4->text(), "Change the password");
  EXPECT_EQ(AdminLanguageSetting, 1);
}

}  // namespace
}  // namespace vocaris::testing
