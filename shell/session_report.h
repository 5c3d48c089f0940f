#pragma once
// The end of an interval, melody, intonation or reading session: the result
// record TResultat that the exercise window fills, the row of VocarData it
// becomes (with the pupil's last session in VocarUser), the report's text
// lines and grids, and the session report window TForm_Resultat, which shows,
// prints and saves it.
//
// Shared by the exercise modules; it lives here until the lead moves it.

#include <QImage>
#include <QList>
#include <QMainWindow>
#include <QSqlDatabase>
#include <functional>
#include <QString>
#include <QVariantMap>
#include <array>
#include <cstdint>
#include <utility>

#include "foundation/date_time.h"
#include "foundation/general_helpers.h"
#include "platform/messages.h"
#include "shell/base_dir.h"

class QAction;
class QGroupBox;
class QLabel;
class QPainter;
class QPlainTextEdit;
class QPrinter;
class QScrollArea;
class QTableWidget;

namespace vocaris {

class TDataModule1;

class TReadingMapBox;

// Reading counts by [clef code 2..8 -> 0..6][staff position -29..29 -> 0..58].
using TReadingCounts = std::array<std::array<uint16_t, 59>, 7>;
// The same by [clef][accidental -2..2 -> 0..4][position].
using TReadingCountsByAccidental = std::array<std::array<std::array<uint16_t, 59>, 5>, 7>;
// Clef codes of the rows of a reading session, entries 1..7.
using TClefCodes = std::array<uint8_t, 8>;

struct TResultat {
  QString UserName;
  uint16_t UserCode = 0;  // 0: no pupil logged in
  QString SessionName;
  uint8_t SessionKind = 0;  // the explorer's code of the session name
  TDateTime SessionDate = 0;   // the day; 0: the session never started
  TDateTime SessionStart = 0;  // time of day of the first question
  QString Duration;
  uint16_t Questions = 0, Answers = 0, WrongAnswers = 0, RightAnswers = 0;
  uint8_t Mark = 0;
  uint16_t AscendingAsked = 0, DescendingAsked = 0, AscendingErrors = 0, DescendingErrors = 0;
  // Indexed by interval 1..24 (0 is never filled).
  std::array<uint16_t, 25> AskedByInterval{}, AnswersByInterval{}, ErrorsByInterval{}, AnsweredNotAsked{};
  std::array<std::array<uint16_t, 25>, 25> Confusion{};  // [asked][answered]
  std::array<uint8_t, 25> ErrorPercent{};
  std::array<std::array<uint16_t, 25>, 25> ConfusionPercent{};
  uint8_t ClefCount = 0;
  // Reading sessions: arrays the exercise window owns and keeps alive.
  const TClefCodes* ClefCodes = nullptr;
  const TReadingCounts* ExactReadings = nullptr;
  const TReadingCounts* InexactReadings = nullptr;
  const TReadingCountsByAccidental* ExactReadingsByAccidental = nullptr;
  const TReadingCountsByAccidental* InexactReadingsByAccidental = nullptr;
  bool Saved = false;  // stored already, or nothing to store
  uint8_t RangeLow = 0, RangeHigh = 0;
  std::array<bool, 25> IntervalChoice{};
  QString ScaleName;
  // Read back from the base, where its row cannot tell every figure: how
  // far below Answers and RightAnswers the pupil's own figures may be, and
  // how many questions may have had no answer at all (the grid, which
  // counts one right answer for each question asked, gives the figures of
  // an interval that may have held them as ranges). The report gives those
  // figures as ranges, with CountsNote (in the reader's language) under
  // them, which also says when the row fits no session at all.
  uint16_t AnswersUnsure = 0, RightUnsure = 0;
  uint32_t UnfoundLow = 0, UnfoundHigh = 0;
  QString CountsNote;
};

enum class TSessionLayout { IntervalGrids, Direction, Reading, ReadingWithAccidentals, Melody };
TSessionLayout SessionLayoutOf(const QString& sessionName);
// The title of the report's second line for a session name.
QString SessionTitle(const QString& sessionName);
// The same for a record: by its kind code when it has one (a record read back
// from the base may carry a display text as its name), else by its name.
TSessionLayout SessionLayoutOf(const TResultat& r);
QString SessionTitle(const TResultat& r);
// What Ctrl+<key> copies of a report grid: C the whole grid, F the selected
// cells, D the selected columns whole, G the selected rows whole; cells joined
// by a tab, rows by CR LF; empty for any other key.
QString GridClipboardText(const QTableWidget& grid, int key);
// The questions of interval `interval` that may have had no answer, as the
// record's UnfoundLow and UnfoundHigh allow over its questions asked.
std::pair<uint32_t, uint32_t> UnfoundOnInterval(const TResultat& r, size_t interval);

// ---------------------------------------------------------------- result row

// Three upper-case hexadecimal digits per value of intervals 1..24.
QString EncodeIntervalCounts(const std::array<uint16_t, 25>& counts);
// Asked 1..24 (outer) by answered 1..24 (inner), three digits each.
QString EncodeConfusion(const std::array<std::array<uint16_t, 25>, 25>& confusion);
// `Lecture exacte` (with the clef header) or `Lecture inexacte` (without) of
// a reading session; empty when the session carries no reading arrays.
QString EncodeReadings(const TResultat& r, bool exact);

// The fields of the VocarData row of a session, texts cut to their field
// sizes. `tutor` is null when the pupil is not in VocarUser; an empty
// comment leaves RytMemo empty.
QVariantMap ResultRowValues(const TResultat& r, const QVariant& tutor, const QString& comment);

// A session as the base stores it, whichever exercise made it: its VocarData
// row and the pupil's last-session fields, with the pupil, the session's
// name and its mark to name it by.
struct TStoredSession {
  QString Pupil;
  QString SessionName;
  int Mark = 0;
  QVariantMap Row;
  QVariantMap LastSession;
};
// The row of a record; `comment` goes into RytMemo when not empty.
TStoredSession SessionRowOf(const TResultat& r, const QString& comment);

// Why a session's store failed, in the words every exercise uses. SameMoment:
// the base holds another session of the pupil begun at the same moment
// (the row's key).
enum class TStoreFault { None, ReadOnly, DiskFull, Damaged, InUse, SameMoment, Other };

// Stores the row under the results lock and the pupil's last session under
// the users lock (the shared data module, made for the call when there is
// none). All or nothing: when a write fails, what was written is taken back
// and `notSaved` receives what the user is to be told ("not saved" and its
// cause, StoreFaultText), `fault` the cause; no box is shown. A base held by
// another program fails it as in use at once (store_wait.h): the caller
// keeps the session. True only when the row was stored.
bool StoreSession(const TStoredSession& s, QString* notSaved = nullptr, TStoreFault* fault = nullptr);

// What is known of a store that failed, for ClassifyStoreFailure.
struct TStoreFailure {
  bool BaseReadOnly = false;  // the start found the base read-only
  TLockFault Lock;            // a lock that was not taken
  QString OpenReason;         // the base did not open: the open's reason, in English
  int SqliteCode = -1;        // SQLite's result code of the statement that failed, -1 when none ran
  int Error = 0;              // the system's error number behind it, 0 when unknown
  bool BaseWritable = true;   // this account may write the base's folders
  bool KeyHeld = false;       // another row of the base holds the session's key
  QString Refusal;            // a trigger's or the database layer's refusal, in the suite's words
};
// The one judgement of a failed store's cause: the base read-only (the
// start found it so, a lock or a database that may not be written), the disk
// full, the base damaged (a database SQLite finds malformed or not a
// database), the base in use (another computer keeps a lock, another program
// holds the database); anything else is Other.
TStoreFault ClassifyStoreFailure(const TStoreFailure& failure);
// The sentence that says a cause to the pupil, with its way out, in the
// interface language; empty for None and Other. With `kept`, for a session
// kept on this computer, which is stored by itself: a held base has no
// advice to try again.
QString StoreFaultText(TStoreFault fault, bool kept = false);
// What the pupil is told of a failed store ("not saved" and its cause, the
// administration's backup when that is what holds the base), always in the
// suite's own words (the database's go to the program's log); `fault` gets
// the cause. `kept` as for StoreFaultText.
QString StoreFailureText(const TStoreFailure& failure, TStoreFault* fault = nullptr, bool kept = false);

// Whether two session rows are one session: the same key (its day, start and
// pupil), whatever type each value came back as (a row kept in the settings
// against the window's).
bool SameSessionKey(const QVariantMap& a, const QVariantMap& b);
// What the base holds under a session row's key (its day, start and pupil):
// nothing, that very row (every field of `row` the same), or another row.
enum class TRowUnderKey { Unreadable, None, Same, Other };
TRowUnderKey RowUnderKey(QSqlDatabase db, const QVariantMap& row);

// Stores one VocarData row and the pupil's last-session fields, both under
// their lock files and in one transaction: true only when both were written.
// The pupil's row is found by exact name; when it exists the session row takes
// the pupil's tutor (unless the row already names one) and the pupil's row
// takes `lastSession`; a missing pupil row is left alone and the session row
// is still written, with no tutor. A row the base already holds, as it
// stands, counts as written (another program stored it first; the pupil's
// last session went with it); another row under its key fails it with
// `KeyHeld`. The caller tells the user of a failure:
// `failure` receives what is known of it (a lock's fault is kept there, not
// said in a box of its own). `module`: connections of the store's own,
// made for it by the caller (a thread of its own opens them); else made here.
bool StoreSessionRow(QVariantMap row, const QString& pupil, const QVariantMap& lastSession,
                     TStoreFailure* failure = nullptr, TDataModule1* module = nullptr);

// ---------------------------------------------------------------- report text

struct TReportText {
  std::array<QString, 15> Lines;  // lines 1..14
  TStringGridData Grid1, Grid2, Grid3;
  bool Started = false;  // the session started (and, where needed, has answers)
};
// Kind: 0 summary, 1 detailed, 2 detailed without the save command.
TReportText BuildReportText(const TResultat& r, uint8_t reportKind);
// A stored session duration ("1 h  0 mn  30 s") in the language now chosen:
// single spaces, minutes "min" in English and "mn" in French.
QString DurationInLanguage(const QString& duration);

// ---------------------------------------------------------------- window

class TForm_Resultat : public QMainWindow, public TMessageReceiver {
public:
  // Asks its owner for the record (MsgResultRequest) while it is created.
  explicit TForm_Resultat(QWidget* owner);
  ~TForm_Resultat() override;

  MsgResult HandleMessage(uint32_t msg, WParam wParam, LParam lParam) override;

  // Menu commands.
  void SaveClick();
  void PrintClick();
  void PreviewClick();
  void ShowComment();
  void HideComment();

  // Pages the print dialog offers for a page of this height (printer pixels).
  int PageCount(const QPrinter& printer) const;
  // Prints the report on a printer made ready by the caller.
  void PrintReport(QPrinter& printer);
  // The printed pages as pictures of the given size in pixels (a preview).
  QList<QImage> RenderPages(QSize pagePixels, int dpi);

  const TResultat& Record() const { return record_; }
  uint8_t ReportKind() const { return kind_; }
  bool SavedHere() const { return savedHere_; }
  const TReportText& Text() const { return text_; }
  QLabel* Line(int i) const { return labels_[static_cast<size_t>(i)]; }
  QTableWidget* Grid(int i) const;
  QString CommentText() const;
  // The note map of a reading session (null when none is shown).
  const TReadingMapBox* ReadingMap() const;
  void SetCommentText(const QString& text);

  WindowHandle ExerciseWindow = 0;
  // How Save stores the record's session with the comment (given by the
  // exercise window that opens the report); none: nothing is saved here.
  std::function<bool(const TResultat&, const QString& comment)> SaveSession;
  QAction *Save1, *Print1, *Preview1, *MenuExit, *MenuMemo, *Format1;
  QAction *PorteLarge, *Portemiddle, *Portefine;
  double StaffScale = 1.0;

protected:
  // Ctrl+C, F, D, G on a grid copy it to the clipboard.
  bool eventFilter(QObject* watched, QEvent* event) override;
  void changeEvent(QEvent* event) override;
  void closeEvent(QCloseEvent* event) override;

private:
  void BuildMenus();
  void Relabel();
  void LayOut();
  int PlaceGrid(QTableWidget* grid, const TStringGridData& data, int left, int top);
  int PlaceLine(int line, int left, int top);
  // The modal boxes and dialogs of this window do not count as leaving it.
  int RunModal(QDialog& dialog);
  // The printout on a painter, page after page.
  void RenderReport(QPainter& p, QSize pageSize, int dpi, const std::function<void()>& startPage);

  TResultat record_;
  uint8_t kind_ = 0;
  bool savedHere_ = false;
  bool wasActive_ = false;
  int modal_ = 0;
  WindowHandle handle_ = 0;
  WindowHandle ownerHandle_ = 0;
  TReportText text_;
  QScrollArea* scroll_ = nullptr;
  QWidget* page_ = nullptr;
  std::array<QLabel*, 31> labels_{};
  QTableWidget *grid1_ = nullptr, *grid2_ = nullptr, *grid3_ = nullptr;
  TReadingMapBox* mapBox_ = nullptr;
  QGroupBox* GroupBox_Memo = nullptr;
  QPlainTextEdit* Memo_RytResult = nullptr;
};

}  // namespace vocaris
