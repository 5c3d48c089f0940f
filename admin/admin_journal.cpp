/*
 * Keeps a text log of the administration's operations and shows it in a window that can also empty
 * it. An operation's lines are stamped, closed with a row of stars and appended in UTF-8; if that
 * fails, a box says so and the operation stands. Reading goes the other way: the bytes are decoded
 * line by line, line ends are made uniform and the text fills the window. Nothing is kept in
 * memory between calls: the file is the only state, and its path is asked for anew each time.
 */
#include "admin/admin_journal.h"

#include <QDateTime>
#include <cerrno>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QStringDecoder>
#include <QTextCursor>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

#include "admin/admin_files.h"
#include "admin/admin_help.h"
#include "admin/admin_messages.h"
#include "foundation/text_codec.h"
#include "platform/dialogs.h"
#include "platform/save_file.h"
#include "platform/system.h"

namespace vocaris {

namespace {

// A journal grows by a few lines per operation; the window reads no more.
constexpr qint64 kJournalBytes = 64 << 20;

}  // namespace

QString AdminJournalPath() { return DataFolder() + QLatin1String("/VocarAdminLog.txt"); }

QStringList AdminJournalHead() { return {GetAdminText(7115), QString(48, QLatin1Char('*')), QString()}; }

bool AppendJournalEntry(const QStringList& lines) {
  const QString path = AdminJournalPath();
  MakeFolders(QFileInfo(path).absolutePath(), 0755);
  const QDateTime now = QDateTime::currentDateTime();
  QStringList entry;
  // Tested before the append, since afterwards the file would exist and a new journal would lack
  // its head.
  if (!QFileInfo::exists(path)) entry = AdminJournalHead();
  entry << QString()
        << AdminDateText(now.date()) + QLatin1Char(' ') + now.time().toString(QStringLiteral("HH:mm:ss"));
  // A line of several (a refusal: its cause, then SQLite's words) keeps
  // them apart.
  for (const QString& line : lines) entry << line.split(QLatin1Char('\r'));
  entry << QString() << QString(32, QLatin1Char('*'));
  QString text;
  for (const QString& line : entry) text += line + QLatin1String("\r\n");
  // Never through a link planted at the journal's name.
  return AppendToRegularFile(path, text.toUtf8(), 0644);
}

QString DecodeJournal(const QByteArray& bytes) {
  // Older journals were written in Windows-1252 and newer entries are
  // appended in UTF-8: each line is read in the code it was written in.
  QString text;
  // Splitting gives one piece more than there are line feeds, and each piece gets one back, so the
  // last is chopped: "a\nb" gives "a", "b", then "a\nb\n", then "a\nb" again.
  for (const QByteArray& line : bytes.split('\n')) {
    // A fresh decoder for each line, so that a fault in one does not mark the next as faulty.
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString decoded = utf8(line);
    // For example, a byte E9 followed by a space is not valid UTF-8, so the whole line is read as
    // Windows-1252, where E9 is "é". A line of plain ASCII reads the same in both.
    if (utf8.hasError()) decoded = FromWindows1252(line);
    text += decoded + QLatin1Char('\n');
  }
  text.chop(1);
  return text;
}

void JournalOperation(const QStringList& lines) {
  // Cleared so that the EMLINK tested below can only come from this append, not from an earlier
  // call.
  errno = 0;
  if (AppendJournalEntry(lines)) return;
  QString text = AdminText("L'opération a été faite, mais le journal ne peut pas être écrit :\r%1",
                           "The operation was done, but the log cannot be written:\r%1")
                     .arg(QDir::toNativeSeparators(AdminJournalPath()));
  // A second name of a file from elsewhere is never written in place.
  if (errno == EMLINK)
    text += QLatin1Char('\r') + AdminText("Ce fichier porte aussi un autre nom (lien physique) : il est laissé tel quel.",
                                          "This file also bears another name (a hard link): it is left as it is.");
  ShowMessage(text);
}

TForm_Log::TForm_Log(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("TForm_Log"));
  setWindowTitle(AdminText("Journal des opérations effectuées sur cet ordinateur",
                            "Log of the operations done on this computer"));
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  auto* bar = new QToolBar(this);
  ButtonClose = new QToolButton(bar);
  ButtonClose->setText(AdminText("Fermer", "Close"));
  ButtonEmpty = new QToolButton(bar);
  ButtonEmpty->setText(AdminText("Vider", "Clear"));
  ButtonHelp = new QToolButton(bar);
  ButtonHelp->setText(AdminText("Aide", "Help"));
  ButtonHelp->setToolTip(AdminText("L'aide d'AdminVocaris (F1)", "AdminVocaris help (F1)"));
  bar->addWidget(ButtonClose);
  bar->addWidget(ButtonEmpty);
  bar->addWidget(ButtonHelp);
  layout->addWidget(bar);
  AddAdminHelpKey(this);
  Memo = new QPlainTextEdit(this);
  Memo->setReadOnly(true);
  Memo->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  Memo->setFont(QFont(QStringLiteral("Liberation Mono"), 9));
  layout->addWidget(Memo, 1);
  resize(640, 480);
  connect(ButtonClose, &QToolButton::clicked, this, &QDialog::accept);
  connect(ButtonEmpty, &QToolButton::clicked, this, &TForm_Log::EmptyJournal);
  connect(ButtonHelp, &QToolButton::clicked, this, [] { OpenAdminHelp(); });
}

bool TForm_Log::LoadJournal() {
  // A journal that cannot be read within the limit of 64 MiB leaves the window's text as it was
  // and returns false.
  const std::optional<QByteArray> bytes = ReadRegularFile(AdminJournalPath(), kJournalBytes);
  if (!bytes) return false;
  QString text = DecodeJournal(*bytes);
  // The pairs go first: were lone returns replaced before them, "a\r\nb" would become "a\n\nb",
  // with an empty line too many.
  text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
  // An older entry's refusal holds its lines apart by a lone return.
  text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
  Memo->setPlainText(text);
  Memo->moveCursor(QTextCursor::End);
  return true;
}

void TForm_Log::EmptyJournal() {
  if (MessageDlg(AdminText("Êtes-vous certain de vouloir effacer le journal des opérations ?",
                           "Are you sure you want to clear the log of the operations?"),
                 DialogType::Warning, DialogButton::Yes | DialogButton::No) != mrYes)
    return;
  const QStringList head = AdminJournalHead();
  // Gives the same bytes as the head of a new journal in AppendJournalEntry: the join puts CR LF
  // between the three lines, and the one added here ends the empty third.
  const QByteArray bytes = (head.join(QLatin1String("\r\n")) + QLatin1String("\r\n")).toUtf8();
  // A new file renamed over the name: a link there is replaced, not emptied
  // through.
  if (!SaveFileWhole(AdminJournalPath(), bytes)) {
    ShowMessage(AdminText("Le journal ne peut pas être écrit :\r%1", "The log cannot be written:\r%1")
                    .arg(QDir::toNativeSeparators(AdminJournalPath())));
    return;
  }
  // Reached only once the file is replaced, so a refused question or a failed write leaves the old
  // entries on view.
  Memo->setPlainText(head.join(QLatin1Char('\n')) + QLatin1Char('\n'));
}

void ShowJournal(QWidget* parent) {
  if (!QFileInfo::exists(AdminJournalPath())) return;
  TForm_Log log(parent);
  log.LoadJournal();
  ExecDialog(log);
}

void ClearJournal(QWidget* parent) {
  if (!QFileInfo::exists(AdminJournalPath())) return;
  TForm_Log log(parent);
  log.LoadJournal();
  // The window is never shown here: it only lends its question and its replacement of the file.
  log.EmptyJournal();
}

}  // namespace vocaris
