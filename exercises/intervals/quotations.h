#pragma once
// The musical quotations of the interval exercise: the reader of the
// quotation file "VocarCit.vct" in the program folder, the choice of an
// interval's quotation, and the quotation window TCitation_midi that shows
// it and plays the interval's example file through the interval table.

#include <QByteArray>
#include <QDialog>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <optional>

#include "exercises/intervals/quotations_text.h"
#include "platform/messages.h"

class QLabel;

namespace vocaris {

class TSpanivoTableau;
class TShapedButton;

struct TQuotation {
  QString Title, Line1, Line2;
  bool Known() const { return !Title.isEmpty(); }
  bool operator==(const TQuotation&) const = default;
};

// The quotation file, read tolerantly: Windows-1252 text with CR LF, LF or
// CR line ends. A damaged line (a NUL or another control character, or more
// than kMaxQuotationLine characters) reads as an empty line, so every other
// line keeps its place; a short file reads as empty lines beyond its end.
class TQuotationFile {
public:
  static constexpr int kMaxQuotationLine = 200;

  static TQuotationFile Parse(const QByteArray& bytes);
  // Nothing when the file is missing or cannot be read.
  static std::optional<TQuotationFile> Load(const QString& path);

  // The quotation of an interval 1..12 (semitones): lines 3n to 3n+2. An
  // interval outside 1..12, an empty title or a short file: not known.
  TQuotation ForInterval(int interval) const;

  QStringList Lines;
  int DamagedLines = 0;
};

// "VocarCit.vct" in the program folder.
QString QuotationFilePath();

// The notices shown instead of a quotation (interface language).
QString UnknownExampleText();
QString MissingFileText();

// The quotation window: the quotation of an interval on yellow, a button
// that plays the interval's example file (through the interval table, which
// closes the exercise's output first) and an exit button. Created hidden by
// the interval window ("Voir Exemple") and shown modally; it frees itself
// when it closes (TCitation_midi::ShowModal does both).
class TCitation_midi : public QDialog {
public:
  // `table` may be null (nothing to play: the button stays hidden).
  TCitation_midi(QWidget* owner, WindowHandle notifyWindow, TSpanivoTableau* table, uint8_t interval);

  // Shows a new quotation window modally and returns when it has closed.
  static void ShowModal(QWidget* owner, WindowHandle notifyWindow, TSpanivoTableau* table, uint8_t interval);

  void Relabel();
  void Button_EntendreClick();
  void Button_ExitClick();

  uint8_t Interval;
  TQuotation Quotation;
  bool FileFound = false;
  QLabel *Label1, *Label2, *Label3;
  TShapedButton *Button_Entendre, *Button_Exit;

protected:
  void changeEvent(QEvent* event) override;

private:
  void Arrange();

  WindowHandle notifyWindow_;
  TSpanivoTableau* table_;
};

}  // namespace vocaris
