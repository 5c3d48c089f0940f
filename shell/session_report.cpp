/*
 * Turns the result record of one session into a row of the base, into a report of numbered text
 * lines with up to three grids, and into a window that shows, prints and copies that report.
 * SessionRowOf gathers the values, and StoreSession passes them to StoreSessionRow, which writes
 * the result and the pupil's last session in one transaction. A failure travels in a
 * TStoreFailure, which is classified and then worded. BuildReportText fills the text that the
 * window lays out on screen and draws again for paper. The window receives its record by message
 * during construction, and nothing can be laid out before that.
 */
#include "shell/session_report.h"

#include "dbstructure/base_database.h"

#include "shell/reading_map.h"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QClipboard>
#include <QCloseEvent>
#include <QDir>
#include <QKeyEvent>
#include <QFontMetrics>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QMenuBar>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPrintDialog>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollArea>
#include <QSqlError>
#include <QSqlQuery>
#include <QTableWidget>
#include <cerrno>
#include <cmath>

#include "controls/control_support.h"
#include "dbstructure/schema.h"
#include "foundation/language.h"
#include "foundation/message_tables.h"
#include "foundation/numbers.h"
#include "foundation/param_records.h"
#include "notation/pitch_naming.h"
#include "platform/dialogs.h"
#include "shell/store_try.h"
#include "platform/help.h"
#include "platform/screen.h"
#include "platform/window_messages.h"
#include "dbstructure/connection.h"
#include "shell/base_dir.h"
#include "shell/data_module.h"
#include "foundation/general_helpers.h"

namespace vocaris {

namespace {

const QString kSpanivo = QStringLiteral("Spanivo");
const QString kJustavo = QStringLiteral("Justavo");
const QString kDirection = QStringLiteral("Inter_Sens");
const QString kPrenom = QStringLiteral("Prénom");

QString Msg(uint32_t n) { return GetMessageText(n); }

// A text field of VocarData or VocarUser holds at most its declared size.
QString Fit(const QString& table, const QString& field, const QString& text) {
  for (const TableDef& t : MainBaseTables()) {
    if (t.Name() != table) continue;
    const FieldDef* f = t.Field(field);
    // Counted as a pupil's name is, in letters, and never cut inside one.
    if (f && f->type == FieldType::String && LetterCount(text) > f->size) return LeftLetters(text, f->size);
  }
  // Reached for a table or field that is not declared, for a field that is not text, and for a
  // text that already fits: it comes back unchanged.
  return text;
}

// DateS is written as yyyy-MM-dd and TimeS with its milliseconds, as in 09:05:00.250. Both are
// part of the key that RowUnderKey and SameSessionKey compare, so a change of format here would
// stop a session from matching its row already in the base.
QString DateText(TDateTime value) { return ToQDateTime(value).date().toString(Qt::ISODate); }
QString TimeText(TDateTime value) { return ToQDateTime(value).time().toString(QStringLiteral("HH:mm:ss.zzz")); }
QString DateTimeText(TDateTime value) {
  return ToQDateTime(value).toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz"));
}

QString IntervalText(int interval) {
  QString text;
  GetIntervalName(interval, text);
  return text;
}

bool StartsWithCantabo(const QString& name) { return name.startsWith(QLatin1String("Cantabo")); }

}  // namespace

// Every name not recognised gets the interval grids, and so do Spanivo and Justavo.
// ResultRowValues therefore tests those two names again before it writes interval counts.
TSessionLayout SessionLayoutOf(const QString& name) {
  if (name == kDirection) return TSessionLayout::Direction;
  if (name == QLatin1String("Lecture")) return TSessionLayout::Reading;
  // The stored name is cut to the field's 15 characters.
  if (name == QLatin1String("Lecture instrumentale") || name == QLatin1String("Lecture instrum") ||
      name == QStringLiteral("Lecture chantée"))
    return TSessionLayout::ReadingWithAccidentals;
  if (StartsWithCantabo(name)) return TSessionLayout::Melody;
  return TSessionLayout::IntervalGrids;
}

QString SessionTitle(const QString& name) {
  // The names the explorer, its reports and the profiles window give them too.
  if (name == kSpanivo) return Msg(1125);
  if (name == kDirection) return Msg(605);
  if (name == kJustavo) return Msg(602);
  if (name == QLatin1String("Lecture")) return Msg(374);
  if (name == QLatin1String("Lecture instrumentale") || name == QLatin1String("Lecture instrum")) return Msg(603);
  if (name == QStringLiteral("Lecture chantée")) return Msg(754);
  if (StartsWithCantabo(name)) {
    // "Cantabo" has seven letters and one separator follows, so the number of voices is looked for
    // at index 8. "Cantabo 3" gives message 1129. A missing digit, or one outside 1..4, counts as
    // one voice and gives 1127.
    const QChar digit = name.size() > 8 ? name.at(8) : QChar();
    int voices = digit.isDigit() ? digit.digitValue() : 1;
    if (voices < 1 || voices > 4) voices = 1;
    return Msg(static_cast<uint32_t>(1126 + voices));
  }
  return name;
}

TSessionLayout SessionLayoutOf(const TResultat& r) {
  // A record read back from the base may carry a display text as its name:
  // its kind code decides.
  switch (r.SessionKind) {
    // Kind 0 means that the record carries no code, and the name is then trusted to be the stored
    // one.
    case 0: return SessionLayoutOf(r.SessionName);
    case 1: return TSessionLayout::Direction;
    case 4: return TSessionLayout::Reading;
    case 5:
    case 6: return TSessionLayout::ReadingWithAccidentals;
    case 7: case 8: case 9: case 10: case 11: case 12: return TSessionLayout::Melody;
    // Kinds 2 and 3 end here, and so does a code this switch does not know.
    default: return TSessionLayout::IntervalGrids;
  }
}

QString SessionTitle(const TResultat& r) {
  switch (r.SessionKind) {
    case 0: return SessionTitle(r.SessionName);
    case 1: return Msg(605);
    case 2: return Msg(1125);
    case 3: return Msg(602);
    case 4: return Msg(374);
    case 5: return Msg(603);
    case 6: return Msg(754);
    case 7: case 8: case 9: case 10:
      // Kinds 7 to 10 give messages 1127 to 1130, the same four that the overload by name gives
      // for one to four voices.
      return Msg(static_cast<uint32_t>(1127 + r.SessionKind - 7));
    // Kinds 11 and 12 share their titles with kinds 6 and 5 but are laid out as melodies, so a
    // title alone does not tell the layout.
    case 11: return Msg(754);
    case 12: return Msg(603);
    default: return r.SessionName;
  }
}

// Gives the fewest and the most unanswered questions that can lie on one interval when only their
// total, as a range, is known. The most is the whole upper total, capped by what was asked here;
// the fewest is what the other intervals have no room for. With 12 questions here, 2 elsewhere and
// a total of 5 to 8, the answer is {3, 8}.
std::pair<uint32_t, uint32_t> UnfoundOnInterval(const TResultat& r, size_t interval) {
  if (interval < 1 || interval > 24 || r.UnfoundHigh == 0) return {0, 0};
  uint32_t questions = 0;
  for (size_t i = 1; i <= 24; ++i) questions += r.AskedByInterval[i];
  // The values are unsigned: asked is one of the terms of the sum, so this subtraction cannot
  // wrap, while the next one is made only after a comparison.
  const uint32_t asked = r.AskedByInterval[interval], others = questions - asked;
  return {r.UnfoundLow > others ? std::min(r.UnfoundLow - others, asked) : 0, std::min(r.UnfoundHigh, asked)};
}

// Makes tab-separated cells in CRLF-ended rows, the form a spreadsheet pastes into cells. The key
// decides which cells are taken, and an empty result tells eventFilter to leave the clipboard as
// it is.
QString GridClipboardText(const QTableWidget& grid, int key) {
  const QList<QTableWidgetSelectionRange> ranges = grid.selectedRanges();
  // A row or a column counts as selected as soon as one range touches it, even in a single cell.
  auto selected = [&](bool rows, int index) {
    for (const auto& range : ranges)
      if (rows ? index >= range.topRow() && index <= range.bottomRow()
               : index >= range.leftColumn() && index <= range.rightColumn())
        return true;
    return false;
  };
  // A cell without an item gives an empty text rather than being left out, so the cells after it
  // keep their column in the pasted text.
  auto cell = [&](int r, int c) {
    const QTableWidgetItem* item = grid.item(r, c);
    return item ? item->text() : QString();
  };
  QStringList lines;
  for (int r = 0; r < grid.rowCount(); ++r) {
    QStringList cells;
    for (int c = 0; c < grid.columnCount(); ++c) {
      bool take = false;
      switch (key) {
        case Qt::Key_C: take = true; break;                                      // the whole grid
        case Qt::Key_F: take = grid.item(r, c) && grid.item(r, c)->isSelected(); break;  // the cells selected
        case Qt::Key_D: take = selected(false, c); break;                         // whole columns
        case Qt::Key_G: take = selected(true, r); break;                          // whole rows
        default: return QString();
      }
      if (take) cells << cell(r, c);
    }
    // A row from which nothing was taken adds no blank line.
    if (!cells.isEmpty()) lines << cells.join(QLatin1Char('\t'));
  }
  return lines.join(QLatin1String("\r\n"));
}

// ---------------------------------------------------------------- result row

QString EncodeIntervalCounts(const std::array<uint16_t, 25>& counts) {
  // Index 0 of the counts is not used: intervals run from 1 to 24. The groups follow each other
  // without a separator, so at three digits a group, interval 5 begins at position 12 and the
  // whole takes 72 characters.
  QString text;
  for (int i = 1; i <= 24; ++i) text += HexDigits(counts[static_cast<size_t>(i)], 3);
  return text;
}

// Writes the table row by row, the asked interval first. Counting groups from 0, asked 2 and
// answered 3 is group 24 + 2 = 26. At three digits for each of the 576 groups the text is 1728
// characters long.
QString EncodeConfusion(const std::array<std::array<uint16_t, 25>, 25>& confusion) {
  QString text;
  for (int asked = 1; asked <= 24; ++asked)
    for (int answered = 1; answered <= 24; ++answered)
      text += HexDigits(confusion[static_cast<size_t>(asked)][static_cast<size_t>(answered)], 3);
  return text;
}

// The exact text begins with the seven clef digits and the number of clefs, then come the counts.
// The inexact text holds counts only, so it can be read only with the help of the exact one. Two
// clefs without accidentals take 8 + 2 * 59 * 3 = 362 characters; with accidentals each clef takes
// five times as many counts.
QString EncodeReadings(const TResultat& r, bool exact) {
  // The layout comes from the session's name, not from its kind code, as in ResultRowValues, so
  // the field chosen there and the array read here belong together.
  const bool byAccidental = SessionLayoutOf(r.SessionName) == TSessionLayout::ReadingWithAccidentals;
  const TReadingCounts* plain = exact ? r.ExactReadings : r.InexactReadings;
  const TReadingCountsByAccidental* accidental = exact ? r.ExactReadingsByAccidental : r.InexactReadingsByAccidental;
  // The arrays are reached through pointers that may be null; a missing one gives an empty text
  // instead of a row of zeros.
  if (!r.ClefCodes || (byAccidental ? accidental == nullptr : plain == nullptr)) return QString();
  const int count = std::min<int>(r.ClefCount, 7);
  QString text;
  if (exact) {
    // All seven places are written whatever the number of clefs, which keeps the count at the
    // eighth character. The mask holds each code to a single digit.
    for (int k = 1; k <= 7; ++k) text += HexDigits((*r.ClefCodes)[static_cast<size_t>(k)] & 0x0F, 1);
    text += HexDigits(static_cast<uint32_t>(count), 1);
  }
  for (int k = 1; k <= count; ++k) {
    const int code = (*r.ClefCodes)[static_cast<size_t>(k)];
    // A clef outside 2..8 never indexes the arrays: its row reads as zeros.
    const bool known = code >= 2 && code <= 8;
    // Index 0 only fills the place for an unknown clef: the value below tests known first and
    // reads no array in that case.
    const size_t clef = known ? static_cast<size_t>(code - 2) : 0;
    for (int a = 0; a < (byAccidental ? 5 : 1); ++a)
      for (size_t p = 0; p < 59; ++p) {
        const uint16_t value = !known ? 0 : byAccidental ? (*accidental)[clef][static_cast<size_t>(a)][p] : (*plain)[clef][p];
        text += HexDigits(value, 3);
      }
  }
  return text;
}

// Builds the row as column name and value. A column the session's layout has no use for is left
// out of the map, not set to zero, and RowUnderKey later compares just the columns present.
QVariantMap ResultRowValues(const TResultat& r, const QVariant& tutor, const QString& comment) {
  const QString table = QStringLiteral("VocarData");
  QVariantMap v;
  v[QStringLiteral("Utilisateur")] = Fit(table, QStringLiteral("Utilisateur"), r.UserName);
  // A null tutor leaves the column out altogether. StoreSessionRow looks for the missing key and
  // then adds the tutor found in the pupil's own row.
  if (!tutor.isNull()) v[QStringLiteral("Tuteur")] = Fit(table, QStringLiteral("Tuteur"), tutor.toString());
  v[QStringLiteral("DateS")] = DateText(r.SessionDate + r.SessionStart);
  v[QStringLiteral("TimeS")] = TimeText(r.SessionStart);
  v[QStringLiteral("Questions")] = r.Questions;
  v[QStringLiteral("Score")] = r.Mark;
  v[QStringLiteral("Duree")] = Fit(table, QStringLiteral("Duree"), r.Duration);
  if (!comment.isEmpty()) v[QStringLiteral("RytMemo")] = comment;
  v[QStringLiteral("User Code")] = r.UserCode;
  // Cut at 15 letters, "Lecture instrumentale" is stored as "Lecture instrum", a form that
  // SessionLayoutOf and SessionTitle accept as well.
  v[QStringLiteral("Session")] = Fit(table, QStringLiteral("Session"), r.SessionName);
  const QString gamme = QStringLiteral("Gamme");
  switch (SessionLayoutOf(r.SessionName)) {
    case TSessionLayout::IntervalGrids:
      // This layout is also the one given to unknown names, so the counts are written only for the
      // two exercises that have them.
      if (r.SessionName == kSpanivo || r.SessionName == kJustavo) {
        v[QStringLiteral("Demandé")] = EncodeIntervalCounts(r.AskedByInterval);
        v[QStringLiteral("Demandé non Répondu")] = EncodeIntervalCounts(r.ErrorsByInterval);
        v[QStringLiteral("Répondu non Demandé")] = EncodeIntervalCounts(r.AnsweredNotAsked);
        v[QStringLiteral("Confusion")] = EncodeConfusion(r.Confusion);
        if (r.SessionName == kJustavo) v[gamme] = Fit(table, gamme, r.ScaleName);
      }
      break;
    case TSessionLayout::Direction:
      // The number of descending questions is not written to the row; the other three figures are.
      v[QStringLiteral("Ascendant Demandé")] = r.AscendingAsked;
      v[QStringLiteral("Erreur sur Ascendant")] = r.AscendingErrors;
      v[QStringLiteral("Erreur sur Descendant")] = r.DescendingErrors;
      break;
    case TSessionLayout::Melody: {
      // A melody session uses the columns of the interval and direction exercises for other data,
      // so they can be read only together with the session's name. Here the first of them holds 24
      // characters, '1' for an interval chosen and '0' for one left out.
      QString choice;
      for (int i = 1; i <= 24; ++i) choice += QLatin1Char(r.IntervalChoice[static_cast<size_t>(i)] ? '1' : '0');
      v[QStringLiteral("Demandé non Répondu")] = choice;
      // The two ends of the range follow each other, two hexadecimal digits each: 48 and 72 give
      // 3048.
      v[QStringLiteral("Répondu non Demandé")] = HexDigits(r.RangeLow, 2) + HexDigits(r.RangeHigh, 2);
      // The three direction columns carry, in this order, the answers, the wrong answers and the
      // right answers.
      v[QStringLiteral("Ascendant Demandé")] = r.Answers;
      v[QStringLiteral("Erreur sur Ascendant")] = r.WrongAnswers;
      v[QStringLiteral("Erreur sur Descendant")] = r.RightAnswers;
      v[gamme] = Fit(table, gamme, r.ScaleName);
      break;
    }
    case TSessionLayout::Reading:
    case TSessionLayout::ReadingWithAccidentals:
      v[QStringLiteral("Lecture exacte")] = EncodeReadings(r, true);
      v[QStringLiteral("Lecture inexacte")] = EncodeReadings(r, false);
      break;
  }
  return v;
}

namespace {

// The pupil's row, found by exact name: whether it exists and its tutor.
bool FindPupil(TDataModule1& module, const QString& name, QVariant& tutor) {
  QSqlQuery q(module.Base());
  q.prepare(QStringLiteral("SELECT \"Tuteur\" FROM \"VocarUser\" WHERE \"Prénom\" = ?"));
  q.addBindValue(name);
  // A query that fails counts as a pupil not found. The result is then still stored, but no tutor
  // is added and no last session is written.
  if (!q.exec() || !q.next()) return false;
  // A pupil without a tutor gives an empty text, so the caller gets a value whenever the pupil is
  // known.
  tutor = q.value(0).isNull() ? QVariant(QString()) : q.value(0);
  return true;
}

}  // namespace

// Gathers what a later store needs without opening the base. Pupil keeps the name uncut, since it
// is matched against the whole "Prénom", whereas the row's own "Utilisateur" is cut to its field.
TStoredSession SessionRowOf(const TResultat& r, const QString& comment) {
  TStoredSession s;
  s.Pupil = r.UserName;
  s.SessionName = r.SessionName;
  s.Mark = r.Mark;
  // The tutor is left null on purpose of the store: it is looked up when the row is written, not
  // when it is made.
  s.Row = ResultRowValues(r, QVariant(), comment);
  s.LastSession = {
      {QStringLiteral("Last Session"), Fit(QStringLiteral("VocarUser"), QStringLiteral("Last Session"), r.SessionName)},
      {QStringLiteral("Last date"), DateTimeText(r.SessionDate + r.SessionStart)},
      {QStringLiteral("Last score"), r.Mark}};
  return s;
}

namespace {

// A quota reached and a file over the size limit are counted with the full disk, since in each of
// these cases the system refuses more room.
bool DiskFullError(int error) { return error == ENOSPC || error == EFBIG || error == EDQUOT; }
bool NotAllowedError(int error) { return error == EACCES || error == EPERM || error == EROFS; }

}  // namespace

// The first cause found wins, and the order goes from the outside in: a base known to be
// read-only, a lock not obtained, a key already held, a base that did not open, and last the code
// of the failed statement. A lock file refused with EACCES is thus ReadOnly, whatever the later
// fields say.
TStoreFault ClassifyStoreFailure(const TStoreFailure& f) {
  if (f.BaseReadOnly) return TStoreFault::ReadOnly;
  switch (f.Lock.Kind) {
    case TLockFault::GivenUp: return TStoreFault::InUse;
    case TLockFault::NotWritten:
      if (DiskFullError(f.Lock.Error)) return TStoreFault::DiskFull;
      if (NotAllowedError(f.Lock.Error)) return TStoreFault::ReadOnly;
      // Written, but read back as another computer's: two claims crossed.
      if (f.Lock.Error == 0) return TStoreFault::InUse;
      return TStoreFault::Other;
    case TLockFault::None: break;
  }
  // The flag is set after a constraint failure, code 19, which has no case in the switch below.
  // Tested any later, it would come out as Other.
  if (f.KeyHeld) return TStoreFault::SameMoment;
  if (!f.OpenReason.isEmpty()) {
    // A base that did not open has had no statement fail, so no code is there to go by and
    // SQLite's English messages are searched instead. A wording not listed here gives Other.
    const QString& why = f.OpenReason;
    if (why.contains(QLatin1String("database is locked"))) return TStoreFault::InUse;
    if (why.contains(QLatin1String("malformed")) || why.contains(QLatin1String("file is not a database")))
      return TStoreFault::Damaged;
    if (why.contains(QLatin1String("database or disk is full"))) return TStoreFault::DiskFull;
    return TStoreFault::Other;
  }
  // These are SQLite's primary codes; StoreSessionRow masks the extended part off before it sets
  // the field.
  switch (f.SqliteCode) {
    case 5:   // busy
    case 6:   // locked
      return TStoreFault::InUse;
    case 8:  // read-only
      return TStoreFault::ReadOnly;
    case 11:  // corrupt
    case 26:  // not a database
      return TStoreFault::Damaged;
    case 13:  // full
      return TStoreFault::DiskFull;
    // These two codes do not tell why a file could not be used. The system's error number is asked
    // first, then whether the base can be written at all.
    case 10:  // input or output
    case 14:  // cannot open (a journal)
      if (DiskFullError(f.Error)) return TStoreFault::DiskFull;
      if (NotAllowedError(f.Error) || !f.BaseWritable) return TStoreFault::ReadOnly;
      return TStoreFault::Other;
    default: return TStoreFault::Other;
  }
}

// With kept set, the sentences leave out the advice to try again. An empty text comes back for
// None and Other, and StoreFailureText then looks for other words.
QString StoreFaultText(TStoreFault fault, bool kept) {
  const bool en = InterfaceLanguage == 1;
  switch (fault) {
    case TStoreFault::ReadOnly:
      return en ? QStringLiteral("The base is read-only on this computer: nothing can be saved in it.")
                : QStringLiteral("La base est en lecture seule sur cet ordinateur\u00A0: rien ne peut y être enregistré.");
    case TStoreFault::DiskFull:
      if (kept)
        return en ? QStringLiteral("The disk is full: free some space on it.")
                  : QStringLiteral("Le disque est plein\u00A0: libérez-y de la place.");
      return en ? QStringLiteral("The disk is full: free some space on it, then try again.")
                : QStringLiteral("Le disque est plein\u00A0: libérez de la place, puis réessayez.");
    case TStoreFault::Damaged:
      return en ? QStringLiteral("The base is damaged: tell the administrator.")
                : QStringLiteral("La base est endommagée\u00A0: prévenez l'administrateur.");
    case TStoreFault::InUse:
      if (kept)
        return en ? QStringLiteral("The base is in use by another computer or program.")
                  : QStringLiteral("La base est occupée par un autre ordinateur ou un autre programme.");
      return en ? QStringLiteral("The base is in use by another computer or program: try again in a moment.")
                : QStringLiteral("La base est occupée par un autre ordinateur ou un autre programme\u00A0: "
                                 "réessayez dans un moment.");
    case TStoreFault::SameMoment:
      return en ? QStringLiteral("The base already holds another session of this pupil begun at the same moment: "
                                 "tell your teacher.")
                : QStringLiteral("La base contient déjà une autre séance de cet élève commencée au même "
                                 "moment\u00A0: prévenez votre professeur.");
    case TStoreFault::None:
    case TStoreFault::Other: break;
  }
  return QString();
}

// Builds the message in up to three parts, parted by '\r': the heading, the sentence for the
// cause, and a detail where the cause needs one. The fault is handed back through the pointer when
// there is one, so a caller gets text and cause from the same classification.
QString StoreFailureText(const TStoreFailure& failure, TStoreFault* fault, bool kept) {
  const TStoreFault cause = ClassifyStoreFailure(failure);
  if (fault) *fault = cause;
  QString why = StoreFaultText(cause, kept);
  // The program that holds the base, when it is the administration's backup.
  if (cause == TStoreFault::InUse) {
    bool backup = false;
    // The text is used only when the holder is the administration's backup; for another holder the
    // general sentence is enough.
    const QString heldBy = BaseHeldCause(&backup);
    if (backup) why += QLatin1Char('\r') + heldBy;
    // A lock's claim that stands (another program's, or one that cannot be
    // read) is named, with its owner and what removing it does.
    if (!failure.Lock.Name.isEmpty()) why = WithClaimStanding(why, LockFilePath(failure.Lock.Name));
  }
  // A cause said in no sentence of its own is said in the words of the
  // refusal (a trigger of the base, the database layer's); a damaged base
  // names its file for the administrator.
  if (cause == TStoreFault::Other || cause == TStoreFault::Damaged) {
    // The refusal's own words come first, then the lock file's fault. The general sentence after
    // them serves only Other, because Damaged already has a sentence in why.
    QString detail = failure.Refusal;
    if (detail.isEmpty() && failure.Lock.Kind == TLockFault::NotWritten)
      detail = failure.Lock.Error ? ShellMessageText(6007).arg(failure.Lock.Name, WriteFailureCause(failure.Lock.Error))
                                  : ShellMessageText(6003).arg(failure.Lock.Name);
    if (detail.isEmpty() && cause == TStoreFault::Other)
      detail = InterfaceLanguage == 1 ? QStringLiteral("The base refused it without saying why: tell the administrator.")
                                      : QStringLiteral("La base l'a refusée sans en dire la raison\u00A0: prévenez "
                                                       "l'administrateur.");
    if (!detail.isEmpty()) why += (why.isEmpty() ? QString() : QStringLiteral("\r")) + detail;
  }
  return Msg(266).trimmed() + (InterfaceLanguage == 1 ? QStringLiteral(": ") : QStringLiteral(" : ")) + Msg(451) +
         (why.isEmpty() ? QString() : QLatin1Char('\r') + why);
}

namespace {
// A value read back from the base is the one written when its bytes are, or
// its text is (numbers come back as another integer type).
bool SameValue(const QVariant& inBase, const QVariant& written) {
  // Bytes are compared as bytes, since turning them into text can make different ones look alike.
  // For the rest, 7 read back as a 64-bit integer equals the 7 written as an int, and a null in
  // the base equals an empty text.
  if (written.typeId() == QMetaType::QByteArray) return inBase.toByteArray() == written.toByteArray();
  return inBase.toString() == written.toString();
}
}  // namespace

// Two rows are the same session when date, time and pupil agree. A field missing from a map reads
// as an empty text, so it matches another missing one.
bool SameSessionKey(const QVariantMap& a, const QVariantMap& b) {
  for (const char* field : {"DateS", "TimeS", "Utilisateur"})
    if (a.value(QLatin1String(field)).toString() != b.value(QLatin1String(field)).toString()) return false;
  return true;
}

// Looks in the base for the row's key and tells whether what is there is this very row. Only the
// columns of the map given are read and compared: one that the base holds in addition does not
// make the rows differ.
TRowUnderKey RowUnderKey(QSqlDatabase db, const QVariantMap& row) {
  QStringList columns;
  // A QVariantMap is walked in the order of its keys, the same each time, so column i of the query
  // belongs to entry i of the second loop below.
  for (auto it = row.cbegin(); it != row.cend(); ++it) columns << QuoteIdentifier(it.key());
  QSqlQuery q(db);
  q.prepare(QStringLiteral("SELECT %1 FROM \"VocarData\" WHERE \"DateS\" = ? AND \"TimeS\" = ? AND \"Utilisateur\" = ?")
                .arg(columns.join(QLatin1Char(','))));
  q.addBindValue(row.value(QStringLiteral("DateS")));
  q.addBindValue(row.value(QStringLiteral("TimeS")));
  q.addBindValue(row.value(QStringLiteral("Utilisateur")));
  if (!q.exec()) return TRowUnderKey::Unreadable;
  if (!q.next()) return TRowUnderKey::None;
  int i = 0;
  for (auto it = row.cbegin(); it != row.cend(); ++it, ++i)
    if (!SameValue(q.value(i), it.value())) return TRowUnderKey::Other;
  return TRowUnderKey::Same;
}

// Stores one session and, on failure, gives the message to show and its cause. Either pointer may
// be null.
bool StoreSession(const TStoredSession& s, QString* notSaved, TStoreFault* fault) {
  // The whole store, kept sessions first when its caller's try covers them,
  // is tried now: a base held by another program is not waited for here.
  const TStoreWait tryNow;
  TStoreFailure failure;
  failure.BaseReadOnly = BaseReadOnly;
  // With the base known to be read-only the store is not tried at all, so no lock file is claimed.
  if (!BaseReadOnly && StoreSessionRow(s.Row, s.Pupil, s.LastSession, &failure)) {
    if (fault) *fault = TStoreFault::None;
    return true;
  }
  // The text is made even when nobody asks for it, because the same call sets the caller's fault.
  const QString text = StoreFailureText(failure, fault);
  if (notSaved) *notSaved = text;
  return false;
}

namespace {
// SQLite's own words for a constraint of the table (not a trigger's RAISE).
bool SqliteOwnConstraintText(const QString& text) {
  // Anchored at the start, so that a trigger's message with such words further on is still shown
  // to the user. The alternatives cover several wordings that SQLite gives for the same
  // constraints.
  static const QRegularExpression own(
      QStringLiteral("^(UNIQUE|NOT NULL|CHECK|FOREIGN KEY|PRIMARY KEY) constraint failed|^constraint failed|"
                     "^PRIMARY KEY must be unique|^columns? .* (is|are) not unique"));
  return own.match(text).hasMatch();
}
}  // namespace

// Writes the result and, for a known pupil, the last session. The order is fixed: users lock,
// results lock, transaction, insert, update, commit, locks given back. A module passed in is used
// and left to its owner; without one, a module is made here and goes with the call. The row is
// taken by value because the tutor may be added to it.
bool StoreSessionRow(QVariantMap row, const QString& pupil, const QVariantMap& lastSession, TStoreFailure* failure,
                     TDataModule1* given) {
  // The row as the caller made it, for a look at the base under its key.
  const QVariantMap original = row;
  TStoreFailure ignored;
  // With no place given by the caller the details go to a local, so the code below fills f without
  // testing for null.
  TStoreFailure& f = failure ? *failure : ignored;
  // The locks' faults are said with the store's own failure, not in boxes of their own.
  const TLockFaultsHeld lockFaults;
  // Connections of the store's own, opened now: the base at its name now,
  // whatever the program's module still has open (a base restored or moved
  // under it), and nothing else of the program on them while the store
  // waits for the base.
  const std::unique_ptr<TDataModule1> own = given ? nullptr : TDataModule1::CreateForStore();
  TDataModule1* const module = given ? given : own.get();
  // Nothing is claimed for a base that does not open.
  if (!module->Base().isOpen()) {
    f.OpenReason = module->OpenReason();
    // ClassifyStoreFailure knows an unopened base by a reason that is not empty, so one must be
    // set. This wording matches none of those it searches for and gives Other.
    if (f.OpenReason.isEmpty()) f.OpenReason = QStringLiteral("unable to open database file");
    f.Refusal = module->OpenRefusal();
    return false;
  }
  const auto lockNotTaken = [&] {
    f.Lock = lockFaults.Fault();
    // A claim may fail without a lock fault being noted. The program's read-only flag is then read
    // again, as it is the other cause the message can name.
    if (f.Lock.Kind == TLockFault::None) f.BaseReadOnly = BaseReadOnly;
    return false;
  };
  // The row and the pupil's last session are written in one transaction, so
  // that a crash never leaves one without the other. Both locks are claimed
  // before it begins (the users lock first, as nobody else holds both), so
  // that no lock is awaited while the base is held for writing.
  if (!given && DataModule1 && DataModule1->Table_User.IsOpen()) DataModule1->Table_User.Close();
  // Nothing has been written yet, so a lock not taken needs no rollback, only the return of what
  // was claimed before it.
  if (!TakeLockFile(QLatin1String(kUsersLock))) return lockNotTaken();
  if (!TakeLockFile(QLatin1String(kResultsLock))) {
    // Without this the users lock would stay claimed after the return and keep others away from
    // the users.
    ReleaseLockFile(QLatin1String(kUsersLock));
    return lockNotTaken();
  }
  QSqlQuery transaction(module->Base());
  QSqlError error;
  // IMMEDIATE takes SQLite's write lock at once, so a base held by another program shows here,
  // before the pupil is looked up. A plain BEGIN would take it only at the insert.
  bool ok = transaction.exec(QStringLiteral("BEGIN IMMEDIATE"));
  if (!ok) error = transaction.lastError();
  QVariant tutor;
  const bool known = ok && FindPupil(*module, pupil, tutor);
  // Every exercise's row carries the pupil's tutor, so that a tutor's view
  // of the results lists all of them.
  if (known && !row.contains(QStringLiteral("Tuteur")))
    row[QStringLiteral("Tuteur")] = Fit(QStringLiteral("VocarData"), QStringLiteral("Tuteur"), tutor.toString());
  if (ok) {
    ok = module->Table_Data.Insert(row);  // gives the results lock back
    if (!ok) error = module->Table_Data.LastError();
  }
  module->Table_Data.Close();
  if (ok && known) {
    // The users lock was claimed above for the whole store, and the flag says so while Table_User
    // is in use. It is lowered after the close because a module passed in lives on after this
    // call.
    module->UsersLockByCaller = true;
    module->Table_User.Open();
    ok = module->Table_User.Update({{kPrenom, pupil}}, lastSession);
    if (!ok) error = module->Table_User.LastError();
    module->Table_User.Close();  // the lock is ours until the end
    module->UsersLockByCaller = false;
  }
  if (ok) {
    // COMMIT can fail where the statements before it did not, on a full disk for instance, so its
    // error is kept like theirs.
    ok = transaction.exec(QStringLiteral("COMMIT"));
    if (!ok) error = transaction.lastError();
  }
  if (!ok) {
    bool number = false;
    const int code = error.nativeErrorCode().toInt(&number);
    // An extended code carries the primary one in its low byte: 2067, a unique constraint, gives
    // 19. An error without a number gives -1, which matches no case.
    f.SqliteCode = number ? code & 0xff : -1;
    // The system's error, the base's state and the lock fault are taken before the rollback, as a
    // further statement on the connection could change what it reports.
    f.Error = LastSystemError(module->Base());
    f.BaseWritable = IsBaseWritable(module->BaseRoot().isEmpty() ? CurrentBaseDir : module->BaseRoot());
    f.Lock = lockFaults.Fault();
    // A statement the database layer stopped (a trigger of the base that
    // never ends) or a file in the way is said with the failure.
    if (const QString why = TakeBaseRefusal(); !why.isEmpty()) f.Refusal = BaseRefusalInLanguage(why, InterfaceLanguage == 1);
    // The rollback has to come before the look at the key below. Had the insert worked and the
    // update failed on a constraint, this store's own uncommitted row would be read back, found
    // the same, and reported as stored.
    transaction.exec(QStringLiteral("ROLLBACK"));
    if (f.SqliteCode == 19) {
      // A constraint: the row's own key is looked at again. The very row
      // there was stored by another program meanwhile (a kept session two
      // programs stored at once): it is in. Another row under its key is
      // said as such; a trigger of the base gives its own words; SQLite's
      // own words about its constraints go to the program's log only.
      const QString text = error.databaseText().trimmed();
      // The row is compared as it came in, without the tutor added here, so a row stored meanwhile
      // under another tutor is still recognised.
      switch (RowUnderKey(module->Base(), original)) {
        case TRowUnderKey::Same:
          // The failure details are cleared, since the call now succeeds and its caller must not
          // find a cause beside it.
          f = TStoreFailure{};
          ok = true;
          break;
        case TRowUnderKey::Other: f.KeyHeld = true; break;
        case TRowUnderKey::None:
        case TRowUnderKey::Unreadable:
          if (f.Refusal.isEmpty() && !SqliteOwnConstraintText(text)) f.Refusal = text;
          break;
      }
      // Nothing is logged when the same words already go to the user as the refusal.
      if (!ok && f.Refusal != text) qWarning("The base refused a session: %s", qPrintable(text));
    }
  }
  // The insert gives this lock back itself, but it did not run if the transaction could not begin,
  // hence the conditional release. The users lock is still held on every way that leads here, so
  // it is released outright.
  ReleaseLockFileIfTaken(QLatin1String(kResultsLock));
  ReleaseLockFile(QLatin1String(kUsersLock));
  return ok;
}

// ---------------------------------------------------------------- report text

namespace {

TStringGridData MakeGrid(int cols) {
  TStringGridData g;
  g.ColCount = cols;
  return g;
}

void AddRow(TStringGridData& g, const QStringList& cells) {
  // RowCount follows the list's size here, so rows are to be added through this function: the
  // layout and the printing go by RowCount.
  g.Cells.append(cells);
  g.RowCount = static_cast<int>(g.Cells.size());
}

// "Label : value" as the interface language sets it: French keeps a space
// before the colon, English none; the label's own padding goes.
QString LabelledLine(const QString& label, const QString& value) {
  QString line = label.trimmed() + (InterfaceLanguage == 1 ? QStringLiteral(":") : QStringLiteral(" :"));
  // A label without a value ends at its colon, with no space after it. Runs of spaces inside the
  // value become one.
  if (!value.isEmpty()) line += QLatin1Char(' ') + value.simplified();
  return line;
}

}  // namespace

// Stored durations write minutes as mn, min or m. In English "5mn 30s" becomes "5 min 30s"; in
// French "5 min" becomes "5 mn". The unit must be followed by a space or the end, so a longer word
// that begins with m is left as it is.
QString DurationInLanguage(const QString& duration) {
  static const QRegularExpression minutes(QStringLiteral("(\\d) *(mn|min|m)(?=\\s|$)"));
  QString out = duration.simplified();
  out.replace(minutes, InterfaceLanguage == 1 ? QStringLiteral("\\1 min") : QStringLiteral("\\1 mn"));
  return out;
}

TReportText BuildReportText(const TResultat& r, uint8_t reportKind) {
  TReportText t;
  auto& L = t.Lines;
  L[1] = r.UserName.isEmpty() ? Msg(267) : Msg(268) + NameInText(r.UserName);
  const TSessionLayout layout = SessionLayoutOf(r);
  // A melody without any answer counts as not begun even when it has a date; the other layouts
  // need the date alone.
  const bool started = r.SessionDate != 0 && (layout != TSessionLayout::Melody || r.Answers != 0);
  L[2] = started ? LabelledLine(Msg(368), SessionTitle(r)) : Msg(269);
  if (!started) return t;
  const bool needsAnswers = layout != TSessionLayout::Direction;
  // False for a dated session without answers, except in the direction layout. Its lines are
  // filled all the same, but LayOut then shows the first two only.
  t.Started = !needsAnswers || r.Answers != 0;
  L[3] = LabelledLine(Msg(270), FormatDayDate(r.SessionDate));
  L[4] = LabelledLine(Msg(271), FormatHourMinute(r.SessionStart));
  L[5] = LabelledLine(Msg(272), DurationInLanguage(r.Duration));
  L[6] = LabelledLine(Msg(273), QString::number(r.Questions));
  // A figure the row cannot tell exactly reads as its range.
  const auto figure = [](uint16_t high, uint16_t unsure) {
    // 12 with 3 unsure reads as 9–12. With more unsure than counted the low end is 0, not a
    // wrapped number: 2 with 5 unsure reads as 0–2.
    const uint16_t low = unsure < high ? static_cast<uint16_t>(high - unsure) : 0;
    return unsure == 0 ? QString::number(high) : QString::number(low) + QChar(0x2013) + QString::number(high);
  };
  L[7] = LabelledLine(Msg(274), figure(r.Answers, r.AnswersUnsure));
  L[8] = LabelledLine(Msg(275), figure(r.RightAnswers, r.RightUnsure));
  L[9] = LabelledLine(Msg(276), QString::number(r.WrongAnswers));
  // Without a single answer there is nothing to mark, and the line stays empty instead of showing
  // a mark of 0.
  if (r.Answers + r.WrongAnswers != 0)
    L[10] = LabelledLine(Msg(277), QString::number(r.Mark) + QLatin1Char(' ') + Msg(278).trimmed() + QStringLiteral(" 20"));

  switch (layout) {
    case TSessionLayout::Melody: {
      L[11] = LabelledLine(Msg(244), r.ScaleName);
      L[12] = LabelledLine(Msg(406), {});
      if (r.RangeLow != 0 && r.RangeLow < r.RangeHigh)
        L[13] = LabelledLine(Msg(249), Msg(55).trimmed() + QLatin1Char(' ') + NoteNameWithOctave(r.RangeLow) +
                                           QLatin1Char(' ') + Msg(56).trimmed() + QLatin1Char(' ') +
                                           NoteNameWithOctave(r.RangeHigh));
      L[14] = r.ScaleName;
      t.Grid1 = MakeGrid(12);
      // The 24 intervals make two bands of twelve, each a row of names above a row of choices: 1
      // to 12 in rows 0 and 1, 13 to 24 in rows 2 and 3.
      for (int half = 0; half < 2; ++half) {
        QStringList names, choices;
        for (int i = 1 + 12 * half; i <= 12 + 12 * half; ++i) {
          names << IntervalName(i);
          choices << QStringLiteral("  ") + Msg(r.IntervalChoice[static_cast<size_t>(i)] ? 306 : 307);
        }
        AddRow(t.Grid1, names);
        AddRow(t.Grid1, choices);
      }
      break;
    }
    case TSessionLayout::Direction:
      L[11] = LabelledLine(Msg(364), QString::number(r.AscendingAsked));
      L[12] = LabelledLine(Msg(365), QString::number(r.DescendingAsked));
      L[13] = LabelledLine(Msg(366), QString::number(r.AscendingErrors));
      L[14] = LabelledLine(Msg(367), QString::number(r.DescendingErrors));
      break;
    case TSessionLayout::Reading:
    case TSessionLayout::ReadingWithAccidentals:
      L[11] = Msg(378);
      L[12] = Msg(379) + QLatin1Char('\r') + Msg(380) + QLatin1Char('\r') + Msg(381);
      break;
    case TSessionLayout::IntervalGrids: {
      L[11] = LabelledLine(Msg(244), r.ScaleName);
      L[12] = LabelledLine(Msg(279), {});
      // A record read back from the base may not tell on which interval a
      // question had no answer: an interval that may have held some gives
      // its answers and its error rate as ranges, the note under the
      // summary saying why.
      if (!r.CountsNote.isEmpty()) L[8] += QLatin1Char('\r') + r.CountsNote;
      t.Grid1 = MakeGrid(4);
      AddRow(t.Grid1, {Msg(280), Msg(281), Msg(282), Msg(283) + QStringLiteral(" %")});
      for (int i = 1; i <= 24; ++i) {
        const size_t k = static_cast<size_t>(i);
        // An interval whose only question was dropped keeps its wrong answers.
        if (r.AskedByInterval[k] == 0 && r.AnswersByInterval[k] == 0) continue;
        // With 10 answers counted, 2 errors and 2 to 5 questions unanswered, between 5 and 8 were
        // really answered: the cells read 5–8 and 25–40.
        const auto [fewest, most] = UnfoundOnInterval(r, k);
        const uint16_t errors = r.ErrorsByInterval[k], all = r.AnswersByInterval[k];
        // As many unanswered as counted, or more, leaves 0 rather than a wrapped unsigned
        // difference.
        const auto answered = [all](uint32_t unfound) { return static_cast<uint16_t>(unfound < all ? all - unfound : 0); };
        QString answers = QString::number(answered(fewest));
        // When the interval may have had no unanswered question, the record's own percentage is
        // kept; otherwise the rate is worked out again on the smaller number of answers.
        const int rate = fewest == 0 ? r.ErrorPercent[k] : PercentOf(errors, answered(fewest));
        QString rates = QString::number(rate);
        if (most != fewest) {
          // The most unanswered questions give the fewest answers but the highest rate, so this
          // figure goes in front here and the rate that belongs to it goes behind below. Both
          // ranges thus read from low to high.
          answers.prepend(QString::number(answered(most)) + QChar(0x2013));
          if (const int top = PercentOf(errors, answered(most)); top != rate)
            rates += QChar(0x2013) + QString::number(top);
        }
        AddRow(t.Grid1, {IntervalText(i), answers, QString::number(errors), rates});
      }
      // Kind 0 is the summary and stops at the first grid. The other kinds also get the two grids
      // of confusions.
      if (reportKind != 0) {
        L[13] = Msg(284);
        t.Grid2 = MakeGrid(5);
        AddRow(t.Grid2, {Msg(280), Msg(285), Msg(286), Msg(287), Msg(288)});
        for (size_t asked = 1; asked <= 24; ++asked) {
          // Intervals without errors are passed over, which also keeps the share's divisor above
          // zero. Three wrong answers of one interval out of 7 errors read as 3/7.
          if (r.ErrorsByInterval[asked] == 0) continue;
          for (size_t answered = 1; answered <= 24; ++answered) {
            const uint16_t n = r.Confusion[asked][answered];
            if (n == 0) continue;
            AddRow(t.Grid2, {IntervalText(static_cast<int>(asked)), Msg(289), IntervalText(static_cast<int>(answered)),
                             QString::number(n), QString::number(n) + QLatin1Char('/') + QString::number(r.ErrorsByInterval[asked])});
          }
        }
        L[14] = Msg(297);
        t.Grid3 = MakeGrid(5);
        AddRow(t.Grid3, {Msg(295), Msg(296), Msg(280), Msg(287), Msg(288)});
        // The same counts as in the second grid, now grouped by the answer given: only the loops
        // change places, the indices stay asked then answered. The share is taken of all the times
        // this interval was answered wrongly.
        for (size_t answered = 1; answered <= 24; ++answered)
          for (size_t asked = 1; asked <= 24; ++asked) {
            const uint16_t n = r.Confusion[asked][answered];
            if (n == 0) continue;
            AddRow(t.Grid3, {IntervalText(static_cast<int>(answered)), Msg(298), IntervalText(static_cast<int>(asked)),
                             QString::number(n),
                             QString::number(n) + QLatin1Char('/') + QString::number(r.AnsweredNotAsked[answered])});
          }
      }
      break;
    }
  }
  return t;
}

// ---------------------------------------------------------------- window

namespace {

// Labels are numbered from 1 like the report's lines, so that PlaceLine uses one index for both.
// Label 15 lies beyond the text lines and holds the help on copying.
constexpr int kLabelCount = 30;

// The size is set in pixels, as the layout on screen and on paper reckons in pixels too.
QFont ReportFont(int pixelSize, bool bold = false) {
  QFont font(QStringLiteral("Liberation Sans"));
  font.setPixelSize(pixelSize);
  font.setBold(bold);
  return font;
}

// Sizes a grid's uniform columns to its widest text, as the printout does.
void SizeGrid(TStringGridData& data, const QFont& font, int minimumWidth) {
  // Grid sizes are kept in units of 96 to the inch; the printing code converts them to the
  // printer's resolution.
  const QFontMetrics metrics(font);
  QFont bold = font;
  bold.setBold(true);
  const QFontMetrics header(bold);  // the first row is drawn bold
  int widest = minimumWidth;
  for (int r = 0; r < data.Cells.size(); ++r)
    for (const QString& cell : data.Cells[r])
      widest = std::max(widest, (r == 0 ? header : metrics).horizontalAdvance(cell) + 16);
  data.DefaultColWidth = widest;
  data.DefaultRowHeight = std::max(24, metrics.height() + 8);
  // Each column and row has a line of one unit beside it, and one more closes the grid: four
  // columns of 64 give 4 * 65 + 1 = 261.
  data.Width = data.ColCount * (data.DefaultColWidth + 1) + 1;
  data.Height = data.RowCount * (data.DefaultRowHeight + 1) + 1;
}

}  // namespace

// Builds the widgets, asks the owner for the record, then lays the report out and fits the window
// to it. What comes after the request reads record_ and kind_, which HandleMessage sets during
// that request.
TForm_Resultat::TForm_Resultat(QWidget* owner) : QMainWindow(owner, Qt::Window | Qt::WindowStaysOnTopHint) {
  // The window deletes itself when closed, so it has to be created with new, and a pointer to it
  // is no longer good after the close.
  setAttribute(Qt::WA_DeleteOnClose);
  StaffScale = 1.0;
  // The window must be registered before the record is asked for: the request carries this handle
  // as the place to answer to.
  handle_ = RegisterWindow(this);
  ownerHandle_ = owner ? HandleOf(owner) : 0;
  scroll_ = new QScrollArea(this);
  // LayOut sets the page's size itself from what it placed; the scroll area must not stretch or
  // shrink it.
  scroll_->setWidgetResizable(false);
  page_ = new QWidget;
  page_->setAutoFillBackground(true);
  scroll_->setWidget(page_);
  setCentralWidget(scroll_);
  for (int i = 1; i <= kLabelCount; ++i) {
    labels_[static_cast<size_t>(i)] = new QLabel(page_);
    labels_[static_cast<size_t>(i)]->setFont(ReportFont(14));
    labels_[static_cast<size_t>(i)]->hide();
  }
  // The grids have no scroll bars of their own: PlaceGrid makes each as large as its content and
  // the page scrolls as a whole.
  for (QTableWidget** grid : {&grid1_, &grid2_, &grid3_}) {
    *grid = new QTableWidget(page_);
    (*grid)->horizontalHeader()->hide();
    (*grid)->verticalHeader()->hide();
    (*grid)->setEditTriggers(QAbstractItemView::NoEditTriggers);
    (*grid)->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    (*grid)->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    (*grid)->setFont(ReportFont(13));
    (*grid)->hide();
  }
  // The grids take the keyboard focus, so the copy keys reach this window only through
  // eventFilter.
  for (QTableWidget* grid : {grid1_, grid2_, grid3_}) grid->installEventFilter(this);
  grid1_->setObjectName(QStringLiteral("StringGrid1"));
  grid2_->setObjectName(QStringLiteral("StringGrid2"));
  grid3_->setObjectName(QStringLiteral("StringGrid3"));

  mapBox_ = new TReadingMapBox(page_);
  mapBox_->hide();
  GroupBox_Memo = new QGroupBox(page_);
  Memo_RytResult = new QPlainTextEdit(GroupBox_Memo);
  auto* close = new QPushButton(GroupBox_Memo);
  close->setObjectName(QStringLiteral("ButtonCloseMemo"));
  connect(close, &QPushButton::clicked, this, [this] { HideComment(); });
  GroupBox_Memo->resize(360, 200);
  Memo_RytResult->setGeometry(10, 26, 340, 130);
  close->setGeometry(250, 162, 100, 28);
  GroupBox_Memo->hide();

  BuildMenus();
  // Relabel sets texts on the actions and menus that BuildMenus creates, so it can only come after
  // it.
  Relabel();

  // The record comes from the owner, inside this call.
  SendWindowMessage(ownerHandle_, MsgResultRequest, 0, handle_);

  // A record with user code 0 can be neither saved nor commented on; SaveClick and ShowComment
  // test this again for themselves.
  Save1->setEnabled(!record_.Saved && record_.UserCode != 0);
  MenuMemo->setEnabled(record_.UserCode != 0);
  const TSessionLayout layout = SessionLayoutOf(record_);
  Format1->setVisible(layout == TSessionLayout::ReadingWithAccidentals);
  Save1->setVisible(kind_ != 2);
  // The text needs the record, LayOut needs the text, and the fitting below needs the page size
  // that LayOut sets.
  text_ = BuildReportText(record_, kind_);
  LayOut();

  // At the screen's left edge, centred from top to bottom, whole on the
  // screen's free area with its frame; a longer report scrolls.
  FitOnScreen(this,
              QSize(std::max(page_->width() + 24, 420),
                    std::max(page_->height() + menuBar()->sizeHint().height() + 4, 160)),
              TScreenPlace::LeftEdge);
}

TForm_Resultat::~TForm_Resultat() {
  UnregisterWindow(handle_);
  if (auto* main = qobject_cast<QWidget*>(ObjectOf(MainWindow()))) main->update();
}

void TForm_Resultat::BuildMenus() {
  QMenu* file = menuBar()->addMenu(QString());
  file->setObjectName(QStringLiteral("File1"));
  // Actions are made without text here, and Relabel gives them their words, so that each label
  // stands in one place.
  Print1 = file->addAction(QString(), this, [this] { PrintClick(); });
  Preview1 = file->addAction(QString(), this, [this] { PreviewClick(); });
  Save1 = file->addAction(QString(), this, [this] { SaveClick(); });
  file->addSeparator();
  MenuExit = file->addAction(QString(), this, [this] { close(); });
  MenuMemo = menuBar()->addAction(QString(), this, [this] { ShowComment(); });
  QMenu* format = menuBar()->addMenu(QString());
  Format1 = format->menuAction();
  auto* group = new QActionGroup(this);
  // An action group lets one of its checkable actions be on at a time. The scale chosen is read
  // when the report is printed; the window on screen does not change.
  const std::pair<QAction**, double> scales[] = {{&PorteLarge, 2.0}, {&Portemiddle, 1.5}, {&Portefine, 1.0}};
  for (auto [action, scale] : scales) {
    *action = format->addAction(QString(), this, [this, s = scale] { StaffScale = s; });
    (*action)->setCheckable(true);
    group->addAction(*action);
  }
  // setChecked does not emit triggered, so this does not run the action's code. The matching scale
  // of 1.0 is set in the constructor.
  Portefine->setChecked(true);
}

void TForm_Resultat::Relabel() {
  setWindowTitle(Msg(266));
  // The file menu is reached by its place in the bar, so it must stay the first one that
  // BuildMenus adds.
  menuBar()->actions().at(0)->setText(Msg(520));
  Print1->setText(Msg(522));
  Preview1->setText(Msg(727));
  Save1->setText(Msg(521));
  MenuExit->setText(Msg(84));
  MenuMemo->setText(Msg(584));
  Format1->setText(Msg(719));
  PorteLarge->setText(Msg(720));
  Portemiddle->setText(Msg(721));
  Portefine->setText(Msg(722));
  GroupBox_Memo->setTitle(Msg(584) + QLatin1Char(' ') + Msg(585));
  // The button is found by the object name given in the constructor, and the pointer is used at
  // once: the two names have to stay equal.
  GroupBox_Memo->findChild<QPushButton*>(QStringLiteral("ButtonCloseMemo"))->setText(Msg(557));
}

MsgResult TForm_Resultat::HandleMessage(uint32_t msg, WParam wParam, LParam lParam) {
  if (msg == MsgResultRecord && lParam != 0) {
    // lParam is the address of the sender's record, so the record is copied whole and nothing
    // points to the sender's memory afterwards. The low byte of wParam is the kind of report.
    record_ = *reinterpret_cast<const TResultat*>(lParam);
    kind_ = static_cast<uint8_t>(wParam & 0xFF);
    return 1;
  }
  return 0;
}

QTableWidget* TForm_Resultat::Grid(int i) const { return i == 1 ? grid1_ : i == 2 ? grid2_ : i == 3 ? grid3_ : nullptr; }

QString TForm_Resultat::CommentText() const { return Memo_RytResult->toPlainText(); }

const TReadingMapBox* TForm_Resultat::ReadingMap() const { return mapBox_->HasRows() ? mapBox_ : nullptr; }

void TForm_Resultat::SetCommentText(const QString& text) { Memo_RytResult->setPlainText(text); }

// Shows one report line and returns its lower edge, from which the caller places the next item.
// The text uses '\r' between its lines, while a label breaks at '\n'.
int TForm_Resultat::PlaceLine(int line, int left, int top) {
  QLabel* label = labels_[static_cast<size_t>(line)];
  label->setText(QString(text_.Lines[static_cast<size_t>(line)]).replace(QLatin1Char('\r'), QLatin1Char('\n')));
  label->adjustSize();
  label->move(left, top);
  label->show();
  return top + label->height();
}

// Fills a table from its data, sizes it so that no part is hidden, and returns its lower edge.
int TForm_Resultat::PlaceGrid(QTableWidget* grid, const TStringGridData& data, int left, int top) {
  grid->setRowCount(data.RowCount);
  grid->setColumnCount(data.ColCount);
  // The interval grids' first row is their fixed header row.
  const bool header = SessionLayoutOf(record_) != TSessionLayout::Melody;
  QFont bold = grid->font();
  bold.setBold(true);
  for (int r = 0; r < data.RowCount; ++r) {
    grid->setRowHeight(r, data.DefaultRowHeight);
    for (int c = 0; c < data.ColCount; ++c) {
      // setItem hands the item over to the table, which deletes it, also when a later call
      // replaces it.
      auto* item = new QTableWidgetItem(data.Cell(c, r));
      if (r == 0 && header) {
        item->setFont(bold);
        item->setBackground(QColor(226, 230, 238));
      }
      if (c > 0 && header) item->setTextAlignment(Qt::AlignCenter);
      grid->setItem(r, c, item);
    }
  }
  // Each column of an interval grid as wide as its own texts (a long
  // interval name widens its column only), so that the report seldom needs
  // scrolling sideways; the melody grid's columns are equal.
  int width = 0;
  for (int c = 0; c < data.ColCount; ++c) {
    int column = data.DefaultColWidth;
    if (header) {
      column = 64;
      for (int r = 0; r < data.RowCount; ++r)
        column = std::max(column, QFontMetrics(r == 0 ? bold : grid->font()).horizontalAdvance(data.Cell(c, r)) + 16);
    }
    grid->setColumnWidth(c, column);
    width += column;
  }
  const int frame = 2 * grid->frameWidth();
  // The frame is drawn inside the widget's size, so it is added on both sides; without it the last
  // row and column would be clipped.
  grid->setGeometry(left, top, width + frame, data.RowCount * data.DefaultRowHeight + frame);
  grid->show();
  return top + grid->height();
}

// Places the report from top to bottom. All is hidden first, so that a second call leaves nothing
// of the first in view. The current lower edge passes from item to item in y, while the furthest
// bottom and right edges are gathered for the page's size.
void TForm_Resultat::LayOut() {
  for (int i = 1; i <= kLabelCount; ++i) labels_[static_cast<size_t>(i)]->hide();
  for (QTableWidget* g : {grid1_, grid2_, grid3_}) g->hide();
  mapBox_->hide();
  const TSessionLayout layout = SessionLayoutOf(record_);
  const bool gridLayout = layout == TSessionLayout::IntervalGrids || layout == TSessionLayout::Melody;
  const bool reading = layout == TSessionLayout::Reading || layout == TSessionLayout::ReadingWithAccidentals;
  int bottom = 0, right = 0;
  auto note = [&](int y, const QWidget* w) {
    bottom = std::max(bottom, y);
    right = std::max(right, w->x() + w->width());
  };
  const bool started = layout == TSessionLayout::Direction ? text_.Lines[3].size() > 0 : text_.Started;
  if (!started) {
    note(PlaceLine(1, 40, 1), labels_[1]);
    note(PlaceLine(2, 40, labels_[1]->y() + 25), labels_[2]);
  } else {
    int y = 1;
    const int lastLine = layout == TSessionLayout::Direction ? 14 : 12;
    for (int i = 1; i <= lastLine; ++i) {
      // An empty line takes no room on screen: the next one moves up. The printout, by contrast,
      // keeps its place.
      if (text_.Lines[static_cast<size_t>(i)].isEmpty()) continue;
      const int left = reading && i == 12 ? 80 : 40;
      y = PlaceLine(i, left, i == 1 ? 1 : y + 5);
      note(y, labels_[static_cast<size_t>(i)]);
    }
    const QFont gridFont = grid1_->font();
    // A reading session's report is its note map, summary or detailed: the
    // legend above is the map's.
    if (reading) {
      TReadingMapStyle style;
      style.countFont = font();
      style.countFont.setPixelSize(11);
      style.ink = palette().color(QPalette::WindowText);
      style.rightCaption = Msg(375);
      style.wrongCaption = Msg(376);
      mapBox_->SetRows(ReadingMapRows(record_), style);
      if (mapBox_->HasRows()) {
        mapBox_->move(20, y + 10);
        mapBox_->show();
        note(mapBox_->y() + mapBox_->height(), mapBox_);
      }
    }
    if (gridLayout) {
      if (layout == TSessionLayout::Melody) {
        // Equal columns over 95 % of the screen, rows 0.35 of a column high.
        TStringGridData& g = text_.Grid1;
        g.DefaultColWidth = ScreenWidth() * 95 / 100 / 12 - 1;
        g.DefaultRowHeight = static_cast<int>(Round(g.DefaultColWidth * 0.35));
        // On a small screen the names take a smaller font rather than being cut.
        QFont font = gridFont;
        // The font is captured by reference, so each call measures it at its current size as the
        // loops below reduce it.
        auto widest = [&] {
          const QFontMetrics metrics(font);
          int w = 0;
          for (int r = 0; r < g.RowCount; ++r)
            for (int c = 0; c < g.ColCount; ++c) w = std::max(w, metrics.horizontalAdvance(g.Cell(c, r)));
          return w + 8;
        };
        // A Qt font is sized either in pixels or in points and gives -1 for the other, so the unit
        // in use is the one reduced. The loops stop at 8 pixels or 6 points even if a name is
        // still too wide.
        if (font.pixelSize() > 0) {
          while (widest() > g.DefaultColWidth && font.pixelSize() > 8) font.setPixelSize(font.pixelSize() - 1);
        } else {
          while (widest() > g.DefaultColWidth && font.pointSizeF() > 6) font.setPointSizeF(font.pointSizeF() - 0.5);
        }
        grid1_->setFont(font);
        g.Width = g.ColCount * (g.DefaultColWidth + 1) + 1;
        g.Height = g.RowCount * (g.DefaultRowHeight + 1) + 1;
      } else {
        SizeGrid(text_.Grid1, gridFont, 64);
      }
      y = PlaceGrid(grid1_, text_.Grid1, 20, y + 10);
      note(y, grid1_);
      if (kind_ == 2 && layout == TSessionLayout::IntervalGrids) {
        QLabel* help = labels_[15];
        help->setText(InterfaceLanguage == 1
                          ? QStringLiteral("To copy the grids' data to the clipboard:\nControl C = The whole grid with "
                                           "its titles\nControl F = The selected cells alone\nControl D = The whole "
                                           "selected row with its title\nControl G = The whole selected column with "
                                           "its title")
                          : QStringLiteral("Pour Copier les données des grilles dans le presse-papier :\nControl C = "
                                           "Toute la grille avec les titres\nControl F = Les cellules sélectionnées "
                                           "seules\nControl D = La ligne sélectionnée entière avec son titre "
                                           "\nControl G = La colonne sélectionnée entière avec son titre"));
        help->adjustSize();
        help->move(grid1_->x() + grid1_->width() + 20, grid1_->y());
        help->show();
        note(help->y() + help->height(), help);
      }
      if (layout == TSessionLayout::Melody) {
        if (!text_.Lines[13].isEmpty()) {
          y = PlaceLine(13, 40, y + 10);
          note(y, labels_[13]);
        }
      } else if (kind_ != 0) {
        // The sizes left in text_ here are also those that PageCount and RenderReport start from,
        // so LayOut has to run before a print.
        SizeGrid(text_.Grid2, gridFont, 64);
        SizeGrid(text_.Grid3, gridFont, 64);
        y = PlaceLine(13, 40, y + 15);
        y = PlaceGrid(grid2_, text_.Grid2, 20, y + 5);
        note(y, grid2_);
        y = PlaceLine(14, 40, y + 15);
        y = PlaceGrid(grid3_, text_.Grid3, 20, y + 5);
        note(y, grid3_);
      }
    }
  }
  // The page ends a little beyond the furthest items placed, and scroll_ shows scroll bars when
  // that is more than the window holds.
  page_->resize(std::max(right + 20, 400), bottom + 15);
}

void TForm_Resultat::SaveClick() {
  // Both flags are tested, and also whether a save function was set at all: calling an empty one
  // would throw.
  if (record_.UserCode == 0 || savedHere_ || record_.Saved || !SaveSession) return;
  // Switched off before the save, so that a second click during it does not store the session
  // twice.
  Save1->setEnabled(false);
  // While the counter is above zero, changeEvent does not close this window. A message box opened
  // by the save takes the activation away, and the window has to be there when the save returns.
  ++modal_;
  const bool ok = SaveSession(record_, CommentText());
  --modal_;
  if (!ok) {
    Save1->setEnabled(true);  // told already; the pupil may try again
    return;
  }
  record_.Saved = true;
  savedHere_ = true;
  // The same message as in the constructor, but sent to the exercise window with 1 instead of 0,
  // and only after a save that worked.
  SendWindowMessage(ExerciseWindow, MsgResultRequest, 1, handle_);
}

void TForm_Resultat::ShowComment() {
  if (record_.UserCode == 0) return;
  // Set against the page's right edge, but never less than 10 pixels from the left on a narrow
  // page.
  GroupBox_Memo->move(std::max(10, page_->width() - GroupBox_Memo->width() - 10), 10);
  GroupBox_Memo->show();
  GroupBox_Memo->raise();
  Memo_RytResult->setFocus();
  // The cursor goes to the end, so that typing adds to a comment already there.
  Memo_RytResult->moveCursor(QTextCursor::End);
}

void TForm_Resultat::HideComment() { GroupBox_Memo->hide(); }

// Runs a dialog with the window kept from closing itself. A counter is used, not a flag, so that
// one dialog ending inside another does not lift the protection too early.
int TForm_Resultat::RunModal(QDialog& dialog) {
  ++modal_;
  const int result = ExecDialog(dialog);
  --modal_;
  return result;
}

bool TForm_Resultat::eventFilter(QObject* watched, QEvent* event) {
  // QTableWidget copies the current cell itself when Ctrl+C is pressed; acting on the release lets
  // the whole grid replace that text. Letting go of Ctrl before the letter copies nothing here.
  if (event->type() == QEvent::KeyRelease) {
    auto* grid = qobject_cast<QTableWidget*>(watched);
    const auto* key = static_cast<QKeyEvent*>(event);
    // Ctrl alone: any other modifier copies nothing.
    if (grid && key->modifiers() == Qt::ControlModifier) {
      const QString text = GridClipboardText(*grid, key->key());
      if (!text.isEmpty()) QGuiApplication::clipboard()->setText(text);
    }
  }
  return QMainWindow::eventFilter(watched, event);
}

void TForm_Resultat::changeEvent(QEvent* event) {
  QMainWindow::changeEvent(event);
  if (event->type() != QEvent::ActivationChange) return;
  // The window has to have been active once before losing the activation closes it, otherwise the
  // changes while it opens could close it at once. The close is queued, so it runs after this
  // event has been dealt with.
  if (isActiveWindow()) {
    wasActive_ = true;
  } else if (wasActive_ && modal_ == 0 && !ActiveWindowIsWithin(this)) {
    // Leaving the report closes it (its own dialogs and the help it asked
    // for excepted).
    QMetaObject::invokeMethod(this, &QWidget::close, Qt::QueuedConnection);
  }
}

void TForm_Resultat::closeEvent(QCloseEvent* event) {
  if (savedHere_) SendWindowMessage(ownerHandle_, MsgChildClosed, 1, 0);
  // record_.Saved stays true, so clearing this flag does not let SaveClick store the session
  // again.
  savedHere_ = false;  // told once
  event->accept();
}

// ---------------------------------------------------------------- printing

namespace {

// The report keeps clear of the paper's edges by at least this much.
constexpr double kReportMarginMm = 15.0;

// A printer of 600 dpi gives 15 * 600 / 25.4, rounded to 354 pixels.
int ReportMarginPixels(int dpi) { return static_cast<int>(Round(kReportMarginMm * dpi / 25.4)); }

// The printer's margins, widened to the report's where they are narrower.
void UseReportMargins(QPrinter& printer) {
  // Each side is compared on its own, so a printer that needs a wider margin on one edge keeps it
  // there.
  const QMarginsF now = printer.pageLayout().margins(QPageLayout::Millimeter);
  printer.setPageMargins(QMarginsF(std::max(now.left(), kReportMarginMm), std::max(now.top(), kReportMarginMm),
                                   std::max(now.right(), kReportMarginMm), std::max(now.bottom(), kReportMarginMm)),
                         QPageLayout::Millimeter);
}

}  // namespace

// Reckons the highest page number offered in the print dialog from the grids' heights and a fixed
// allowance for the text. RenderReport does not use it and breaks pages by the room really left.
int TForm_Resultat::PageCount(const QPrinter& printer) const {
  const QRect page = printer.pageLayout().paintRectPixels(printer.resolution());
  int gridHeight = text_.Grid1.Height;
  if (kind_ != 0) gridHeight += text_.Grid2.Height + text_.Grid3.Height;
  const int dpi = printer.resolution();
  // Grid units are brought to the printer's pixels. At 600 dpi a grid 960 units high takes 6000
  // pixels, 6500 with the allowance; on a page 6000 pixels high that gives 2 pages.
  const int total = MulDiv(gridHeight, dpi, 96) + 500 * dpi / 600;
  const int usable = std::max(page.height() - 200 * dpi / 600, 1);
  return total / usable + (total % std::max(page.height(), 1) != 0 ? 1 : 0);
}

void TForm_Resultat::PrintClick() {
  UseToolkitTranslation(InterfaceLanguage);
  QPrinter printer(QPrinter::HighResolution);
  printer.setDocName(Msg(369));
  UseReportMargins(printer);
  // The dialog works on the printer object itself, so the choices made in it are in printer when
  // PrintReport is called.
  QPrintDialog dialog(&printer, this);
  dialog.setMinMax(1, std::max(1, PageCount(printer)));
  dialog.setFromTo(1, 1);
  if (RunModal(dialog) != QDialog::Accepted) return;
  PrintReport(printer);
}

void TForm_Resultat::PreviewClick() {
  UseToolkitTranslation(InterfaceLanguage);
  QPrinter printer(QPrinter::HighResolution);
  printer.setDocName(Msg(369));
  UseReportMargins(printer);
  QPrintPreviewDialog preview(&printer, this);
  // The preview asks for the pages again whenever its paper or layout changes, so PrintReport has
  // to be able to run several times on one printer.
  connect(&preview, &QPrintPreviewDialog::paintRequested, this, [this](QPrinter* p) { PrintReport(*p); });
  RunModal(preview);
}

void TForm_Resultat::PrintReport(QPrinter& printer) {
  printer.setDocName(Msg(369));
  // A dialog may have changed the printer or its paper since the margins were first set, so they
  // are widened again, before painting begins.
  UseReportMargins(printer);
  QPainter p;
  if (!p.begin(&printer)) return;
  const QRect page = printer.pageLayout().paintRectPixels(printer.resolution());
  RenderReport(p, page.size(), printer.resolution(), [&] { printer.newPage(); });
  p.end();
}

// Draws the report into images with the same code as the printout; only the step to a new page
// differs. At least one image comes back.
QList<QImage> TForm_Resultat::RenderPages(QSize pagePixels, int dpi) {
  QList<QImage> pages;
  // Whole sheets: the report within the margins a print keeps.
  const int margin = ReportMarginPixels(dpi);
  auto blank = [&] {
    QImage image(pagePixels, QImage::Format_RGB32);
    image.fill(Qt::white);
    return image;
  };
  QImage current = blank();
  QPainter p(&current);
  // Beginning to paint on a new image resets the painter, so the smoothing and the shift by the
  // margin are set again for each page.
  auto start = [&] {
    p.setRenderHint(QPainter::Antialiasing);
    p.translate(margin, margin);
  };
  start();
  RenderReport(p, pagePixels - QSize(2 * margin, 2 * margin), dpi, [&] {
    // The painter has to let go of the image before it is put in the list and replaced by a blank
    // one.
    p.end();
    pages << current;
    current = blank();
    p.begin(&current);
    start();
  });
  p.end();
  // The callback adds a page only when the next one starts, so the last page is added here.
  pages << current;
  return pages;
}

// Draws the whole report into the painter given and calls startPage whenever a further sheet is
// needed. The helpers below take a height and return the next free one, which is how lines, grids
// and page breaks follow each other.
void TForm_Resultat::RenderReport(QPainter& p, QSize pageSize, int dpi, const std::function<void()>& startPage) {
  const int width = pageSize.width(), height = pageSize.height();
  const int longer = std::max(width, height);
  // The line step and the font grow with the page, not with the resolution: a longer side of 7000
  // pixels gives steps of 98 and a font of 72 pixels.
  const int u = static_cast<int>(Round(longer * 0.014));
  const QFont font = ReportFont(static_cast<int>(Round(longer * 0.01)) + 2);
  p.setFont(font);
  p.setPen(Qt::black);
  // The layout's fixed offsets are pixels of a 600 dpi printer.
  auto at = [dpi](int pixels) { return pixels * dpi / 600; };
  const QString day = record_.SessionDate != 0 ? FormatDayDate(record_.SessionDate) : QString();
  // The session's title in the interface's language, not its stored name.
  const QString title = (QStringLiteral("VOCARIS - ") + SessionTitle(record_) + QStringLiteral(" - ") +
                         NameInText(record_.UserName) + (day.isEmpty() ? QString() : QStringLiteral(" - ") + day))
                            .simplified();
  int pageNumber = 1;
  auto text = [&](int x, int y, const QString& s) {
    p.drawText(QRect(x, y, width - x, height - y), Qt::AlignLeft | Qt::AlignTop,
               QString(s).replace(QLatin1Char('\r'), QLatin1Char('\n')));
  };
  auto header = [&](int y, int pageX) {
    text(at(300), y, title);
    const QString number = QStringLiteral("page ") + QString::number(pageNumber);
    // Never past the right edge of the page.
    const int fits = width - p.fontMetrics().horizontalAdvance(number) - at(20);
    text(std::min(pageX, fits), y, number);
  };
  auto newPage = [&] {
    // startPage may leave the painter with its default state, as it does for images, so the font
    // and the pen are set again before the header is drawn.
    startPage();
    p.setFont(font);
    p.setPen(Qt::black);
    ++pageNumber;
    header(at(50), width - at(200));
  };
  // A line of several (the note under the answers) pushes the next down.
  auto line = [&](int i, int x, int y) {
    const QString& s = text_.Lines[static_cast<size_t>(i)];
    text(x, y, s);
    // An empty line still takes its step, so the summary keeps its places on paper whatever is
    // missing from it.
    return y + u * (1 + static_cast<int>(s.count(QLatin1Char('\r'))));
  };
  // The largest font, up to the report's, whose cell texts keep within
  // columns `columnPixels` wide.
  auto fitCellFont = [&](const TStringGridData& g, int columnPixels) {
    // Measured on the painter's device, since text widths there can differ from those on screen. A
    // tenth of the column is kept free, and the search ends at 6 pixels.
    QFont cellFont = font;
    auto widest = [&] {
      const QFontMetrics fm(cellFont, p.device());
      int w = 0;
      for (const QStringList& row : g.Cells)
        for (const QString& cell : row) w = std::max(w, fm.horizontalAdvance(cell));
      return w;
    };
    while (widest() > columnPixels * 9 / 10 && cellFont.pixelSize() > 6) cellFont.setPixelSize(cellFont.pixelSize() - 1);
    return cellFont;
  };
  // A grid at x 100 from y, narrowed to the page's width when wider: each
  // column as wide as its longest text, the room left shared out, the font
  // made smaller only when the texts still do not fit. Rows that do not fit
  // go on new pages, under the grid's title row again when it has one.
  auto narrowed = [&](const TStringGridData& whole, QFont& cellFont) {
    // Works on a copy: the widths found suit this page only, and text_ keeps its own for the next
    // print.
    TStringGridData g = whole;
    // The room is turned into grid units: a page 4500 pixels wide at 600 dpi leaves 4300 pixels,
    // or 688 units.
    const int available = MulDiv(width - 2 * at(100), 96, dpi);
    cellFont = font;
    if (g.ColCount == 0 || g.Width <= available) {
      cellFont = fitCellFont(g, MulDiv(g.DefaultColWidth, dpi, 96));
      return g;
    }
    for (;;) {
      const QFontMetrics fm(cellFont, p.device());
      QList<int> needed;
      int total = 0;
      for (int c = 0; c < g.ColCount; ++c) {
        int w = 0;
        for (int r = 0; r < g.RowCount; ++r) w = std::max(w, fm.horizontalAdvance(g.Cell(c, r)));
        // A twentieth and six units are added around the text: 100 units of text ask for a column
        // of 111.
        needed << MulDiv(w, 96, dpi) * 21 / 20 + 6;
        total += needed.back();
      }
      // At 6 pixels the widths are accepted even if they are too large, so the loop ends. Room to
      // spare is shared equally: 88 units over 5 columns add 17 to each.
      if (total <= available || cellFont.pixelSize() <= 6) {
        const int spare = std::max(0, available - total) / g.ColCount;
        g.ColWidths.clear();
        g.Width = 0;
        for (int w : needed) {
          g.ColWidths << w + spare;
          g.Width += w + spare;
        }
        g.DefaultColWidth = g.Width / g.ColCount;
        return g;
      }
      cellFont.setPixelSize(cellFont.pixelSize() - 1);
    }
  };
  auto grid = [&](const TStringGridData& whole, int y, bool titleRow) {
    if (whole.RowCount == 0) return y;
    QFont cellFont;
    const TStringGridData g = narrowed(whole, cellFont);
    p.setFont(cellFont);
    const int rowHeight = MulDiv(g.DefaultRowHeight, dpi, 96);
    int row = 0;
    while (row < g.RowCount) {
      const bool again = titleRow && row > 0;
      // The rows that fit in the height left, less one when the title row has to be drawn again
      // above them.
      int fit = std::max(0, (height - y) / std::max(rowHeight, 1) - (again ? 1 : 0));
      // A new page is started only from below the top position. At the top another page would
      // offer no more room, and the loop would not end.
      if (fit == 0 && y > at(200)) {
        newPage();
        y = at(200);
        continue;
      }
      fit = std::max(fit, 1);  // a page holds one row at least
      TStringGridData slice = g;
      slice.Cells = g.Cells.mid(row, fit);
      if (again) slice.Cells.prepend(g.Cells.front());
      slice.RowCount = static_cast<int>(slice.Cells.size());
      slice.Height = slice.RowCount * g.DefaultRowHeight;  // the printout's rows have no gaps
      PrintStringGrid(p, slice, at(100), y, dpi, dpi, 96);
      // The repeated title row is not counted as progress. Of 40 rows with room for 25, the first
      // page takes 25; the second draws the title and 15 more, and the count goes from 25 to 40.
      row += slice.RowCount - (again ? 1 : 0);
      y += MulDiv(slice.Height, dpi, 96);
      if (row < g.RowCount) {
        newPage();
        p.setFont(cellFont);
        y = at(200);
      }
    }
    p.setFont(font);
    return y + u;
  };

  header(u, width - 4 * u);
  int y = 4 * u;
  for (int i = 1; i <= 10; ++i) y = line(i, at(100), y);
  // Ten plain lines from 4u end at 14u, so the body begins at 15u. Each further line of the note
  // inside them moves it down by u.
  y = std::max(y + u, 15 * u);
  switch (SessionLayoutOf(record_)) {
    case TSessionLayout::Melody: {
      y = line(11, at(100), y);
      y = line(12, at(100), y);
      // The interval-choice grid across the page's width (grid units are
      // 96 dpi pixels), its texts small enough for their columns.
      TStringGridData g = text_.Grid1;
      if (g.ColCount > 0) {
        const int available = width - 2 * at(100);
        // One unit a column goes to its line: 688 units for 12 columns give 56 each and a grid 12
        // * 57 + 1 = 685 wide.
        g.DefaultColWidth = std::max(1, MulDiv(available, 96, dpi) / g.ColCount - 1);
        g.Width = g.ColCount * (g.DefaultColWidth + 1) + 1;
      }
      y = grid(g, y, false);
      line(13, at(100), y);
      break;
    }
    case TSessionLayout::Direction:
      // These lines stand at fixed places, steps 26 to 29, whatever the height of the summary.
      for (int i = 11; i <= 14; ++i) line(i, at(100), (15 + i) * u);
      break;
    case TSessionLayout::Reading:
    case TSessionLayout::ReadingWithAccidentals:
      {
        line(11, width / 2 + at(100), 10 * u);
        for (int k = 0; k < 3; ++k) text(width / 2 + at(200), (11 + k) * u, Msg(static_cast<uint32_t>(379 + k)));
        // The map again at the printer's resolution, at the staff size the
        // teacher chose; a row that does not fit goes on the next page.
        const int shorter = std::min(width, height);
        const double scaled = Round(longer * StaffScale);
        TReadingMapStyle style;
        // A longer side of 7000 pixels gives a spacing of 28 at scale 1 and of 56 at scale 2; the
        // lines are then 3 and 5 pixels thick. Small pages keep a spacing of at least 4.
        style.spacing = std::max(4.0, std::floor(scaled / 250));
        style.lineWidth = std::floor(scaled / 3290) + 1;
        style.countFont = font;
        style.countFont.setPixelSize(std::max(6, static_cast<int>(Round(shorter * 0.0085 * StaffScale))));
        style.rightCaption = Msg(375);
        style.wrongCaption = Msg(376);
        const int left = static_cast<int>(Round(width * 0.0833));
        double top = std::max<double>(y, 15 * u);
        for (const TReadingMapRow& whole : ReadingMapRows(record_)) {
          for (const TReadingMapRow& row : WrapReadingRow(whole, style, width - 2 * left)) {
            // The lowest tenth of the page is kept free. The second test stops a row taller than a
            // page from asking for new pages without end: near the top it is drawn where it is.
            if (top + ReadingRowExtent(row, style).height > height - height / 10 && top > at(200) + style.spacing) {
              newPage();
              top = at(200);
            }
            top = DrawReadingRow(p, row, left, top, style) + style.spacing;
          }
        }
        p.setFont(font);
        p.setPen(Qt::black);
      }
      break;
    case TSessionLayout::IntervalGrids:
      y = line(11, at(100), y);
      y = line(12, at(100), y);
      y = grid(text_.Grid1, y, true);
      if (kind_ != 0) {
        y = line(13, at(100), y);
        y = grid(text_.Grid2, y, true);
        // With less than nine steps left the caption moves to the next page with its grid, instead
        // of standing alone at the foot.
        if (height - y < 9 * u) {
          newPage();
          y = at(200);
        }
        y = line(14, at(100), y);
        grid(text_.Grid3, y, true);
      }
      break;
  }
}

}  // namespace vocaris
