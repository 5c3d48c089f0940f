#include "admin/admin_journal.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTextCursor>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

#include "admin/admin_files.h"
#include "admin/admin_messages.h"
#include "foundation/text_codec.h"
#include "platform/dialogs.h"
#include "platform/system.h"

namespace vocaris {

QString AdminJournalPath() { return DataFolder() + QLatin1String("/VocarAdminLog.txt"); }

QStringList AdminJournalHead() { return {GetAdminText(7115), QString(48, QLatin1Char('*')), QString()}; }

bool AppendJournalEntry(const QStringList& lines) {
  const QString path = AdminJournalPath();
  QDir().mkpath(QFileInfo(path).absolutePath());
  const QDateTime now = QDateTime::currentDateTime();
  QStringList entry;
  if (!QFileInfo::exists(path)) entry = AdminJournalHead();
  entry << QString()
        << QLocale().toString(now.date(), QLocale::ShortFormat) + QLatin1Char(' ') +
               QLocale().toString(now.time(), QLocale::LongFormat);
  entry << lines << QString() << QString(32, QLatin1Char('*'));
  QString text;
  for (const QString& line : entry) text += line + QLatin1String("\r\n");
  QFile f(path);
  if (!f.open(QIODevice::WriteOnly | QIODevice::Append)) return false;
  const QByteArray bytes = ToWindows1252(text);
  return f.write(bytes) == bytes.size() && f.flush();
}

void JournalOperation(const QStringList& lines) {
  if (AppendJournalEntry(lines)) return;
  ShowMessage(AdminText("L'opération a été faite, mais le journal ne peut pas être écrit :\r%1",
                        "The operation was done, but the log cannot be written:\r%1")
                  .arg(QDir::toNativeSeparators(AdminJournalPath())));
}

TForm_Log::TForm_Log(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("TForm_Log"));
  setWindowTitle(QStringLiteral("Journal des opérations effectuées sur cet ordinateur"));
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  auto* bar = new QToolBar(this);
  ButtonClose = new QToolButton(bar);
  ButtonClose->setText(QStringLiteral("  Fermer"));
  ButtonEmpty = new QToolButton(bar);
  ButtonEmpty->setText(QStringLiteral("Vider"));
  bar->addWidget(ButtonClose);
  bar->addWidget(ButtonEmpty);
  layout->addWidget(bar);
  Memo = new QPlainTextEdit(this);
  Memo->setReadOnly(true);
  Memo->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  Memo->setFont(QFont(QStringLiteral("Liberation Mono"), 9));
  layout->addWidget(Memo, 1);
  resize(640, 480);
  connect(ButtonClose, &QToolButton::clicked, this, &QDialog::accept);
  connect(ButtonEmpty, &QToolButton::clicked, this, &TForm_Log::EmptyJournal);
}

bool TForm_Log::LoadJournal() {
  QFile f(AdminJournalPath());
  if (!f.open(QIODevice::ReadOnly)) return false;
  QString text = FromWindows1252(f.readAll());
  text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
  Memo->setPlainText(text);
  Memo->moveCursor(QTextCursor::End);
  return true;
}

void TForm_Log::EmptyJournal() {
  if (MessageDlg(QStringLiteral("Êtes-vous certain de vouloir effacer le journal des opérations ?"),
                 DialogType::Warning, DialogButton::Yes | DialogButton::No) != mrYes)
    return;
  const QStringList head = AdminJournalHead();
  if (!AdminWriteLines(AdminJournalPath(), head)) {
    ShowMessage(AdminText("Le journal ne peut pas être écrit :\r%1", "The log cannot be written:\r%1")
                    .arg(QDir::toNativeSeparators(AdminJournalPath())));
    return;
  }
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
  log.EmptyJournal();
}

}  // namespace vocaris
