#pragma once
// The journal of the administration's operations on this computer,
// `VocarAdminLog.txt` in the data folder: a head, then one entry per
// operation (date and time, the operation's lines, a line of stars). The
// window `TForm_Log` shows it and can empty it.

#include <QDialog>
#include <QString>
#include <QStringList>

class QPlainTextEdit;
class QToolButton;

namespace vocaris {

QString AdminJournalPath();
// The head of a new journal: text 7115, 48 stars, an empty line.
QStringList AdminJournalHead();
// Appends one entry (creating the file with its head when missing); false
// when the journal cannot be written.
bool AppendJournalEntry(const QStringList& lines);
// The journal's text: entries are written in UTF-8; lines of an older journal,
// written in Windows-1252, are read as such.
QString DecodeJournal(const QByteArray& bytes);
// The operation's lines and then the journal: a failed journal is said in a
// box, never passed over.
void JournalOperation(const QStringList& lines);

class TForm_Log : public QDialog {
  Q_OBJECT
public:
  explicit TForm_Log(QWidget* parent = nullptr);

  // Loads the journal and puts the caret after its last character.
  bool LoadJournal();
  // "Vider": asks, then replaces the file by the head alone.
  void EmptyJournal();

  QToolButton* ButtonClose = nullptr;
  QToolButton* ButtonEmpty = nullptr;
  QToolButton* ButtonHelp = nullptr;
  QPlainTextEdit* Memo = nullptr;
};

// The main window's two menu items.
void ShowJournal(QWidget* parent);
void ClearJournal(QWidget* parent);

}  // namespace vocaris
