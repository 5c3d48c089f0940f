#include <gtest/gtest.h>

#include <QFile>
#include <QLabel>

#include "controls/bouton.h"
#include "controls/tests/control_test_support.h"
#include "exercises/intervals/answer_tables.h"
#include "exercises/intervals/midi_file_player.h"
#include "exercises/intervals/quotations.h"
#include "foundation/message_tables.h"
#include "platform/dialogs.h"
#include "platform/mm_timer.h"
#include "platform/testing/test_env.h"
#include "platform/window_messages.h"
#include "sound/tests/sound_test_support.h"

namespace vocaris {
namespace {

// Uses EXPECT because the ASSERT macros return without a value and so work only in void functions.
QByteArray ShippedBytes() {
  std::string bytes;
  EXPECT_TRUE(QuotationFileBytes(ShippedQuotations(), bytes));
  return QByteArray::fromStdString(bytes);
}

// The file is closed, and its bytes flushed, when f goes out of scope, so callers can read it at
// once.
void WriteProgramFile(const QString& name, const QByteArray& bytes) {
  QFile f(testing::TestProgramFolder() + "/" + name);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write(bytes);
}

TEST(QuotationFile, TheShippedFileIsWindows1252WithCrLfAndReadsBackEveryInterval) {
  const QByteArray bytes = ShippedBytes();
  // There are 13 blocks of 3 lines, the first of them unused. Equal counts of pairs, LF and CR
  // show that neither character stands alone.
  EXPECT_EQ(bytes.count("\r\n"), 39);
  EXPECT_EQ(bytes.count('\n'), 39);
  EXPECT_EQ(bytes.count('\r'), 39);
  EXPECT_TRUE(bytes.contains("Seconde mineure"));
  EXPECT_TRUE(bytes.contains("\xC0 retenir"));  // "À" as one byte
  EXPECT_FALSE(bytes.contains("\xC3"));         // no UTF-8 left
  const TQuotationFile file = TQuotationFile::Parse(bytes);
  EXPECT_EQ(file.DamagedLines, 0);
  ASSERT_EQ(file.Lines.size(), 39);
  for (int n = 1; n <= 12; ++n) {
    const TQuotation q = file.ForInterval(n);
    const TQuotationText& want = ShippedQuotations()[n];
    EXPECT_EQ(q.Title, QString::fromUtf8(want.Title)) << n;
    EXPECT_EQ(q.Line1, QString::fromUtf8(want.Line1)) << n;
    EXPECT_EQ(q.Line2, QString::fromUtf8(want.Line2)) << n;
    EXPECT_LE(q.Line2.size(), TQuotationFile::kMaxQuotationLine);
  }
  // Interval 12 reads lines 36 to 38; no interval outside 1..12.
  EXPECT_EQ(file.ForInterval(12).Title, file.Lines[36]);
  EXPECT_EQ(file.ForInterval(12).Line2, file.Lines[38]);
  for (int n : {-1, 0, 13, 24}) EXPECT_FALSE(file.ForInterval(n).Known()) << n;
}

TEST(QuotationFile, TextsOutsideTheCodePageOrWithLineBreaksAreRefused) {
  std::array<TQuotationText, 13> q = ShippedQuotations();
  std::string bytes;
  q[3].Line1 = "mi \xE2\x99\xAD";  // a flat sign
  EXPECT_FALSE(QuotationFileBytes(q, bytes));
  // A line break inside a text would push every later interval off its place in the file.
  q[3].Line1 = "two\nlines";
  EXPECT_FALSE(QuotationFileBytes(q, bytes));
  q[3].Line1 = "l\xE2\x80\x99\xC5\x93uvre";  // right quote and oe: in the code page
  ASSERT_TRUE(QuotationFileBytes(q, bytes));
  // The right quote becomes the byte 0x92 and the oe ligature 0x9C.
  EXPECT_NE(bytes.find("l\x92\x9Cuvre"), std::string::npos);
}

TEST(QuotationFile, DamagedLinesReadEmptyAndKeepTheOthersInPlace) {
  // LF-only and lone CR ends, a NUL in the title of interval 2, an overlong
  // line of interval 3, an undefined byte of the code page, a file that
  // stops after the title of interval 5.
  QByteArray bytes = "unused\nunused\r\nunused\r";
  bytes += "Titre 1\nLigne a\nLigne b\n";
  // The length is given because a plain C string would stop at the NUL.
  bytes += QByteArray("Tit\0re 2\n", 9) + "x\ny\n";
  bytes += "Titre 3\n" + QByteArray(400, 'z') + "\nLigne \x81 b\n";
  bytes += "\nSans titre\nrien\n";
  bytes += "  Quinte \xE9t\xE9  ";
  const TQuotationFile file = TQuotationFile::Parse(bytes);
  // The line with the NUL and the overlong one are counted. The undefined byte 0x81 is not: its
  // line is kept, as Line2 of interval 3 shows.
  EXPECT_EQ(file.DamagedLines, 2);
  EXPECT_EQ(file.ForInterval(1), (TQuotation{"Titre 1", "Ligne a", "Ligne b"}));
  // Without a title the interval is unknown, even though its two other lines were readable.
  EXPECT_FALSE(file.ForInterval(2).Known());
  const TQuotation third = file.ForInterval(3);
  EXPECT_EQ(third.Title, "Titre 3");
  EXPECT_TRUE(third.Line1.isEmpty());
  EXPECT_TRUE(third.Line2.startsWith("Ligne "));
  EXPECT_FALSE(file.ForInterval(4).Known());  // empty title
  // The spaces around the title are trimmed, and the lines missing at the end of the file read as
  // empty.
  EXPECT_EQ(file.ForInterval(5), (TQuotation{QString::fromUtf8("Quinte été"), "", ""}));
  EXPECT_FALSE(file.ForInterval(6).Known());  // beyond the end
  // Nothing at all, or only line ends.
  EXPECT_FALSE(TQuotationFile::Parse("").ForInterval(1).Known());
  EXPECT_FALSE(TQuotationFile::Parse("\r\n\r\n\n\r").ForInterval(1).Known());
}

TEST(QuotationFile, TheBuildPutsTheFileBesideTheProgram) {
  QFile installed(::vocaris::testing::BuildBinFolder() + "/VocarCit.vct");
  ASSERT_TRUE(installed.open(QIODevice::ReadOnly));
  EXPECT_EQ(installed.readAll(), ShippedBytes());
  EXPECT_FALSE(TQuotationFile::Load(QuotationFilePath()));  // the test's program folder is empty
  WriteProgramFile("VocarCit.vct", ShippedBytes());
  const auto file = TQuotationFile::Load(QuotationFilePath());
  ASSERT_TRUE(file);
  EXPECT_EQ(file->ForInterval(6).Title, QString::fromUtf8(ShippedQuotations()[6].Title));
}

// Stands in for the exercise window, giving the table a handle to which the end of the example is
// reported.
class FakeWindow : public TIntervalWindowLink {
public:
  WindowHandle Handle() const override { return handle; }
  WindowHandle handle = 0;
};

class QuotationWindow : public ::testing::Test {
protected:
  // The language is a global, so a test that changes it must not pass it on to the next.
  void TearDown() override { InterfaceLanguage = 0; }
  TVirtualClock clock;
  testing::TTestWindow owner;
};

TEST_F(QuotationWindow, ShowsTheIntervalsQuotationAndPlaysItsExample) {
  WriteProgramFile("VocarCit.vct", ShippedBytes());
  ASSERT_TRUE(QFile::copy(::vocaris::testing::BuildBinFolder() + "/F4triton.mid", testing::TestProgramFolder() + "/F4triton.mid"));
  testing::RecordingWindow receiver;
  FakeWindow link;
  link.handle = receiver.handle;
  QWidget panel;
  panel.resize(1000, 640);
  // The panel owns the table and deletes it; link is declared before the panel, so it outlives the
  // table that points to it.
  auto* table = new TSpanivoTableau(&panel, &link);

  TCitation_midi w(&owner, owner.handle, table, 6);
  EXPECT_EQ(w.windowTitle(), GetMessageText(1367));
  EXPECT_EQ(w.Label3->text(), QString::fromUtf8(ShippedQuotations()[6].Title));
  EXPECT_EQ(w.Label1->text(), QString::fromUtf8(ShippedQuotations()[6].Line1));
  EXPECT_EQ(w.Label2->text(), QString::fromUtf8(ShippedQuotations()[6].Line2));
  EXPECT_FALSE(w.Label2->isEnabled());
  EXPECT_TRUE(w.Button_Entendre->isVisibleTo(&w));
  EXPECT_EQ(w.Button_Entendre->Caption(), GetMessageText(302));
  EXPECT_EQ(w.Button_Exit->Caption(), GetMessageText(84));
  // As wide as the widest text with the same margins; buttons around the middle.
  for (QLabel* l : {w.Label1, w.Label2, w.Label3}) EXPECT_LE(l->geometry().right(), w.width() - 18);
  EXPECT_LT(w.Button_Entendre->geometry().right(), w.width() / 2);
  EXPECT_GT(w.Button_Exit->x(), w.width() / 2);
  w.show();
  w.grab().save(testing::ScreenshotPath("quotation_window_fr.png"));

  testing::Recorder(0)->Clear();
  // Starts from another interval, so that finding 6 afterwards proves the click set it.
  table->ExampleInterval = 1;
  testing::Click(w.Button_Entendre);
  EXPECT_EQ(table->ExampleInterval, 6);
  EXPECT_TRUE(table->ExamplePlaying);
  EXPECT_TRUE(table->ExampleFile.endsWith("/F4triton.mid"));
  testing::RunUntil(clock, [&] { return receiver.Has(MM_MCINOTIFY); });
  std::vector<int> notes;
  // Note-ons of any channel count here, without releases of velocity 0. The first two must be 60
  // and 66, six semitones apart like the interval shown.
  for (uint32_t m : testing::Recorder(0)->Messages())
    if ((m & 0xF0) == 0x90 && (m >> 16) != 0) notes.push_back(static_cast<int>((m >> 8) & 0x7F));
  ASSERT_GE(notes.size(), 2u);
  EXPECT_EQ(notes[0], 60);
  EXPECT_EQ(notes[1], 66);

  // Drops the messages received so far, so that the list below holds the closing message alone.
  owner.Take();
  testing::Click(w.Button_Exit);
  EXPECT_EQ(w.result(), mrAbort);
  EXPECT_EQ(owner.Take(), (std::vector<testing::TRecordedMessage>{{MsgChildClosed, 5, 0}}));
}

TEST_F(QuotationWindow, WithoutAQuotationOrWithoutTheFileItSaysSoAndOffersNothingToHear) {
  // A file whose octave has no title line.
  QByteArray bytes = ShippedBytes();
  const qsizetype at = bytes.indexOf("Octave");
  bytes.truncate(at);
  bytes += "\r\n\r\n\r\n";
  WriteProgramFile("VocarCit.vct", bytes);
  for (uint8_t lang : {uint8_t(0), uint8_t(1)}) {
    InterfaceLanguage = lang;
    TCitation_midi w(&owner, owner.handle, nullptr, 12);
    EXPECT_FALSE(w.Quotation.Known());
    EXPECT_EQ(w.Label1->text(), DisplayText(UnknownExampleText()));
    EXPECT_TRUE(w.Label2->text().isEmpty());
    EXPECT_TRUE(w.Label3->text().isEmpty());
    EXPECT_FALSE(w.Button_Entendre->isVisibleTo(&w));
    EXPECT_LE(w.Label1->geometry().bottom(), w.Button_Exit->y());
    w.show();
    w.grab().save(testing::ScreenshotPath(QString("quotation_unknown_%1.png").arg(lang == 1 ? "en" : "fr")));
  }
  InterfaceLanguage = 0;
  // A known quotation still hides the button when there is no table to play it.
  TCitation_midi known(&owner, owner.handle, nullptr, 7);
  EXPECT_TRUE(known.Quotation.Known());
  EXPECT_FALSE(known.Button_Entendre->isVisibleTo(&known));

  // The window built next finds no file, which has its own text, distinct from that of an unknown
  // quotation.
  QFile::remove(QuotationFilePath());
  TCitation_midi missing(&owner, owner.handle, nullptr, 7);
  EXPECT_FALSE(missing.FileFound);
  EXPECT_EQ(missing.Label1->text(), DisplayText(MissingFileText()));
  EXPECT_TRUE(missing.Label1->text().contains("Vocarcit.vct"));
  EXPECT_FALSE(missing.Button_Entendre->isVisibleTo(&missing));
}

TEST_F(QuotationWindow, ShownModallyItFreesItselfWhenItCloses) {
  WriteProgramFile("VocarCit.vct", ShippedBytes());
  QPointer<TCitation_midi> seen;
  // The handler acts while the dialog is open and closes it as the exit button would. The QPointer
  // clears itself when the window is destroyed, so the last check proves that ShowModal left none
  // behind.
  testing::Dialogs().SetDialogHandler([&](QDialog& d) {
    seen = static_cast<TCitation_midi*>(&d);
    EXPECT_EQ(seen->Interval, 3);
    seen->Button_ExitClick();
    return d.result();
  });
  TCitation_midi::ShowModal(&owner, owner.handle, nullptr, 3);
  EXPECT_EQ(testing::Dialogs().DialogCount(), 1);
  EXPECT_TRUE(seen.isNull());
}

}  // namespace
}  // namespace vocaris
