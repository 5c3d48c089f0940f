#include "dbstructure/up_date.h"
#include "platform/quit_signals.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QScreen>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QVBoxLayout>
#include <QWidget>
#include <QLocale>
#include <QThread>
#include <QTimer>
#include <QWindow>
#include <atomic>
#include <condition_variable>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

#include "dbstructure/connection.h"
#include "dbstructure/result_counts.h"
#include "dbstructure/passwords.h"
#include "dbstructure/schema.h"
#include "platform/base_folder.h"
#include "platform/dialogs.h"
#include "platform/key_codes.h"
#include "platform/registry.h"
#include "platform/save_file.h"
#include "platform/system.h"

namespace vocaris {

std::atomic<uint8_t> UpdateLanguage{0};

const BaseFileNames kMainBaseFiles = {"Base", "Base.abs", "NBase.abs", "TBFN.abs", "BkBase.abs"};
const BaseFileNames kSchemaBaseFiles = {"ShemaBase", "SchemaBase.abs", "NSchemaBase.abs", "TSCHBFN.abs",
                                        "BkSchemaBase.abs"};

QString FrenchUpdateText(int number) {
  switch (number) {
    case 8001: return QStringLiteral("Impossible de créer le dossier ");
    case 8002:
      return QStringLiteral(
          "L'installation de Vocaris est incomplète.\rVous devez fermer ce programme et le redémarrer une seule "
          "fois \r\"en tant qu'Administrateur\" pour achever la mise à jours de la base de données");
    case 8003:
      return QStringLiteral(
          "La base de données locale n'existe pas.\rVous devez réinstaller Vocaris ou demander assistance.\r\r"
          "L'installation de Vocaris est inachevée");
    case 8004:
      return QStringLiteral(
          "Fichier de Base de données utilisateurs reconstruit : celui-ci est vide.\rVous pouvez créer des "
          "nouveaux utilisateurs de Vocaris ou en importer");
    case 8005:
      return QStringLiteral(
          "Base de données des Schémas directeurs reconstruite (vide)\rVous devrez créer ou importer au moins un "
          "Schéma Directeur \rpour utiliser le \"Mode Evolution\"");
  }
  return QStringLiteral("?");
}

QString EnglishUpdateText(int number) {
  switch (number) {
    case 8001: return QStringLiteral("Unable to create the folder ");
    case 8002:
      return QStringLiteral(
          "The installation is Vocaris incomplte.\rYou have to close this program and restart it only once "
          "\r\"as Administrator\" to finish the update of the database.");
    case 8003:
      return QStringLiteral(
          "The local DataBase does not exist.\rYou must reinstall Vocaris or ask for assistance.\r\r"
          "The installation of Vocaris is unfinished.");
    case 8004:
      return QStringLiteral("User database rebuilt (empty).\rYou can create new users of Vocaris or import it");
    case 8005:
      return QStringLiteral(
          "\"Master Plans\" database rebuilt (empty).\rYou will need to create or import at least one \"Master "
          "Plan\" \rfor using the \"Evolution Mode \"");
  }
  return QStringLiteral("?");
}

QString GetUpdateText(int number) {
  return UpdateLanguage.load() == 1 ? EnglishUpdateText(number) : FrenchUpdateText(number);
}

namespace {

const QString kMachineKey = QStringLiteral("Software\\Ormavel\\Vocaris");
const QString kTarget = QStringLiteral("vocar_update_target");

void Say(const QString& text) { MessageDlg(text, DialogType::Custom, DialogButton::OK); }

QString WithoutTrailingSeparator(QString path) {
  if (path.endsWith(QLatin1Char('/')) || path.endsWith(QLatin1Char('\\'))) path.chop(1);
  return path;
}

// Removes a database file and the journal a crash may have left beside it.
bool RemoveDatabaseFile(const TBaseFolder& folder, const QString& name) {
  folder.Remove(name + QLatin1String("-journal"));
  return folder.Remove(name);
}

QString Name(const char* name) { return QString::fromLatin1(name); }

bool Exec(QSqlQuery& q, const QString& sql, QString& error) {
  if (q.exec(sql)) return true;
  error = q.lastError().text() + QLatin1String(" in: ") + sql;
  return false;
}

// What the update is doing, for its window: set by the work (on a thread of
// its own), read by the window as it draws.
enum class TUpdateStep { Structure, Copy, Check, Write, Keep };
struct TUpdateProgress {
  std::mutex mutex;
  bool reported = false;
  TUpdateStep step = TUpdateStep::Structure;
  QString file;  // the database updated, by its name
  qint64 done = 0, total = 0;
  QElapsedTimer since;  // the step's start, for a step without figures
};
// The progress of the update under way, while its window is up.
std::atomic<TUpdateProgress*> g_progress{nullptr};

void Report(TUpdateStep step, const QString& file, qint64 done = 0, qint64 total = 0) {
  TUpdateProgress* p = g_progress.load();
  if (!p) return;
  const std::lock_guard lock(p->mutex);
  if (!p->reported || p->step != step || p->file != file) p->since.start();
  p->reported = true;
  p->step = step;
  p->file = file;
  p->done = done;
  p->total = total;
}

// The line of the window that says the step and how far it has gone.
QString ProgressText(TUpdateStep step, const QString& file, qint64 done, qint64 total, qint64 seconds, bool english) {
  const QLocale locale(english ? QLocale::English : QLocale::French);
  QString text;
  switch (step) {
    case TUpdateStep::Structure:
      text = english ? QStringLiteral("%1: preparing the new structure…") : QStringLiteral("%1 : préparation de la nouvelle structure…");
      break;
    case TUpdateStep::Copy:
      return (english ? QStringLiteral("%1: copying the rows, %2 of %3") : QStringLiteral("%1 : copie des lignes, %2 sur %3"))
          .arg(file, locale.toString(done), locale.toString(total));
    case TUpdateStep::Check:
      text = english ? QStringLiteral("%1: checking the rows copied…") : QStringLiteral("%1 : vérification des lignes copiées…");
      break;
    case TUpdateStep::Write:
      text = english ? QStringLiteral("%1: writing the new structure…") : QStringLiteral("%1 : écriture de la nouvelle structure…");
      break;
    case TUpdateStep::Keep:
      text = english ? QStringLiteral("%1: keeping a copy of the former file…") : QStringLiteral("%1 : copie de l'ancien fichier, gardée…");
      break;
  }
  text = text.arg(file);
  if (seconds >= 2) text += QStringLiteral(" (%1 s)").arg(seconds);
  return text;
}

QString CloseRefusedText(bool english) {
  return english ? QStringLiteral("The update finishes first; the window can be closed then.")
                 : QStringLiteral("La mise à jour se termine d'abord ; la fenêtre pourra être fermée ensuite.");
}

QStringList TableColumns(QSqlDatabase& db, const QString& schemaName, const QString& table) {
  QStringList columns;
  QSqlQuery q(db);
  if (!q.exec(QStringLiteral("PRAGMA %1.table_info(%2)").arg(schemaName, QuoteIdentifier(table)))) return columns;
  while (q.next()) columns << q.value(1).toString();
  return columns;
}

// Copies every row of every table of the attached database "src" into the
// same table of the main database, matching fields by name. Rows of the
// source win over rows with the same key. The copy is one transaction and is
// checked: every source row must be found again by its key; on any failure
// nothing is changed.
bool CopyAttachedRows(QSqlDatabase& db, const std::vector<TableDef>& tables, const QString& shown, QString& error) {
  QSqlQuery q(db);
  if (!Exec(q, QStringLiteral("BEGIN IMMEDIATE"), error)) return false;
  // The rows to copy, for the window to say how far the copy has gone.
  QList<QStringList> columnsOf;
  qint64 total = 0, copiedAll = 0;
  for (const TableDef& table : tables) {
    columnsOf << TableColumns(db, QStringLiteral("src"), table.Name());
    QSqlQuery count(db);
    if (!columnsOf.last().isEmpty() &&
        count.exec(QStringLiteral("SELECT count(*) FROM src.%1").arg(QuoteIdentifier(table.Name()))) && count.next())
      total += count.value(0).toLongLong();
  }
  Report(TUpdateStep::Copy, shown, 0, total);
  bool ok = true;
  for (const TableDef& table : tables) {
    const QStringList sourceColumns = columnsOf.value(int(&table - tables.data()));
    if (sourceColumns.isEmpty()) continue;  // an older structure without this table

    QList<const FieldDef*> fields;
    QStringList names;
    for (const FieldDef& f : table.fields) {
      const QString name = QString::fromUtf8(f.name);
      if (sourceColumns.contains(name, Qt::CaseInsensitive)) {
        fields << &f;
        names << QuoteIdentifier(name);
      }
    }
    if (fields.isEmpty()) continue;
    const QString tableName = QuoteIdentifier(table.Name());

    QSqlQuery read(db);
    read.setForwardOnly(true);
    QSqlQuery write(db);
    QStringList marks;
    for (int i = 0; i < fields.size(); ++i) marks << QStringLiteral("?");
    if (!read.exec(QStringLiteral("SELECT %1 FROM src.%2").arg(names.join(','), tableName)) ||
        !write.prepare(QStringLiteral("INSERT OR REPLACE INTO main.%1 (%2) VALUES (%3)")
                           .arg(tableName, names.join(','), marks.join(',')))) {
      error = (read.lastError().isValid() ? read.lastError() : write.lastError()).text();
      ok = false;
      break;
    }
    qint64 copied = 0;
    while (ok && read.next()) {
      for (int i = 0; i < fields.size(); ++i) {
        QVariant value = read.value(i);
        const FieldDef& f = *fields[i];
        if (!value.isNull()) {
          if (f.type == FieldType::Bytes) value = FixedBytes(value.toByteArray(), f.size);
          if (qstrcmp(f.name, "PassWord") == 0) value = StoredPassword(value.toString());
        }
        write.bindValue(i, value);
      }
      if (!write.exec()) {
        error = write.lastError().text();
        ok = false;
      }
      ++copied;
      if (++copiedAll % 256 == 0) Report(TUpdateStep::Copy, shown, copiedAll, std::max(total, copiedAll));
    }
    if (!ok) break;
    Report(TUpdateStep::Check, shown);

    // Every source row must be there, found by the table's key.
    const IndexDef& key = table.indexes.front();
    QStringList match;
    for (const QString& k : key.fields) {
      if (!sourceColumns.contains(k, Qt::CaseInsensitive)) {
        match.clear();
        break;
      }
      match << QStringLiteral("d.%1 IS s.%1").arg(QuoteIdentifier(k));
    }
    QSqlQuery check(db);
    const QString countSql = QStringLiteral("SELECT count(*) FROM src.%1").arg(tableName);
    if (!Exec(check, countSql, error) || !check.next() || check.value(0).toLongLong() != copied) {
      if (error.isEmpty()) error = QStringLiteral("row count differs in ") + table.Name();
      ok = false;
      break;
    }
    if (!match.isEmpty()) {
      const QString lostSql =
          QStringLiteral("SELECT count(*) FROM src.%1 s WHERE NOT EXISTS (SELECT 1 FROM main.%1 d WHERE %2)")
              .arg(tableName, match.join(QLatin1String(" AND ")));
      if (!Exec(check, lostSql, error) || !check.next() || check.value(0).toLongLong() != 0) {
        if (error.isEmpty()) error = QStringLiteral("rows would be lost in ") + table.Name();
        ok = false;
        break;
      }
    }
    Report(TUpdateStep::Copy, shown, copiedAll, std::max(total, copiedAll));
  }
  if (ok) Report(TUpdateStep::Write, shown);
  if (ok && Exec(q, QStringLiteral("COMMIT"), error)) return true;
  q.exec(QStringLiteral("ROLLBACK"));
  return false;
}

// Copies the rows of the database `source` into the database `target`, both
// files of `folder`; SQLite reaches them through the opened folder.
bool CopyFileRows(const TBaseFolder& folder, const QString& source, const QString& target, VocarDatabase which,
                  const QString& shown, QString& error) {
  bool ok = false;
  {
    QSqlDatabase db = OpenVocarDatabase(folder.FdPath(target), kTarget, OpenMode::ExistingOnly, &error);
    if (db.isOpen()) {
      AllowLongStatements(db);
      QSqlQuery q(db);
      q.prepare(QStringLiteral("ATTACH DATABASE ? AS src"));
      q.addBindValue(SqliteFileName(folder.FdPath(source)));
      if (!folder.IsFile(source)) {
        error = QStringLiteral("missing ") + folder.PathOf(source);
      } else if (!q.exec()) {
        error = q.lastError().text();
      } else if (!HasOnlyOwnTriggersAndViews(db, QStringLiteral("src"), &error) ||
                 !HasOnlyOwnTriggersAndViews(db, QStringLiteral("main"), &error)) {
        q.exec(QStringLiteral("DETACH DATABASE src"));
      } else {
        ok = CopyAttachedRows(db, DatabaseTables(which), shown, error);
        q.exec(QStringLiteral("DETACH DATABASE src"));
      }
    }
  }
  CloseVocarDatabase(kTarget);
  return ok;
}

// Creates the database `file` of `folder` with every table; SQLite makes the
// file, which then gets the base's sharing.
bool CreateStructure(const TBaseFolder& folder, const QString& file, VocarDatabase which, QString& error) {
  bool ok = false;
  {
    QSqlDatabase db = OpenVocarDatabase(folder.FdPath(file), kTarget, OpenMode::CreateIfMissing, &error);
    if (db.isOpen()) {
      QSqlQuery q(db);
      ok = Exec(q, QStringLiteral("BEGIN IMMEDIATE"), error);
      for (const TableDef& table : DatabaseTables(which))
        for (const QString& statement : CreateStatements(table))
          ok = ok && Exec(q, statement, error);
      // The session counts fill themselves as the rows are copied in.
      if (which == VocarDatabase::Main)
        for (const QString& statement : ResultCountStatements()) ok = ok && Exec(q, statement, error);
      ok = ok && Exec(q, QStringLiteral("COMMIT"), error);
      if (!ok) q.exec(QStringLiteral("ROLLBACK"));
    }
  }
  CloseVocarDatabase(kTarget);
  if (folder.IsFile(file) && !folder.Share(file)) {
    error = QStringLiteral("cannot share ") + folder.PathOf(file);
    ok = false;
  }
  return ok;
}

std::function<bool(const char*)> g_updateStepHook;
std::atomic<bool> g_updateStopped{false};
// The thread the work runs on while its window is up.
std::atomic<std::thread::id> g_updateWorker{};

// A point between two file operations of an upgrade; tests stop the work
// there, as a crash would, to check that every step leaves a base that the
// next start completes. The test's hook runs on the interface thread, as
// the work did before it had a thread of its own.
// The worker hands the step to the interface thread, which runs the hook
// between two of its turns and hands the answer back.
struct THookCall {
  std::mutex mutex;
  std::condition_variable answered;
  const char* step = nullptr;
  bool pending = false;
  bool stop = false;
};
THookCall g_hookCall;

bool StoppedAt(const char* step) {
  if (!g_updateStepHook) return false;
  bool stop = false;
  if (std::this_thread::get_id() == g_updateWorker.load()) {
    std::unique_lock lock(g_hookCall.mutex);
    g_hookCall.step = step;
    g_hookCall.pending = true;
    g_hookCall.answered.wait(lock, [] { return !g_hookCall.pending; });
    stop = g_hookCall.stop;
  } else {
    stop = g_updateStepHook(step);
  }
  if (stop) g_updateStopped = true;
  return stop;
}

// On the interface thread: runs the hook the worker waits on, if it does.
void AnswerHookCall() {
  const std::lock_guard lock(g_hookCall.mutex);
  if (!g_hookCall.pending) return;
  g_hookCall.stop = g_updateStepHook(g_hookCall.step);
  g_hookCall.pending = false;
  g_hookCall.answered.notify_all();
}

// What one base's update has made in its folder and not yet put in place: a
// failure removes it again, and nothing else.
struct TMadeFiles {
  bool transit = false;  // the transit file (an older one was removed first)
  bool shipped = false;  // the new-structure file, where none was shipped
  bool backup = false;   // the backup of the current file, where none was kept
};

// Builds the new-structure file: a transit file with every table and the rows
// of a shipped new-structure file, which then takes the shipped file's name
// in one rename. Until that rename the shipped file stays whole, so a crash
// at any point loses none of its rows.
bool BuildNewStructureFile(const TBaseFolder& folder, const BaseFileNames& names, VocarDatabase which,
                           TMadeFiles& made, QString& error) {
  const QString transit = Name(names.transit);
  const QString shipped = Name(names.shipped);
  if (!RemoveDatabaseFile(folder, transit)) {
    error = QStringLiteral("cannot remove ") + folder.PathOf(transit);
    return false;
  }
  made.transit = true;
  Report(TUpdateStep::Structure, Name(names.current));
  const bool wasShipped = folder.Exists(shipped);
  if (!CreateStructure(folder, transit, which, error) || StoppedAt("transit created")) return false;
  if (folder.Exists(shipped) &&
      (!CopyFileRows(folder, shipped, transit, which, Name(names.current), error) || StoppedAt("shipped rows copied")))
    return false;
  folder.Remove(shipped + QLatin1String("-journal"));
  if (!folder.Rename(transit, shipped)) {
    error = QStringLiteral("cannot rename ") + folder.PathOf(transit);
    return false;
  }
  made.transit = false;
  made.shipped = !wasShipped;
  return !StoppedAt("new structure in place");
}

// Puts the new-structure file in place of the current one, in one rename, so
// that the current name always holds a whole base. The replaced file is kept
// as the backup unless a backup exists already, which is kept instead; the
// backup is written under another name first and only then takes its own.
bool ReplaceCurrentFile(const TBaseFolder& folder, const BaseFileNames& names, TMadeFiles& made, QString& error) {
  const QString current = Name(names.current);
  const QString shipped = Name(names.shipped);
  const QString backup = Name(names.backup);
  if (folder.Exists(current) && !folder.Exists(backup)) {
    Report(TUpdateStep::Keep, current);
    if (!folder.CopyFile(current, folder, backup)) {
      error = QStringLiteral("cannot keep ") + folder.PathOf(current);
      return false;
    }
    made.backup = true;
    if (StoppedAt("backup kept")) return false;
  }
  folder.Remove(current + QLatin1String("-journal"));
  if (!folder.Rename(shipped, current)) {
    error = QStringLiteral("cannot rename ") + folder.PathOf(shipped);
    return false;
  }
  made = {};  // in place: the backup stays as the replaced file
  RemoveDatabaseFile(folder, current + QLatin1String(".replaced"));  // left by older versions
  return true;
}

bool UpdateOneBase(const TBaseFolder& folder, const BaseFileNames& names, VocarDatabase which, bool currentExisted,
                   QString& error) {
  if (!folder.IsOpen()) {
    error = QStringLiteral("cannot open ") + folder.PathOf(QString());
    return false;
  }
  TMadeFiles made;
  const bool updated =
      BuildNewStructureFile(folder, names, which, made, error) &&
      (!currentExisted || (CopyFileRows(folder, Name(names.current), Name(names.shipped), which, Name(names.current), error) &&
                           !StoppedAt("current rows copied"))) &&
      ReplaceCurrentFile(folder, names, made, error);
  // A failure leaves the folder as it was found; a shipped file keeps the
  // name it came with, holding its rows in the new structure. A test's stop
  // stands for a crash, which undoes nothing.
  if (!updated && !g_updateStopped) {
    if (made.transit) RemoveDatabaseFile(folder, Name(names.transit));
    if (made.shipped) RemoveDatabaseFile(folder, Name(names.shipped));
    if (made.backup) folder.Remove(Name(names.backup));
  }
  return updated;
}

// Creates a missing base sub-folder (with the base's sharing); false after
// message 8001 when it cannot, or when something else stands at its name.
bool EnsureBaseFolder(const TBaseFolder& root, const char* name, int createdMessage) {
  if (root.IsFolder(Name(name))) return true;
  if (root.Exists(Name(name)) || !root.MakeFolder(Name(name))) {
    Say(GetUpdateText(8001) + QDir::toNativeSeparators(root.PathOf(Name(name))));
    return false;
  }
  Say(GetUpdateText(createdMessage));
  return true;
}

// The small window shown while the work runs. Its own texts are French
// only; the line under them says, in the caller's language, what the work
// does and how far it has gone.
class TForm_UpDate : public QWidget {
public:
  explicit TForm_UpDate(bool english) : QWidget(nullptr, Qt::Tool | Qt::WindowTitleHint), english_(english) {
    UpdateLanguage = 0;
    setWindowTitle(QStringLiteral("Vocaris  Mise à jour de l'installation"));
    auto* layout = new QVBoxLayout(this);
    auto* title = new QLabel(QStringLiteral("Mise à jour des Tables de la Base de Vocaris "), this);
    QFont bold = title->font();
    bold.setBold(true);
    bold.setPointSizeF(bold.pointSizeF() * 1.2);
    title->setFont(bold);
    layout->addWidget(title, 0, Qt::AlignCenter);
    layout->addWidget(new QLabel(QStringLiteral("Après installation ou mise à jour du logiciel"), this), 0,
                      Qt::AlignCenter);
    progress_ = new QLabel(QString(), this);
    progress_->setObjectName(QStringLiteral("UpdateProgress"));
    progress_->setAlignment(Qt::AlignCenter);
    // Room for the longest line it may show, and for the word on a refused
    // close under it: the window never changes size as the figures grow.
    const QFontMetrics metrics(progress_->font());
    int widest = metrics.horizontalAdvance(CloseRefusedText(english_));
    for (const TUpdateStep step : {TUpdateStep::Structure, TUpdateStep::Copy, TUpdateStep::Check, TUpdateStep::Write,
                                   TUpdateStep::Keep})
      widest = std::max(widest, metrics.horizontalAdvance(ProgressText(step, QStringLiteral("SchemaBase.abs"), 99'999'999,
                                                                       99'999'999, 999, english_)));
    progress_->setMinimumSize(widest + 8, 2 * metrics.lineSpacing() + 4);
    layout->addWidget(progress_);
    // Wide enough for its title in the system's font.
    setFixedSize(sizeHint().expandedTo(QSize(396, 147)));
  }

  // Shows the progress last reported.
  void Refresh() {
    QString text;
    if (TUpdateProgress* p = g_progress.load()) {
      const std::lock_guard lock(p->mutex);
      if (p->reported)
        text = ProgressText(p->step, p->file, p->done, p->total, p->since.isValid() ? p->since.elapsed() / 1000 : 0,
                            english_);
    }
    if (closeAsked_) text += QLatin1Char('\n') + CloseRefusedText(english_);
    if (progress_->text() != text) progress_->setText(text);
  }
  void CloseRefused() {
    closeAsked_ = true;
    Refresh();
  }

private:
  bool english_;
  bool closeAsked_ = false;
  QLabel* progress_ = nullptr;
};

// While the update works, no click or key reaches the program's windows,
// then or afterwards (a button clicked meanwhile would act once the update
// is over), and a window's close box or Alt+F4 is refused with a word in the
// update's window. A close the program asks for itself (a logout ending
// it) is not the user's and goes through.
class TUpdateInputFilter : public QObject {
public:
  explicit TUpdateInputFilter(TForm_UpDate* window) : window_(window) {
    QCoreApplication::instance()->installEventFilter(this);
  }
  ~TUpdateInputFilter() override { QCoreApplication::instance()->removeEventFilter(this); }

protected:
  bool eventFilter(QObject* object, QEvent* event) override {
    if (event->type() == QEvent::Close &&
        (object->isWindowType() || (object->isWidgetType() && static_cast<QWidget*>(object)->isWindow()))) {
      if (probing_) {
        // The window was not closing already: the close is the user's.
        askedByUser_ = true;
        event->ignore();
        return true;
      }
      if (!AskedByUser(object)) return false;
      event->ignore();
      window_->CloseRefused();
      return true;
    }
    return IsUserInput(event->type());
  }

private:
  // The program's own close() and a close the window system asks for (the
  // close box, Alt+F4) both arrive as spontaneous events. A window the
  // program is closing answers a second close() at once, sending nothing;
  // one the window system asks to close is not closing yet, and a second
  // close() sends a close event again, which is refused above unseen.
  bool AskedByUser(QObject* object) {
    QWindow* window = object->isWindowType() ? static_cast<QWindow*>(object)
                                             : static_cast<QWidget*>(object)->windowHandle();
    // A widget without a window of its own was never shown: only the
    // program can close it.
    if (!window) return false;
    probing_ = true;
    askedByUser_ = false;
    window->close();
    probing_ = false;
    return askedByUser_;
  }

  TForm_UpDate* window_;
  bool probing_ = false;
  bool askedByUser_ = false;
};

// Runs the work on a thread of its own while this (the interface) thread
// keeps the windows drawn and the update's window saying how far it has
// gone. The programs' own sockets wait meanwhile (a logout is heard once
// the update is over, as before).
void RunBesideWindow(TForm_UpDate& window, const std::function<void()>& work) {
  // One progress for every update of the run, so that no two of them share
  // a place with different locks.
  static TUpdateProgress progress;
  {
    const std::lock_guard lock(progress.mutex);
    progress.reported = false;
    progress.file.clear();
    progress.done = progress.total = 0;
  }
  g_progress.store(&progress);
  const TUpdateInputFilter filter(&window);
  // The windows draw meanwhile; a signal or the session manager's logout is
  // heard once the update is over, never inside this wait.
  const TRunEndsHeldOff endsHeldOff;
  std::atomic<bool> done{false};
  QObject wake;  // receives the worker's last word, which ends the wait
  // Made here: the worker only hands it to the queue, which this thread reads.
  QEvent* const last = new QEvent(QEvent::User);
  std::exception_ptr failure;
  std::thread worker([&] {
    g_updateWorker.store(std::this_thread::get_id());
    try {
      work();
    } catch (...) {
      failure = std::current_exception();
    }
    g_updateWorker.store(std::thread::id());
    done.store(true);
    QCoreApplication::postEvent(&wake, last);
  });
  QTimer tick;
  tick.setInterval(100);
  QObject::connect(&tick, &QTimer::timeout, &window, [&window] { window.Refresh(); });
  tick.start();
  // A test's hook on the steps is answered between two turns of this loop.
  QTimer hook;
  hook.setInterval(5);
  QObject::connect(&hook, &QTimer::timeout, &window, [] { AnswerHookCall(); });
  if (g_updateStepHook) hook.start();
  constexpr auto kWait = QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents;
  while (!done.load()) QCoreApplication::processEvents(kWait);
  hook.stop();
  worker.join();
  tick.stop();
  // Input that came in until now goes with the filter, not to the windows.
  QCoreApplication::processEvents(QEventLoop::AllEvents);
  window.Refresh();
  g_progress.store(nullptr);
  if (failure) std::rethrow_exception(failure);
}

// The window stands over the middle of the window that asked for it (or of
// the screen) and is drawn before the work begins. It belongs to that window
// for the window manager, which keeps it above it: a click in the asking
// window, deaf meanwhile, raises both rather than hiding the update's.
void ShowUntilDrawn(QWidget& window) {
  // The active window; when none is (a window of the main one has just
  // closed, the restore's), the program's window that is shown.
  const QWidget* asker = QApplication::activeWindow();
  for (QWidget* shown : QApplication::topLevelWidgets())
    if (asker == nullptr && shown != &window && shown->isVisible() && shown->windowType() == Qt::Window)
      asker = shown;
  QRect over;
  if (asker != nullptr) {
    over = asker->frameGeometry();
    window.winId();
    if (window.windowHandle() && asker->windowHandle())
      window.windowHandle()->setTransientParent(asker->windowHandle());
  } else if (const QScreen* screen = QGuiApplication::primaryScreen()) {
    over = screen->availableGeometry();
  }
  if (over.isValid()) window.move(over.center() - QPoint(window.width() / 2, window.height() / 2));
  window.show();
  window.raise();
  QElapsedTimer waited;
  waited.start();
  // The window manager frames and maps the window in its own time; a
  // limit stops a wait for one that never does.
  while (!(window.windowHandle() && window.windowHandle()->isExposed()) && waited.elapsed() < 3000)
    QApplication::processEvents(QEventLoop::ExcludeUserInputEvents, 20);
  window.repaint();
  QApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

void WriteStructureVersion() {
  TRegistry reg(RegistryRoot::LocalMachine);
  if (reg.OpenKey(kMachineKey, false)) reg.WriteInteger(QStringLiteral("VocarInst"), kStructureVersion);
}

}  // namespace

void SetUpdateStepHookForTesting(std::function<bool(const char*)> hook) { g_updateStepHook = std::move(hook); }

QString GetDataFolder() {
  TRegistry reg(RegistryRoot::LocalMachine);
  QString folder;
  if (reg.OpenKeyReadOnly(kMachineKey))
    folder = WithoutTrailingSeparator(reg.ReadString(QStringLiteral("VocarBase")).value_or(QString()));
  if (folder.isEmpty() || !QFileInfo(folder).isDir()) folder = WithoutTrailingSeparator(ProgramFolder());
  return folder;
}

namespace {
// Why the last install failed, for a caller that tells its user.
QByteArray& LastInstallError() {
  static QByteArray error;
  return error;
}
}  // namespace

const char* InstallTablesError() { return LastInstallError().constData(); }

bool InstallTables() {
  LastInstallError().clear();
  g_updateStopped = false;
  if (!IsUserAdministrator()) {
    Say(GetUpdateText(8002));
    return false;
  }
  const QString dataFolder = GetDataFolder();
  if (!QFileInfo(dataFolder).isDir()) {
    Say(GetUpdateText(8003));
    return false;
  }
  // Every step acts through the data folder opened here, never through a
  // link another account of the group planted in it.
  const TBaseFolder root = TBaseFolder::Open(dataFolder);
  if (!root.IsOpen()) {
    Say(GetUpdateText(8003));
    return false;
  }
  if (!EnsureBaseFolder(root, kMainBaseFiles.folder, 8004) || !EnsureBaseFolder(root, kSchemaBaseFiles.folder, 8005))
    return false;
  const TBaseFolder mainFolder = root.Sub(Name(kMainBaseFiles.folder));
  const TBaseFolder schemaFolder = root.Sub(Name(kSchemaBaseFiles.folder));

  auto exists = [](const TBaseFolder& dir, const char* name) { return dir.Exists(Name(name)); };
  const bool mainExists = exists(mainFolder, kMainBaseFiles.current);
  const bool schemaExists = exists(schemaFolder, kSchemaBaseFiles.current);
  if (!mainExists && !exists(mainFolder, kMainBaseFiles.shipped)) Say(GetUpdateText(8004));
  if (!schemaExists && !exists(schemaFolder, kSchemaBaseFiles.shipped)) Say(GetUpdateText(8005));

  std::unique_ptr<TForm_UpDate> window;
  // The window belongs to the interface thread (a program without windows
  // updates without one).
  const bool gui = qobject_cast<QApplication*>(QCoreApplication::instance()) != nullptr &&
                   QThread::currentThread() == QCoreApplication::instance()->thread();
  if (gui) {
    window = std::make_unique<TForm_UpDate>(UpdateLanguage.load() == 1);
    ShowUntilDrawn(*window);
    QApplication::setOverrideCursor(Qt::WaitCursor);
  }

  QString error, refused;
  bool ok = false;
  const auto work = [&] {
    ok = UpdateOneBase(mainFolder, kMainBaseFiles, VocarDatabase::Main, mainExists, error) &&
         UpdateOneBase(schemaFolder, kSchemaBaseFiles, VocarDatabase::Schema, schemaExists, error);
    // The database layer keeps its refusal per thread.
    if (!ok) refused = TakeBaseRefusal();
  };
  if (gui)
    RunBesideWindow(*window, work);
  else
    work();
  if (ok) WriteStructureVersion();
  if (!ok) {
    if (!refused.isEmpty() && !error.contains(refused)) error = refused + QLatin1Char('\r') + error;
    // On a terminal a lone return would write SQLite's words over the cause.
    qWarning("VocarUpDate.InstallTables: %s", qPrintable(QString(error).replace(QLatin1Char('\r'), QLatin1Char('\n'))));
    LastInstallError() = error.toUtf8();
  }

  if (gui) {
    QApplication::restoreOverrideCursor();
    window->close();
  }
  return ok;
}

}  // namespace vocaris
