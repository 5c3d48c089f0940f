/*
 * Runs the administration program: it sets up the application, checks the user's rights and
 * password, then offers backup, restore, move, designation of a remote base and synchronisation
 * from one main window. A synchronisation has two sides, each made of a folder, a validity flag
 * and file paths in Data. Choosing a side resolves its files first, then goes through AfterChoice,
 * which refreshes the button and direction panel that depend on it. Operations started here that
 * rewrite a base run between TakeAdminLock and ReleaseAdminLock. The restore's safety copies are
 * judged on worker threads, which must have ended before those copies are replaced.
 */
#include "admin/admin_main_window.h"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGroupBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLibrary>
#include <QMenuBar>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QThread>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>
#include <atomic>
#include <sys/stat.h>
#include <unistd.h>

#include "admin/admin_backup.h"
#include "admin/admin_elevation.h"
#include "dbstructure/base_swap.h"
#include "foundation/language.h"
#include "admin/admin_base.h"
#include "admin/admin_files.h"
#include "admin/admin_help.h"
#include "admin/admin_journal.h"
#include "admin/admin_lock.h"
#include "admin/admin_messages.h"
#include "admin/admin_working.h"
#include "dbstructure/base_database.h"
#include "dbstructure/base_names.h"
#include "dbstructure/connection.h"
#include "dbstructure/held_base.h"
#include "platform/base_folder.h"
#include "foundation/language.h"
#include "admin/admin_password.h"
#include "admin/backup_windows.h"
#include "admin/designation_dialog.h"
#include "admin/folder_chooser.h"
#include "foundation/help_loader.h"
#include "platform/help.h"
#include "platform/dialogs.h"
#include "platform/mm_timer.h"
#include "platform/system.h"
#include "platform/quit_signals.h"
#include "shell/base_dir.h"
#include "shell/base_session.h"
#include "shell/rights.h"

namespace vocaris {

// Starts true, as no remote base has been looked at yet. Start sets it back to true before its
// checks and clears it when GetRemoteBaseDir gives a valid base; DesignateRemoteBase then
// recomputes it after a change of designation.
bool NoValidRemoteBase = true;

namespace {

// The macro must expand to a string literal, since the two pieces are joined by the compiler as
// adjacent literals.
const char* const kAdminVersion = "Version " VOCARIS_SUITE_VERSION;

// The hourglass while an operation runs, the previous cursor on every exit.
class TAdminBusy {
public:
  // Qt keeps override cursors on a stack, so these objects may be nested: each constructor pushes
  // one cursor and its destructor pops that one, on early returns too.
  TAdminBusy() { QGuiApplication::setOverrideCursor(Qt::WaitCursor); }
  ~TAdminBusy() { QGuiApplication::restoreOverrideCursor(); }
};

// The button gets no caption here: RelabelMainWindow gives it one in the current language. The
// parent widget owns and deletes it.
QPushButton* AdminButton(QWidget* parent, bool small = false) {
  auto* button = new QPushButton(parent);
  if (small) {
    QFont font = button->font();
    font.setPointSize(8);
    button->setFont(font);
  }
  return button;
}

// Finds a database file either directly in the folder or in its subfolder, the direct one winning
// when both exist. For folder /srv/v, "Base.abs" and "Base", it tries /srv/v/Base.abs, then
// /srv/v/Base/Base.abs. An empty string means neither is a regular file.
QString AdminFileIn(const QString& folder, const char* direct, const char* sub) {
  const QDir dir(TrimTrailingBackslash(folder));
  if (QFileInfo(dir.filePath(QLatin1String(direct))).isFile()) return dir.filePath(QLatin1String(direct));
  const QString nested = dir.filePath(QLatin1String(sub) + QLatin1Char('/') + QLatin1String(direct));
  if (QFileInfo(nested).isFile()) return nested;
  return QString();
}

// Compares folders after cleaning and without regard to case, so /srv/Base and /srv/base count as
// one. An empty first folder equals nothing, not even another empty one, so two unchosen sides are
// not taken for the same base.
bool AdminSameText(const QString& a, const QString& b) {
  return !a.isEmpty() && AdminCleanFolder(a).compare(AdminCleanFolder(b), Qt::CaseInsensitive) == 0;
}

// The last restore of the base can be cancelled: both copies it kept are
// there and sound, as the cancel judges them. Read from the files, so that
// every start finds what the restore left.
bool LastRestoreCancellable(const QString& base) {
  // The cheap look for the copies comes first, so that no database is opened when there are none.
  // The schema copy is judged only when the main one is sound. This runs on a worker thread
  // started by JudgeLastRestore, so it must keep to its argument and touch nothing of the window.
  if (!HasRestoreCopies(base)) return false;
  const TBaseFolders folders = BaseDatabaseFolders(base);
  QString why;
  return AdminDatabaseSound(folders.main + QLatin1String("/backup/Base.abs"), VocarDatabase::Main, &why) &&
         AdminDatabaseSound(folders.schema + QLatin1String("/backup/SchemaBase.abs"), VocarDatabase::Schema, &why);
}

}  // namespace

namespace {
// Emptied when RunStructureUpdate begins and again when StructureUpdateFailedText has used it, so
// one cause is reported for one run. Code that needs to know whether there was a cause must look
// before asking for the text.
QString g_structureUpdateError;  // why the last update failed, in English
}  // namespace

// Loads the update library and calls its entry point. A missing file or entry is told to the user
// here and leaves the error text empty; a failure inside the library tells nothing here but stores
// the library's own text, if it gives one, for StructureUpdateFailedText. Callers use that
// difference to avoid reporting the same failure twice.
bool RunStructureUpdate() {
  g_structureUpdateError.clear();
  const QString path = CompanionPath(QStringLiteral("VocarUpDate.dll"));
  if (!QFileInfo(path).isFile()) {
    ShowMessage(GetAdminText(7017));
    return false;
  }
  static QLibrary library;  // stays loaded
  library.setFileName(path);
  using Install = bool (*)();
  using InstallInLang = bool (*)(int32_t);
  const bool loaded = library.load();
  // The library's notes and its window's progress in the administrator's language.
  const InstallInLang inLang = loaded ? reinterpret_cast<InstallInLang>(library.resolve("VocarTableInstallInLang")) : nullptr;
  const Install install = loaded ? reinterpret_cast<Install>(library.resolve("VocarTableInstall")) : nullptr;
  // One entry point of the two is enough. When the library did not load both pointers are null, so
  // this test covers that case as well.
  if (install == nullptr && inLang == nullptr) {
    ShowMessage(GetAdminText(7018));
    return false;
  }
  // The entry that takes a language is preferred; the plain one serves only when the library lacks
  // it.
  const bool ok = inLang ? inLang(AdminLanguageSetting.load()) : install();
  using Error = const char* (*)();
  // The text is fetched only after a failure and copied into a QString at once, so that nothing
  // here goes on pointing into the library's memory.
  if (Error error = reinterpret_cast<Error>(library.resolve("VocarTableInstallError")); !ok && error)
    g_structureUpdateError = QString::fromUtf8(error());
  return ok;
}

// Compares the fields the program defines with the columns the two databases really have, and
// answers true when at least one field is missing. Columns the program does not know are ignored.
// A table that does not exist yields no columns, so its first defined field already makes the base
// old. A database that is not found or cannot be opened does not count as old.
bool BaseStructureOutOfDate(const QString& base) {
  // Qt registers connections by name, so each look needs its own: admin_structure_0,
  // admin_structure_1 and so on across calls. The counter is a plain int, which keeps this
  // function to one thread.
  static int count = 0;
  bool old = false;
  const QString link = AdminLinkRefused();  // not this look's to name
  for (const VocarDatabase which : {VocarDatabase::Main, VocarDatabase::Schema}) {
    // Read-only, by SQLite alone: only the tables' fields are looked at, so
    // a base the database layer refuses (a trigger of its own) is judged too.
    std::vector<TBaseFolder> keep;
    const QString file = AdminDatabaseFile(BaseDatabaseOf(base, which).Path(), keep);
    if (file.isEmpty()) continue;
    const QString connection = QStringLiteral("admin_structure_%1").arg(count++);
    {
      // The inner block makes the query and the database object go out of scope before
      // RemoveSqliteConnection: Qt requires that nothing still uses a connection when it is
      // removed. The folders kept in `keep` are declared outside it and so outlast the open
      // database.
      QSqlDatabase db = AddSqliteConnection(connection);
      db.setDatabaseName(SqliteFileName(file));
      // Opening read-only means this look can neither create a missing file nor alter the base.
      // The URI option lets SQLite accept a name written as a file: URI.
      db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY;QSQLITE_OPEN_URI"));
      // What cannot be read is not known to be old.
      const bool open = db.open();
      // On the interface thread: a held base is tried a moment, not per table.
      TakeBaseWaitRule(db);
      QSqlQuery q(db);
      for (const TableDef& table : DatabaseTables(which)) {
        // Leaves at the first table when the database did not open, and stops as soon as one
        // missing field has been found, since one is enough for the answer.
        if (!open || old) break;
        QStringList columns;
        // A failed query ends the loop with `old` unchanged, by the same rule as a failed opening.
        // Column 1 of each row that table_info returns is the column's name, column 0 being its
        // position.
        if (!q.exec(QStringLiteral("PRAGMA table_info(%1)").arg(QuoteIdentifier(table.Name())))) break;
        while (q.next()) columns << q.value(1).toString();
        // Names are matched without regard to case, as SQLite itself treats column names: a column
        // NOM satisfies a field called nom.
        for (const FieldDef& field : table.fields)
          if (!columns.contains(QString::fromUtf8(field.name), Qt::CaseInsensitive)) old = true;
      }
      // The statement is released before the connection is closed, because an active one would
      // still hold on to the database.
      q.finish();
      db.close();
    }
    RemoveSqliteConnection(connection);
  }
  // Puts back the note read at the start, so that a link met during this look does not take the
  // place of what an earlier operation recorded.
  AdminNoteLinkRefused(link);
  return old;
}

// Builds the general message, followed by '\r' and the translated cause when there is one. The
// stored cause is used up by the call: a second call would give the general message alone, so
// callers keep the result when they need it twice.
QString StructureUpdateFailedText() {
  const QString why = g_structureUpdateError;
  g_structureUpdateError.clear();
  return GetAdminText(7019) +
         (why.isEmpty() ? QString() : QLatin1Char('\r') + BaseRefusalInLanguage(why, AdminLanguageSetting == 1));
}

QString StructureUpdateDoneText(const QString& base) {
  // The folder on a line of its own: a long path is never broken at a slash.
  return AdminText("La mise à jour de la structure des tables est terminée. La base est à jour :\r%1",
                   "The update of the structure of the tables is complete. The database is up to date:\r%1")
      .arg(QDir::toNativeSeparators(base));
}

namespace {

// Where the administration notes the damaged copies of a restore that it
// has named: each is named once, and never offered an own copy again.
QString DamagedCopiesSaidPath() { return DataFolder() + QLatin1String("/DamagedCopiesSaid.vct"); }

// A file as that note knows it: the same file, unchanged since.
QString FileIdentity(const QString& file) {
  // Joins device, inode, size and modification time, so a file that is rewritten or replaced gets
  // another identity and is judged afresh. lstat describes a symbolic link itself, not its target.
  // The nanoseconds are not padded (5 ns gives .5), which does no harm as the text is only
  // compared for equality. A file that cannot be examined gives an empty string, which the caller
  // does not look up.
  struct stat st {};
  if (::lstat(QFile::encodeName(file).constData(), &st) != 0) return {};
  return QStringLiteral("%1:%2:%3:%4.%5")
      .arg(st.st_dev)
      .arg(st.st_ino)
      .arg(st.st_size)
      .arg(st.st_mtim.tv_sec)
      .arg(st.st_mtim.tv_nsec);
}

}  // namespace

// Looks for files of the base that have several names and offers to give each its own copy. The
// answer is true when nothing that KeepFromUse objects to remains, whether because nothing was
// found, the user declined harmless cases, or the copies were made. False also covers a
// reservation that could not be taken.
bool OfferBaseFilesOwnCopies(const QString& base) {
  // What a run killed in the middle of its copies left is cleared whatever
  // is asked next.
  RemoveDeadOwnCopies(base);
  TMultiNamedFiles found = MultiNamedFiles(base);
  if (found.IsEmpty()) return true;
  const bool english = AdminLanguageSetting == 1;
  // A damaged copy kept by the last restore cannot be given a copy of its
  // own: it is named once as what it is, with the command that deletes it,
  // and left out of every later offer. Only the new ones are judged.
  const QStringList saidBefore = AdminReadLines(DamagedCopiesSaidPath());
  // `said` is rebuilt from the files found now rather than added to the old note. If the note held
  // X and Y and only X is still found, the new note holds X alone, so identities that no longer
  // serve drop out. `fresh` receives the copies not named before, the only ones that need the
  // slower judgement.
  QStringList said, leftOut, fresh;
  for (const QString& file : found.undo) {
    const QString identity = FileIdentity(file);
    if (!identity.isEmpty() && saidBefore.contains(identity)) {
      said << identity;
      leftOut << file;
    } else {
      fresh << file;
    }
  }
  const QList<TDamagedCopy> damaged = DamagedUndoCopies(base, fresh);
  for (const TDamagedCopy& copy : damaged) {
    said << FileIdentity(copy.file);
    leftOut << copy.file;
  }
  // The note is written only when it differs. The comparison includes the order of the lines, so
  // the same identities found in another order merely cause one more write.
  if (said != saidBefore) {
    MakeFolders(DataFolder(), 0755);
    AdminWriteLines(DamagedCopiesSaidPath(), said);
  }
  // What was named as damaged must leave the offer before the emptiness test below: if nothing
  // else remains there is no question to ask, only the damaged copies to announce, and that only
  // when some are new.
  for (const QString& file : leftOut) found.undo.removeAll(file);
  const QString damagedText = DamagedUndoCopiesText(damaged, english);
  if (found.IsEmpty()) {
    if (!damaged.isEmpty()) MessageDlg(damagedText, DialogType::Information, DialogButton::OK);
    return true;
  }
  const QString question =
      MultiNamedBaseText(found, english) + QStringLiteral("\r\r") +
      (damagedText.isEmpty() ? QString() : damagedText + QStringLiteral("\r\r")) +
      AdminText("Donner maintenant à chacun sa propre copie ? Chaque fichier est copié dans un nouveau "
                "fichier qui prend son nom ; les autres noms (la sauvegarde rapide) gardent l'ancien fichier, inchangé.",
                "Give each its own copy now? Each file is copied to a new file that takes its "
                "name; the other names (the quick backup) keep the old file, unchanged.");
  // Declining changes no file. The base may still be used unless one of the files offered is of a
  // kind that keeps it from use.
  if (MessageDlg(question, DialogType::Confirmation, DialogButton::Yes | DialogButton::No) != mrYes)
    return !found.KeepFromUse();
  // The reservation is taken only after a Yes, so it is not held while the question waits, and it
  // is given back before the closing message for the same reason.
  if (!TakeAdminLock(base)) return false;
  TOwnCopies copies = GiveBaseFilesOwnCopies(base, english);
  ReleaseAdminLock();
  // The damaged copies were named above: not a second time.
  copies.refused.removeIf([&leftOut](const QString& refused) {
    // A refusal begins with the file's path, then a colon written the English or the French way.
    // Matching the separator too keeps /b/Base.abs from also matching a refusal about
    // /b/Base.abs2.
    return std::any_of(leftOut.cbegin(), leftOut.cend(), [&refused](const QString& file) {
      return refused.startsWith(file + QLatin1String(": ")) || refused.startsWith(file + QLatin1String(" : "));
    });
  });
  // The base is looked at again rather than judged from the list of copies made, so the closing
  // text and the returned answer rest on what is really on the disk.
  const TMultiNamedFiles left = MultiNamedFiles(base);
  QStringList journal{AdminText("Copies propres données aux fichiers à plusieurs noms de la base :",
                                "Own copies given to the files of the database with several names:")};
  for (const QString& file : copies.given) journal << QDir::toNativeSeparators(file);
  if (!copies.given.isEmpty()) JournalOperation(journal);
  QString text = OwnCopiesEndText(left, english);
  for (const QString& file : copies.refused) text += QStringLiteral("\r   ") + QDir::toNativeSeparators(file);
  MessageDlg(text, left.KeepFromUse() ? DialogType::Warning : DialogType::Information, DialogButton::OK);
  return !left.KeepFromUse();
}

// Only builds and connects the widgets; no base is read to choose the two sides before Start.
// Captions are left empty during the layout and filled in one pass by RelabelMainWindow, which is
// why labels are made through Text with a message number.
TForm_Main::TForm_Main(QWidget* parent) : QMainWindow(parent) {
  setObjectName(QStringLiteral("TForm_Main"));
  // On a small screen the two columns scroll rather than squeeze their
  // buttons and texts into each other.
  auto* scroll = new QScrollArea(this);
  scroll->setWidgetResizable(true);
  scroll->setFrameShape(QFrame::NoFrame);
  setCentralWidget(scroll);
  auto* central = new QWidget(scroll);
  scroll->setWidget(central);
  auto* columns = new QHBoxLayout(central);
  columns->setSpacing(12);

  // Left column: the remote base, the local base, the backups.
  auto* left = new QVBoxLayout;
  GroupBox2 = new QGroupBox(central);
  auto* g2 = new QVBoxLayout(GroupBox2);
  Button1 = AdminButton(GroupBox2);
  g2->addWidget(Button1);
  g2->addWidget(Text(7039, GroupBox2));
  g2->addWidget(Text(7040, GroupBox2));
  left->addWidget(GroupBox2);
  GroupBox3 = new QGroupBox(central);
  auto* g3 = new QVBoxLayout(GroupBox3);
  Button12 = AdminButton(GroupBox3);
  g3->addWidget(Button12);
  g3->addWidget(Text(7020, GroupBox3));
  left->addWidget(GroupBox3);
  GroupBox1 = new QGroupBox(central);
  auto* g1 = new QVBoxLayout(GroupBox1);
  Button2 = AdminButton(GroupBox1);
  Button3 = AdminButton(GroupBox1);
  Button4 = AdminButton(GroupBox1);
  g1->addWidget(Button2);
  g1->addWidget(Text(7036, GroupBox1));
  g1->addWidget(Button3);
  g1->addWidget(Text(7038, GroupBox1));
  g1->addWidget(Button4);
  left->addWidget(GroupBox1);
  for (int id : {7037, 7044, 7045, 7046}) left->addWidget(Text(id, central));
  left->addStretch(1);
  columns->addLayout(left, 1);

  // Right column: the synchronisation.
  auto* right = new QVBoxLayout;
  GroupBox4 = new QGroupBox(central);
  auto* g4 = new QVBoxLayout(GroupBox4);
  titleA_ = Text(7028, GroupBox4, false);
  QFont bold = titleA_->font();
  bold.setBold(true);
  titleA_->setFont(bold);
  g4->addWidget(titleA_);
  Button5 = AdminButton(GroupBox4);
  g4->addWidget(Button5);
  auto* resetA = new QVBoxLayout;
  Button9 = AdminButton(GroupBox4, true);
  Button10 = AdminButton(GroupBox4, true);
  resetA->addWidget(Button9);
  resetA->addWidget(Button10);
  g4->addLayout(resetA);
  titleB_ = Text(7029, GroupBox4, false);
  titleB_->setFont(bold);
  g4->addWidget(titleB_);
  Button6 = AdminButton(GroupBox4);
  g4->addWidget(Button6);
  auto* resetB = new QVBoxLayout;
  Button7 = AdminButton(GroupBox4, true);
  Button11 = AdminButton(GroupBox4, true);
  resetB->addWidget(Button7);
  resetB->addWidget(Button11);
  g4->addLayout(resetB);
  Panel1 = new QLabel(GroupBox4);
  Panel1->setAlignment(Qt::AlignCenter);
  Panel1->setAutoFillBackground(true);
  Panel1->setFrameShape(QFrame::Panel);
  Panel1->setFrameShadow(QFrame::Sunken);
  g4->addWidget(Panel1, 0, Qt::AlignHCenter);
  Button8 = AdminButton(GroupBox4);
  g4->addWidget(Button8);
  for (int id : {7031, 7032, 7033, 7034, 7035, 7042, 7043}) g4->addWidget(Text(id, GroupBox4));
  right->addWidget(GroupBox4);
  auto* panel2 = new QFrame(central);
  panel2->setFrameShape(QFrame::StyledPanel);
  auto* p2 = new QHBoxLayout(panel2);
  p2->addWidget(Text(7060, panel2), 1);
  Button13 = AdminButton(panel2);
  p2->addWidget(Button13);
  p2->addWidget(Text(7061, panel2), 1);
  right->addWidget(panel2);
  right->addWidget(Text(7047, central));
  right->addStretch(1);
  columns->addLayout(right, 1);

  StaticText1 = new QLabel(central);
  StaticText1->hide();

  MenuJournal = menuBar()->addMenu(QString());
  ActionShowJournal = MenuJournal->addAction(QString());
  ActionClearJournal = MenuJournal->addAction(QString());
  MenuLanguage = menuBar()->addMenu(QString());
  // A QActionGroup is exclusive by default, so checking one language unchecks the other.
  // SetLanguage still sets both marks, because the language can also be set without a click on the
  // menu.
  auto* languages = new QActionGroup(this);
  ActionFrench = MenuLanguage->addAction(QString());
  ActionEnglish = MenuLanguage->addAction(QString());
  for (QAction* action : {ActionFrench, ActionEnglish}) {
    action->setCheckable(true);
    languages->addAction(action);
  }
  MenuHelp = menuBar()->addMenu(QString());
  ActionHelp = MenuHelp->addAction(QString());
  ActionHelp->setShortcut(QKeySequence(Qt::Key_F1));
  AddAdminHelpKey(this);

  connect(Button1, &QPushButton::clicked, this, &TForm_Main::DesignateRemoteBase);
  connect(Button2, &QPushButton::clicked, this, &TForm_Main::OpenBackupWindow);
  connect(Button3, &QPushButton::clicked, this, &TForm_Main::OpenRestoreWindow);
  connect(Button4, &QPushButton::clicked, this, &TForm_Main::CancelLastLocalRestore);
  connect(Button5, &QPushButton::clicked, this, &TForm_Main::ChooseSource);
  connect(Button6, &QPushButton::clicked, this, &TForm_Main::ChooseDestination);
  connect(Button9, &QPushButton::clicked, this, &TForm_Main::ResetSourceToLocal);
  connect(Button7, &QPushButton::clicked, this, &TForm_Main::ResetDestinationToLocal);
  connect(Button10, &QPushButton::clicked, this, &TForm_Main::ResetSourceToRemote);
  connect(Button11, &QPushButton::clicked, this, &TForm_Main::ResetDestinationToRemote);
  connect(Button8, &QPushButton::clicked, this, &TForm_Main::RunSynchronisation);
  connect(Button12, &QPushButton::clicked, this, &TForm_Main::MoveLocalBaseClick);
  connect(Button13, &QPushButton::clicked, this, [this] {
    TAdminBusy busy;
    // When the StructureUpdate member is set it is called in place of RunStructureUpdate;
    // OpenRestoreWindow makes the same choice.
    if (!(StructureUpdate ? StructureUpdate() : RunStructureUpdate())) {
      // Said on screen and kept in the operations' journal, with its cause.
      const QString failed = StructureUpdateFailedText();
      ShowMessage(failed);
      // Written from the saved text, since asking StructureUpdateFailedText again would have lost
      // the cause. Each '\r' starts a new journal line under the base's folder.
      JournalOperation(QStringList{QDir::toNativeSeparators(LocalBase)} + failed.split(QLatin1Char('\r')));
    } else {
      ShowMessage(StructureUpdateDoneText(LocalBase));
    }
  });
  connect(ActionShowJournal, &QAction::triggered, this, [this] { ShowJournal(this); });
  connect(ActionClearJournal, &QAction::triggered, this, [this] { ClearJournal(this); });
  connect(ActionFrench, &QAction::triggered, this, [this] { SetLanguage(0); });
  connect(ActionEnglish, &QAction::triggered, this, [this] { SetLanguage(1); });
  connect(ActionHelp, &QAction::triggered, this, [] { OpenAdminHelp(); });

  setWindowTitle(QStringLiteral("Administration de Vocaris"));
  // The captions must be in place before the size is worked out, as minimumSizeHint depends on
  // them.
  RelabelMainWindow();
  // Roomy where the screen allows it, never taller or wider than the screen
  // less the window manager's title bar and frame.
  QSize size(1060, 780);
  if (const QScreen* screen = QGuiApplication::primaryScreen())
    size = size.boundedTo(screen->availableGeometry().size() - QSize(8, 34));
  // With 1024 by 768 pixels available the bound is 1016 by 734, and the window takes that; with
  // 1920 by 1080 it keeps 1060 by 780. The minimum size is applied last and so wins over both.
  resize(size.expandedTo(minimumSizeHint()));
}

// Records the label with its message number and leaves it empty: RelabelMainWindow writes the
// text, again at each change of language. The list holds plain pointers while the parent owns the
// labels, so a label must not be deleted before the window.
QLabel* TForm_Main::Text(int id, QWidget* parent, bool small) {
  auto* label = new QLabel(parent);
  label->setWordWrap(true);
  if (small) {
    QFont font = label->font();
    font.setPointSize(8);
    label->setFont(font);
  }
  texts_.append({label, id});
  return label;
}

// Prepares the window's state in a fixed order: rights, password, interrupted changes, local base,
// then the two sides. False means that the run must end, which happens only for missing rights or
// a refused password; a missing or invalid remote base merely leaves the source without a folder.
bool TForm_Main::Start() {
  setWindowTitle(QStringLiteral("Administration de Vocaris") + QLatin1String("  ***  ") + QLatin1String(kAdminVersion));
  NoValidRemoteBase = true;
  if (!HasFullRights()) {
    ShowMessage(NoRightsText());
    return false;
  }
  if (!(PasswordCheck ? PasswordCheck() : AskAdminPassword())) return false;
  // Comes before either base folder is read, so that everything below works from the state this
  // leaves and not from a change stopped halfway.
  FinishInterruptedBaseChanges();
  const QString remote = ReadRemoteBaseDir();
  StaticText1->setText(GetAdminText(7008) + QLatin1String("\n\n") + remote);
  StaticText1->show();

  LocalBase = AdminCleanFolder(GetLocalBaseDir());
  OfferBaseFilesOwnCopies(LocalBase);
  RestoreBackupMain = AppendBaseFolder(LocalBase) + QLatin1String("/backup");
  RestoreBackupSchema = AppendSchemaBaseFolder(LocalBase) + QLatin1String("/backup");
  JudgeLastRestore();

  // The destination starts as the local base and the source as the remote one. The destination's
  // validity is tested, not assumed, as the local folder may hold no usable base.
  DestinationFolder = LocalBase;
  ResolveDestinationFiles(DestinationFolder);
  DestinationValid = IsValidBaseDir(DestinationFolder);
  ClearStaleAdminLock(DestinationFolder);

  SourceFolder.clear();
  SourceValid = false;
  // Three cases: no remote base is designated (7006), the designated one is valid and becomes the
  // source, or it is designated but unusable (7007). Only the valid one enables the two buttons
  // that set a side to the remote base.
  if (remote.isEmpty()) {
    SetRemoteButtonsEnabled(false);
    StaticText1->setText(GetAdminText(7006));
  } else if (const TRemoteBase base = GetRemoteBaseDir(); base.valid) {
    SourceFolder = AdminCleanFolder(base.folder);
    ResolveSourceFiles(SourceFolder);
    SourceValid = true;
    NoValidRemoteBase = false;
    SetRemoteButtonsEnabled(true);
  } else {
    SetRemoteButtonsEnabled(false);
    StaticText1->setText(GetAdminText(7007));
    SleepMs(700);
  }
  UpdateSyncButton();
  // Applies the language already chosen once more, now that both folders are known, so that the
  // side buttons show them and the menu marks the right entry.
  SetLanguage(AdminLanguageSetting);
  StaticText1->hide();
  return true;
}

void TForm_Main::SetRemoteButtonsEnabled(bool enabled) {
  Button10->setEnabled(enabled);
  Button11->setEnabled(enabled);
}

// Tests each side by itself only. Two sides on the same base still enable the button; the panel
// then turns red and RunSynchronisation refuses.
void TForm_Main::UpdateSyncButton() { Button8->setEnabled(SourceValid && DestinationValid); }

void TForm_Main::SetLanguage(int language) {
  // Any value but 1 becomes 0, French: a setting of 5 would give 0.
  AdminLanguageSetting = language == 1 ? 1 : 0;
  UseToolkitTranslation(AdminLanguageSetting);  // the boxes' Yes and No in the same language
  ActionFrench->setChecked(AdminLanguageSetting == 0);
  ActionEnglish->setChecked(AdminLanguageSetting == 1);
  RelabelMainWindow();
}

void TForm_Main::RelabelMainWindow() {
  // The messages separate their lines with '\r', while a label breaks at '\n'.
  for (const auto& [label, id] : texts_) label->setText(GetAdminText(id).replace(QLatin1Char('\r'), QLatin1Char('\n')));
  GroupBox1->setTitle(GetAdminText(7024));
  GroupBox2->setTitle(GetAdminText(7025));
  GroupBox3->setTitle(GetAdminText(7026));
  GroupBox4->setTitle(GetAdminText(7027));
  Button1->setText(GetAdminText(7050));
  Button2->setText(GetAdminText(7051));
  Button3->setText(GetAdminText(7052));
  Button4->setText(GetAdminText(7053));
  // Without a source the button invites a choice; with a valid one it shows the folder. With an
  // invalid one it keeps its present text, because that text (7013 or 7007) says why the side
  // cannot be used.
  Button5->setText(SourceFolder.isEmpty() ? GetAdminText(7054)
                   : SourceValid          ? QDir::toNativeSeparators(SourceFolder)
                                          : Button5->text());
  if (SourceFolder.isEmpty()) Button5->setText(GetAdminText(7054));
  // An unusable destination showing message 7013 in either language is shown it again in the
  // current one. Another text, such as 7007 from ResetDestinationToRemote, is left alone.
  if (!DestinationFolder.isEmpty() && DestinationValid)
    Button6->setText(QDir::toNativeSeparators(DestinationFolder));
  else if (const QString shown = Button6->text(); shown.isEmpty() || shown == AdminLangFr(7013) || shown == AdminLangEn(7013))
    Button6->setText(GetAdminText(7013));  // never a blank button: B is not a usable base
  Button9->setText(GetAdminText(7041));
  Button10->setText(GetAdminText(7048));
  Button7->setText(GetAdminText(7030));
  Button11->setText(GetAdminText(7049));
  Button8->setText(GetAdminText(7056));
  Button12->setText(GetAdminText(7057));
  Button13->setText(GetAdminText(7058));
  MenuJournal->setTitle(GetAdminText(7021) + QLatin1String("    "));
  ActionShowJournal->setText(GetAdminText(7022));
  ActionClearJournal->setText(GetAdminText(7023));
  MenuLanguage->setTitle(GetAdminText(7155));
  ActionFrench->setText(GetAdminText(7156));
  ActionEnglish->setText(GetAdminText(7157));
  setWindowTitle(AdminText("Administration de Vocaris", "Vocaris administration") + QLatin1String("  ***  ") +
                 QLatin1String(kAdminVersion));
  MenuHelp->setTitle(AdminText("Aide", "Help"));
  ActionHelp->setText(AdminText("Aide d'AdminVocaris", "AdminVocaris help"));
  FollowHelpFile(AdminHelpFile());
  UpdateDirectionPanel();
}

// The result is both a kind and the number of the message that names it: 7004 for the local base,
// 7002 for the remote one, 7005 for another valid base, 7006 for none usable. Local is tested
// first, so a folder that is both counts as local. The first two answers do not test whether the
// base is valid.
int TForm_Main::KindOf(const QString& folder) const {
  if (folder.isEmpty()) return 7006;
  if (AdminSameText(folder, LocalBase)) return 7004;
  if (AdminSameText(folder, ReadRemoteBaseDir())) return 7002;
  if (IsValidBaseDir(folder)) return 7005;
  return 7006;
}

// Must be called after any change to a side, to the remote designation or to the language, since
// it works all three into the text. Red warns that both sides are the same folder; the panel is
// greyed when either side has no usable kind.
void TForm_Main::UpdateDirectionPanel() {
  SourceKind = KindOf(SourceFolder);
  DestinationKind = KindOf(DestinationFolder);
  Panel1->setText(GetAdminText(SourceKind) + GetAdminText(7003) + GetAdminText(DestinationKind));
  const bool same = AdminSameText(SourceFolder, DestinationFolder);
  QPalette palette = Panel1->palette();
  palette.setColor(QPalette::Window, same ? QColor(Qt::red) : QColor(Qt::yellow));
  palette.setColor(QPalette::WindowText, Qt::black);
  Panel1->setPalette(palette);
  // The width follows the text: one of 300 pixels in a frame of 1 gives 300 + 15 + 2 = 317.
  Panel1->setFixedWidth(Panel1->fontMetrics().horizontalAdvance(Panel1->text()) + 15 + 2 * Panel1->frameWidth());
  Panel1->setEnabled(SourceKind != 7006 && DestinationKind != 7006);
}

// Stores the paths of the two databases for side A. A file that is not found leaves the former
// path in Data, so these paths alone do not tell whether a side is usable: the validity flag does.
// The subfolder is looked up as ShemaBase, spelled exactly so.
void TForm_Main::ResolveSourceFiles(const QString& folder) {
  if (const QString main = AdminFileIn(folder, "Base.abs", "Base"); !main.isEmpty()) Data.MainBaseSource = main;
  if (const QString schema = AdminFileIn(folder, "SchemaBase.abs", "ShemaBase"); !schema.isEmpty())
    Data.SchemaBaseSource = schema;
}

void TForm_Main::ResolveDestinationFiles(const QString& folder) {
  if (const QString main = AdminFileIn(folder, "Base.abs", "Base"); !main.isEmpty()) Data.MainBaseDestination = main;
  if (const QString schema = AdminFileIn(folder, "SchemaBase.abs", "ShemaBase"); !schema.isEmpty())
    Data.SchemaBaseDestination = schema;
}

// The common end of every change that gives a side a new folder. An invalid folder is recorded
// too, but its button is left to the caller, which puts the reason there. The side's files must
// have been resolved beforehand, as this does not touch Data.
void TForm_Main::AfterChoice(bool source, const QString& folder, bool valid) {
  QPushButton* button = source ? Button5 : Button6;
  (source ? SourceFolder : DestinationFolder) = folder;
  (source ? SourceValid : DestinationValid) = valid;
  if (valid) {
    button->setText(QDir::toNativeSeparators(folder));
    // A leftover reservation is settled at the moment of choice, before RunSynchronisation tries
    // to take its own.
    ClearStaleAdminLock(folder);
  }
  UpdateSyncButton();
  UpdateDirectionPanel();
}

void TForm_Main::ChooseSource() {
  TForm_ouline chooser(this);
  chooser.SetMode(kChooseBaseFolder, GetAdminText(7012));
  chooser.GroupBox1->setTitle(AdminText("Dossier de la base de Vocaris", "Folder of the Vocaris database"));
  chooser.ShowTopPanel(false);
  chooser.OpenAtBasePlaces(SourceFolder.isEmpty() ? LocalBase : SourceFolder);
  // Any other way of closing the chooser leaves the source, its files and its button as they were.
  if (ExecDialog(chooser) != kChooseBaseFolder) return;
  const QString folder = AdminCleanFolder(chooser.ChosenFolder());
  ResolveSourceFiles(folder);
  const bool valid = TForm_ouline::IsChosenBaseValid(folder);
  // Set here because AfterChoice writes on the button only for a valid folder.
  if (!valid) Button5->setText(GetAdminText(7013));
  AfterChoice(true, folder, valid);
}

void TForm_Main::ChooseDestination() {
  TForm_ouline chooser(this);
  chooser.SetMode(kChooseBaseFolder, GetAdminText(7014));
  chooser.GroupBox1->setTitle(AdminText("Dossier de la base de Vocaris", "Folder of the Vocaris database"));
  chooser.ShowTopPanel(false);
  chooser.ShowFolder(DestinationFolder.isEmpty() ? LocalBase : DestinationFolder);
  // As for the source, giving up changes nothing: the files are resolved only once a folder has
  // been accepted.
  if (ExecDialog(chooser) != kChooseBaseFolder) return;
  const QString folder = AdminCleanFolder(chooser.ChosenFolder());
  ResolveDestinationFiles(folder);
  const bool valid = TForm_ouline::IsChosenBaseValid(folder);
  if (!valid) Button6->setText(GetAdminText(7013));
  AfterChoice(false, folder, valid);
}

void TForm_Main::ResetSourceToLocal() {
  // The local folder is read again rather than taken from the member, so the side follows the
  // current setting.
  LocalBase = AdminCleanFolder(GetLocalBaseDir());
  ResolveSourceFiles(LocalBase);
  AfterChoice(true, LocalBase, IsValidBaseDir(LocalBase));
}

void TForm_Main::ResetDestinationToLocal() {
  LocalBase = AdminCleanFolder(GetLocalBaseDir());
  ResolveDestinationFiles(LocalBase);
  AfterChoice(false, LocalBase, IsValidBaseDir(LocalBase));
}

void TForm_Main::ResetSourceToRemote() {
  const TRemoteBase remote = GetRemoteBaseDir();
  // The former folder stays recorded, but the cleared flag is what turns the synchronisation off.
  // The button shows the reason in place of the folder.
  if (!remote.valid) {
    SourceValid = false;
    Button5->setText(GetAdminText(7007));
    UpdateSyncButton();
    UpdateDirectionPanel();
    return;
  }
  const QString folder = AdminCleanFolder(remote.folder);
  ResolveSourceFiles(folder);
  AfterChoice(true, folder, true);
}

void TForm_Main::ResetDestinationToRemote() {
  const TRemoteBase remote = GetRemoteBaseDir();
  // Same rule as for the source: the flag goes down, the folder and its resolved files stay.
  if (!remote.valid) {
    DestinationValid = false;
    Button6->setText(GetAdminText(7007));
    UpdateSyncButton();
    UpdateDirectionPanel();
    return;
  }
  const QString folder = AdminCleanFolder(remote.folder);
  ResolveDestinationFiles(folder);
  AfterChoice(false, folder, true);
}

// Synchronises A with B while holding the reservation of both. Reservations are released most
// recent first, one per call, so every way out after the second TakeAdminLock needs two calls, and
// the one where it failed needs one. Leaving one out would keep a base closed to the training
// programs.
void TForm_Main::RunSynchronisation() {
  // The same folder, or two paths to one database file, is never
  // synchronised with itself.
  if (SourceFolder == DestinationFolder || Data.SidesShareAFile()) {
    ShowMessage(GetAdminText(7010));
    // Stays off until a side changes, when UpdateSyncButton works it out again.
    Button8->setEnabled(false);
    return;
  }
  // Swaps left unfinished are dealt with before the reservations and before the test of the files,
  // which would otherwise look at a base in the middle of being replaced.
  FinishBaseSwapOf(SourceFolder);
  FinishBaseSwapOf(DestinationFolder);
  if (!TakeAdminLock(SourceFolder)) return;
  if (!TakeAdminLock(DestinationFolder)) {
    ReleaseAdminLock();
    return;
  }
  for (const QString& file : {Data.MainBaseSource, Data.SchemaBaseSource, Data.MainBaseDestination, Data.SchemaBaseDestination}) {
    // The paths were resolved when the sides were chosen, perhaps long ago, so the four files are
    // tested again just before use.
    if (!QFileInfo(file).isFile()) {
      ShowMessage(GetAdminText(7011));
      ReleaseAdminLock();
      ReleaseAdminLock();
      return;
    }
  }
  // Asked with both reservations already held: new logins are refused while the question is on
  // screen, so the finding that no program has the bases open is not overtaken by one. The two
  // folders go to a single arg call, which replaces both marks in one pass, so a folder name
  // containing %1 is not itself filled in.
  if (!AdminBaseFreeAndConfirmed({SourceFolder, DestinationFolder},
                                 AdminText("Synchroniser : les données de la source (A)\r%1\rvont vers la destination (B)\r%2\r"
                                           "La source ne perd aucune donnée, mais elle reçoit en retour les résultats, "
                                           "tuteurs, cycles, instruments, catégories, motifs et séries de la destination, "
                                           "et un de ses éléments peut être renommé quand la destination donne déjà "
                                           "son nom à un autre.\r"
                                           "Les utilisateurs et les schémas directeurs ne vont que de A vers B. Continuer ?",
                                           "Synchronize: the data of the source (A)\r%1\rgo to the destination (B)\r%2\r"
                                           "The source loses no data, but it receives in return the destination's results, "
                                           "tutors, cycles, instruments, categories, patterns and series, and one of its items "
                                           "may be renamed when the destination already gives its name to another.\r"
                                           "Users and curricula go from A to B only. Go on?")
                                     .arg(QDir::toNativeSeparators(SourceFolder),
                                          QDir::toNativeSeparators(DestinationFolder)))) {
    ReleaseAdminLock();
    ReleaseAdminLock();
    return;
  }
  bool ok = false;
  {
    // The block ends the hourglass before a result box appears.
    TAdminBusy busy;
    ok = Data.SynchroniseBases();
  }
  if (ok) {
    JournalOperation({GetAdminText(7125), GetAdminText(7126), QDir::toNativeSeparators(SourceFolder), GetAdminText(7127),
                      QDir::toNativeSeparators(DestinationFolder), GetAdminText(7128)});
    ShowMessage(AdminText("La synchronisation a réussi : la destination (B)\r%2\ra reçu les données de la source (A)\r%1",
                          "The synchronization succeeded: the destination (B)\r%2\rreceived the data of the source (A)\r%1")
                    .arg(QDir::toNativeSeparators(SourceFolder), QDir::toNativeSeparators(DestinationFolder)));
  } else {
    // Translated once, then used both on screen and in the journal, so the two give the same
    // cause.
    const QString why = BaseRefusalInLanguage(Data.Error(), AdminLanguageSetting == 1);
    ShowMessage(AdminText("La synchronisation s'est arrêtée sur une erreur :\r%1\r\rL'étape en cours a été annulée : "
                          "les deux bases sont restées telles qu'elles étaient avant elle.",
                          "The synchronization stopped on an error:\r%1\r\rThe step under way was cancelled: both "
                          "databases are as they were before it.")
                    .arg(why));
    JournalOperation({GetAdminText(7125), GetAdminText(7126), QDir::toNativeSeparators(SourceFolder),
                      AdminText("vers la base de Vocaris :", "toward the Vocaris database:"),
                      QDir::toNativeSeparators(DestinationFolder),
                      AdminText("Interrompue par une erreur : ", "Stopped by an error: ") + why});
  }
  ReleaseAdminLock();
  ReleaseAdminLock();
}

void TForm_Main::CancelLastLocalRestore() {
  // The undo uses the very copies a judgement may still be reading, so the judgements must end
  // first.
  EndJudgements();
  if (!TakeAdminLock(LocalBase)) return;
  if (!AdminBaseFreeAndConfirmed({LocalBase}, CancelRestoreQuestionFor(LocalBase, Button4->text()))) {
    ReleaseAdminLock();
    return;
  }
  // On failure the button stays enabled and nothing is journalled. The reservation is released
  // before the result is tested, so both outcomes give it back.
  const bool undone = UndoLastRestore(LocalBase, Button4->text());
  ReleaseAdminLock();
  if (!undone) return;
  ++judgement_;  // no judgement under way speaks for the copies just used
  Button4->setEnabled(false);
  JournalOperation({GetAdminText(7122), QLatin1String("Local  ") + QDir::toNativeSeparators(LocalBase), GetAdminText(7123)});
  // Said as the restore window says it, once the base is free again.
  MessageDlg(RestoreCancelledText(LocalBase, Button4->text()), DialogType::Information, DialogButton::OK);
}

void TForm_Main::MoveLocalBaseClick() {
  EndJudgements();
  TForm_ouline chooser(this);
  chooser.SetMode(kChooseAnyFolder, GetAdminText(7015));
  chooser.setProperty("adminHelpAnchor", QString::fromLatin1(kAdminHelpPlaces));
  chooser.Label1->setText(GetAdminText(7095));
  chooser.Label2->setText(QDir::toNativeSeparators(LocalBase));
  chooser.GroupBox1->setTitle(GetAdminText(7096));
  chooser.ShowTopPanel(true);
  chooser.ShowRootChoice(false);
  chooser.OpenAtBasePlaces(LocalBase);
  if (ExecDialog(chooser) != kChooseAnyFolder) return;
  {
    const TAdminWorking working(this, AdminText("Déplacement en cours : copie et vérification de la base…",
                                                "Moving: copying and checking the database…"));
    // No result is looked at here. What follows reads the local folder again and rebuilds the
    // state from it, so a move that did not take place simply comes out with the same folder as
    // before.
    MoveLocalBase(chooser.ChosenFolder());
  }
  // The old folder is kept to recognise the sides that pointed at the local base, since LocalBase
  // is about to change.
  const QString before = LocalBase;
  LocalBase = AdminCleanFolder(GetLocalBaseDir());
  OfferBaseFilesOwnCopies(LocalBase);
  RestoreBackupMain = AppendBaseFolder(LocalBase) + QLatin1String("/backup");
  RestoreBackupSchema = AppendSchemaBaseFolder(LocalBase) + QLatin1String("/backup");
  // The restore's copies go with the base only when both are sound.
  JudgeLastRestore();
  // A side that was the local base follows it to its new place.
  if (AdminSameText(SourceFolder, before)) {
    SourceFolder = LocalBase;
    // The source is judged again only when it followed the move, whereas the destination is judged
    // again below in every case.
    SourceValid = TForm_ouline::IsChosenBaseValid(SourceFolder);
    if (SourceValid) {
      Button5->setText(QDir::toNativeSeparators(SourceFolder));
      ResolveSourceFiles(SourceFolder);
    }
  }
  if (AdminSameText(DestinationFolder, before)) {
    DestinationFolder = LocalBase;
    ResolveDestinationFiles(DestinationFolder);
  }
  DestinationValid = TForm_ouline::IsChosenBaseValid(DestinationFolder);
  Button6->setText(DestinationValid ? QDir::toNativeSeparators(DestinationFolder) : GetAdminText(7013));
  UpdateSyncButton();
  UpdateDirectionPanel();
}

void TForm_Main::DesignateRemoteBase() {
  Beep();
  const QString before = DesignatedBaseText;
  {
    TForm_AdminVocaris dialog(this);
    ExecDialog(dialog);
  }
  // Nothing is looked up again unless the designated text changed by more than its case. The
  // dialog's block has closed by then, so the text compared is the one left after its destruction.
  if (DesignatedBaseText.compare(before, Qt::CaseInsensitive) == 0) return;
  const TRemoteBase remote = GetRemoteBaseDir();
  DesignatedBaseText = remote.folder;
  SetRemoteButtonsEnabled(remote.valid);
  NoValidRemoteBase = !remote.valid;
  // KindOf compares both sides with the remote folder, so a new designation can change the wording
  // of the panel although neither side moved.
  UpdateDirectionPanel();
}

TForm_Main::~TForm_Main() {
  // Destroying a QThread that is still running aborts the program, so each one is waited for
  // before the members are destroyed.
  for (const std::unique_ptr<QThread>& judge : judges_) judge->wait();
}

// The safety copies of a large school's base take seconds to judge: the
// window is used meanwhile, and the cancel button comes on once they are
// found sound.
void TForm_Main::JudgeLastRestore() {
  // Off until a judgement says otherwise. It therefore stays off when there are no copies, and
  // during the whole check when there are.
  Button4->setEnabled(false);
  // Ended threads are freed here, at the next judgement. Those still running are kept, even if
  // their answer no longer counts, because they must not be destroyed yet.
  std::erase_if(judges_, [](const std::unique_ptr<QThread>& judge) { return judge->isFinished(); });
  // Numbers the judgements so that a late answer is ignored. If number 1 is still reading when
  // number 2 starts, the end of 1 finds judgement_ at 2 and leaves the button alone; only 2 sets
  // it.
  const int judgement = ++judgement_;
  if (!HasRestoreCopies(LocalBase)) return;
  // Handed over through the toolkit's queue, whose locks the race detector
  // does not see: an atomic says it to both.
  auto sound = std::make_shared<std::atomic<bool>>(false);
  std::unique_ptr<QThread> judge(QThread::create([base = LocalBase, sound] { *sound = LastRestoreCancellable(base); }));
  ++judging_;
  // Connected before the start so that the end cannot be missed. Naming the window as receiver
  // makes the handler run on its thread, where widgets may be touched, and drops the call if the
  // window is gone.
  connect(judge.get(), &QThread::finished, this, [this, judgement, sound] {
    --judging_;
    if (judgement == judgement_) Button4->setEnabled(sound->load());
  });
  judge->start();
  judges_.push_back(std::move(judge));
}

// A restore, its cancelling and a move replace the safety copies: none
// begins while they are still being read.
void TForm_Main::EndJudgements() {
  if (!JudgingLastRestore()) return;
  const TAdminWorking working(this, AdminText("Vérification des copies gardées par la dernière récupération…",
                                              "Checking the copies kept by the last restore…"));
  // Waited for off the interface thread, the note drawn and input swallowed meanwhile.
  AdminRunOffInterface([this] {
    // Threads that have already ended return at once. Their finished handlers come through the
    // interface thread's queue and may run after this method returns, which is why
    // CancelLastLocalRestore also moves judgement_ on.
    for (const std::unique_ptr<QThread>& judge : judges_) judge->wait();
  });
}

void TForm_Main::OpenBackupWindow() {
  TForm_BaseSave window(this);
  ExecDialog(window);
}

void TForm_Main::OpenRestoreWindow() {
  EndJudgements();
  // The window's results are copied out before its block destroys it.
  bool restored = false, replacedUnsound = false;
  {
    TForm_BaseRecup window(this);
    ExecDialog(window);
    restored = !window.LastRestoredBase.isEmpty();
    replacedUnsound = window.ReplacedUnsound.contains(AdminCleanFolder(LocalBase));
  }
  // Done whether or not a base was restored, because the judgement that EndJudgements waited for
  // may be out of date. It restarts from the copies now on the disk.
  JudgeLastRestore();
  // The update rewrites the base's files and takes long on a large base: only
  // a restored base may need it.
  if (!restored) return;
  TAdminBusy busy;
  if (StructureUpdate ? StructureUpdate() : RunStructureUpdate()) return;
  // Message 7001 belongs to a structure older than the program's; a restore
  // over a damaged base has said in its own box what it replaced; any other
  // failure says why, unless the library has said it already.
  const bool why = !g_structureUpdateError.isEmpty();
  // Has to follow the test of g_structureUpdateError above, as this call empties it.
  const QString failed = StructureUpdateFailedText();
  // For a structure still too old, message 7001 replaces the general first line: section drops all
  // up to the first '\r' and keeps the cause. From "general\rcause" it keeps "cause".
  if (BaseStructureOutOfDate(LocalBase))
    ShowMessage(GetAdminText(7001) + (why ? QLatin1Char('\r') + failed.section(QLatin1Char('\r'), 1) : QString()));
  else if (!replacedUnsound && why)
    ShowMessage(failed);
}

}  // namespace vocaris

namespace vocaris {

bool StartAdministration(TForm_Main& main) {
  // A logout during the start-up's boxes ended their loops before the main
  // one ran: the run ends here rather than open as if nothing was asked.
  return main.Start() && TerminationSignalReceived() == 0;
}

// Sets up the process in an order that matters: the language before any box and before elevation,
// which passes it on, and the rights before the window. A refused start-up check or a refused
// start ends with code 0; the elevated path returns whatever ElevateAdministration gives.
int AdminVocarisMain(int argc, char** argv) {
  QApplication app(argc, argv);
  QuitOnTerminationSignals();  // a logout ends the run as its own Quit would
  QApplication::setFont(QFont(QStringLiteral("Liberation Sans")));
  QApplication::setApplicationName(QStringLiteral("AdminVocaris"));
  InstallHelpExampleLinks();
  if (!OsStartupCheck()) return 0;
  ReadComputerName();
  // The account's own language, or the one its unprivileged run passed on.
  AdminLanguageSetting = static_cast<uint8_t>(AdminStartLanguage(QApplication::arguments()));
  UseToolkitTranslation(AdminLanguageSetting);
  // Another account asks the system for the administrator's rights and runs
  // the program again under them.
  if (!HasFullRights() && geteuid() != 0)
    return ElevateAdministration(QApplication::applicationFilePath(), AdminLanguageSetting);
  // Built after the language is set, because its constructor already writes all its captions.
  TForm_Main main;
  if (!StartAdministration(main)) return 0;
  main.show();
  // Unattended runs (a check that the program comes up) end by themselves.
  const int quitAfter = qEnvironmentVariableIntValue("VOCARIS_QUIT_AFTER_MS");
  // An unset variable or one that is not a number reads as 0 and sets no timer, so a normal run is
  // unaffected. A value of 5000 ends the run five seconds after the event loop takes over.
  if (quitAfter > 0) QTimer::singleShot(quitAfter, &app, [] { QApplication::quit(); });
  return app.exec();
}

}  // namespace vocaris
