#pragma once
// The note map of a reading session's report: one row per clef the session
// used, one small staff per note read (and, in instrumental and sung reading,
// per accidental shown), coloured by how well it was read, with the right and
// wrong counts under each note. Drawn on the report window and on the printed
// page at the printer's resolution.

#include <QColor>
#include <QFont>
#include <QString>
#include <QWidget>
#include <cstdint>
#include <vector>

class QPainter;

namespace vocaris {

struct TResultat;

struct TReadingMapNote {
  int position = 0;         // staff steps from the middle line, upward positive
  int accidental = 0;       // -2..2 (instrumental and sung reading)
  bool showAccidental = false;
  uint16_t right = 0, wrong = 0;
};
struct TReadingMapRow {
  uint8_t clef = 2;  // clef code 2..8
  std::vector<TReadingMapNote> notes;
};

// The rows of a record; empty when it carries no reading counts. Clef entries
// outside 2..8 are skipped.
std::vector<TReadingMapRow> ReadingMapRows(const TResultat& r);
// Green when never misread, red when misread more often than read right
// (a right count of 0 counting as 1), else the ink colour.
QColor ReadingNoteColour(uint16_t right, uint16_t wrong, const QColor& ink);

struct TReadingMapStyle {
  double spacing = 9;  // pixels between two staff lines
  double lineWidth = 1;
  QFont countFont;
  QColor ink = Qt::black;
  QString rightCaption, wrongCaption;
};

// A row's vertical extent from its top to the bottom of its counts, and where
// its middle staff line falls from its top.
struct TReadingRowExtent {
  double height = 0, middle = 0;
};
TReadingRowExtent ReadingRowExtent(const TReadingMapRow& row, const TReadingMapStyle& style);
// A row cut into pieces no wider than `maxWidth`, each beginning with the clef.
std::vector<TReadingMapRow> WrapReadingRow(const TReadingMapRow& row, const TReadingMapStyle& style, double maxWidth);
double ReadingRowWidth(const TReadingMapRow& row, const TReadingMapStyle& style);
// Draws a row with its top-left corner at (left, top); returns its bottom.
double DrawReadingRow(QPainter& p, const TReadingMapRow& row, double left, double top,
                      const TReadingMapStyle& style);

// The report window's paint box of the map: its rows one under the other,
// sized to them.
class TReadingMapBox : public QWidget {
public:
  explicit TReadingMapBox(QWidget* parent = nullptr) : QWidget(parent) {}
  void SetRows(std::vector<TReadingMapRow> rows, const TReadingMapStyle& style);
  bool HasRows() const { return !rows_.empty(); }
  const std::vector<TReadingMapRow>& Rows() const { return rows_; }

protected:
  void paintEvent(QPaintEvent* event) override;

private:
  std::vector<TReadingMapRow> rows_;
  TReadingMapStyle style_;
};

}  // namespace vocaris
