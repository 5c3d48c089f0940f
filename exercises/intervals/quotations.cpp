/*
 * Shows the quotation of one interval in a modal window and lets the pupil hear its example. The
 * constructor builds the labels and buttons and reads the quotation file once; Relabel then fills
 * in the texts and hands over to Arrange, which sizes and centres the window around them. A
 * language change runs Relabel again on the quotation already held, without rereading the file.
 * The play button passes the interval to the table, and the exit button ends the dialog and tells
 * the notify window.
 */
#include "exercises/intervals/quotations.h"

#include <QEvent>
#include <QFile>
#include <QGuiApplication>
#include <QLabel>
#include <QPointer>
#include <QScreen>
#include <algorithm>

#include "controls/bouton.h"
#include "exercises/intervals/answer_tables.h"
#include "foundation/message_tables.h"
#include "foundation/text_codec.h"
#include "platform/dialogs.h"
#include "platform/system.h"
#include "platform/window_messages.h"

namespace vocaris {

QString QuotationFilePath() { return SuiteDataFile(QString::fromLatin1(kQuotationFileName)); }

// ---------------------------------------------------------------- window

// The two notices of the window. The training table is full up to its last
// number and its free numbers are documented as empty, so they live here,
// chosen by the interface language like the table's texts.
QString UnknownExampleText() {
  // Language 1 gives English and every other value French. The \r marks are line breaks, and
  // Relabel passes the text through DisplayText before a label gets it.
  if (InterfaceLanguage == 1)
    return QStringLiteral("The example is unknown \rfor this interval\r\rThe list may not be up to date\r"
                          "or there is no example.\rSee the Vocaris Help");
  return QString::fromUtf8("L'exemple est inconnu \rpour cet intervalle\r\rLa liste n'est peut-être pas à jour\r"
                           "ou il n'y a pas d'exemple.\rConsultez l'Aide de Vocaris");
}

QString MissingFileText() {
  if (InterfaceLanguage == 1)
    return QStringLiteral("The file of quotations\r  \"Vocarcit.vct\"  was not found!\r\rThis file must be in the "
                          "same\rfolder as the Vocaris program.\r\rCheck the installation.");
  return QString::fromUtf8("Le fichier des citations\r  \"Vocarcit.vct\"  n'a pas été trouvé !\r\rCe fichier doit "
                           "se trouver dans le même\rdossier que le programme Vocaris démo.\r\rVérifiez l'installation.");
}

namespace {

constexpr int kLeft = 18;
constexpr int kButtonWidth = 118;
constexpr int kButtonHeight = 34;

QFont LabelFont(int pixels) {
  QFont f(QStringLiteral("Liberation Sans"));
  // Sized in pixels, the unit of the fixed margins and gaps in Arrange.
  f.setPixelSize(pixels);
  return f;
}

QLabel* MakeLabel(QWidget* parent, int pixels, const QColor& colour) {
  auto* l = new QLabel(parent);
  l->setFont(LabelFont(pixels));
  QPalette pal = l->palette();
  // Both groups get the colour, so that the text looks the same when the window loses the focus.
  for (auto group : {QPalette::Active, QPalette::Inactive}) pal.setColor(group, QPalette::WindowText, colour);
  // Label2 is shown disabled: its purple, paler.
  pal.setColor(QPalette::Disabled, QPalette::WindowText,
               QColor((colour.red() + 2 * 150) / 3, (colour.green() + 2 * 90) / 3, (colour.blue() + 2 * 150) / 3));
  // The disabled colour is one third the label's own and two thirds (150, 90, 150): Label2's (128,
  // 0, 128) becomes (142, 60, 142).
  l->setPalette(pal);
  return l;
}

TShapedButton* MakeButton(QWidget* parent, TButtonGlyph glyph) {
  auto* b = new TBouton(parent);
  b->SetCaption(QString());
  // Arrange only moves the buttons and computes with these same constants, so the size must stay
  // as set here.
  b->resize(kButtonWidth, kButtonHeight);
  b->SetCaptionAndFont(QString(), QStringLiteral("Arial"), 15, true, clBlack, 0, 0);
  b->ButtonColor = 0x80FFFF;  // a deeper yellow than the window
  b->ButtonColor1 = 0x00C0E0;
  b->MouseActionColor = clNavy;
  b->Glyph = glyph;
  return b;
}

}  // namespace

TCitation_midi::TCitation_midi(QWidget* owner, WindowHandle notifyWindow, TSpanivoTableau* table, uint8_t interval)
    : QDialog(owner, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                         Qt::WindowCloseButtonHint),
      Interval(interval),
      notifyWindow_(notifyWindow),
      table_(table) {
  QPalette pal = palette();
  pal.setColor(QPalette::Window, QColor(255, 255, 0));
  setPalette(pal);
  setAutoFillBackground(true);

  Label3 = MakeLabel(this, 18, Qt::black);
  QFont title = Label3->font();
  title.setUnderline(true);
  title.setBold(true);
  Label3->setFont(title);
  Label1 = MakeLabel(this, 20, QColor(0, 0, 128));
  Label2 = MakeLabel(this, 20, QColor(128, 0, 128));
  Label2->setEnabled(false);
  Button_Entendre = MakeButton(this, bgOk);
  Button_Exit = MakeButton(this, bgCancel);
  Button_Entendre->OnClick = [this](TShapedButton&) { Button_EntendreClick(); };
  Button_Exit->OnClick = [this](TShapedButton&) { Button_ExitClick(); };

  // Three outcomes: no readable file leaves FileFound false, a file without a title for this
  // interval leaves Quotation empty, and otherwise both are set. Relabel picks its text from these
  // two.
  if (const auto file = TQuotationFile::Load(QuotationFilePath())) {
    FileFound = true;
    Quotation = file->ForInterval(Interval);
  }
  // Comes last because it uses the labels, the buttons, Quotation and FileFound.
  Relabel();
}

void TCitation_midi::Relabel() {
  setWindowTitle(GetMessageText(1367));
  Button_Entendre->SetCaption(GetMessageText(302));
  Button_Exit->SetCaption(GetMessageText(84));
  if (Quotation.Known()) {
    Label3->setText(Quotation.Title);
    Label1->setText(Quotation.Line1);
    Label2->setText(Quotation.Line2);
  } else {
    // The notice goes into Label1 alone; the two cleared labels are then hidden by Arrange and
    // take no height.
    Label3->clear();
    Label2->clear();
    Label1->setText(DisplayText(FileFound ? UnknownExampleText() : MissingFileText()));
  }
  // Nothing to hear without a quotation or without a table that plays it.
  Button_Entendre->setVisible(Quotation.Known() && table_ != nullptr);
  // Must follow the texts and the button's visibility, since the layout is computed from both.
  Arrange();
}

void TCitation_midi::Arrange() {
  int top = 14;
  int widest = 0;
  // Top to bottom the order is title, Label1, Label2, whatever the numbers suggest.
  for (QLabel* l : {Label3, Label1, Label2}) {
    const QSize s = l->text().isEmpty() ? QSize(0, 0) : l->sizeHint();
    l->setGeometry(kLeft, top, s.width(), s.height());
    l->setVisible(!l->text().isEmpty());
    if (!l->text().isEmpty()) top += s.height() + (l == Label3 ? 12 : 6);
    widest = std::max(widest, s.width());
  }
  // The widest label and the same margin on either side; room for the two
  // buttons at least.
  const int width = std::max(widest + 2 * kLeft, static_cast<int>(2.6 * kButtonWidth) + 2 * kLeft);
  const int buttonTop = top + 14;
  setFixedSize(width, buttonTop + kButtonHeight + 18);
  // isVisibleTo, not isVisible: the first call comes from the constructor, when the window is not
  // yet shown and isVisible would be false for its children.
  if (Button_Entendre->isVisibleTo(this)) {
    // The pair spans 2.6 button widths around the centre, with a gap of 0.6. At the minimum width,
    // 306 + 36 = 342, the buttons start at 17 and 206.
    Button_Entendre->move(static_cast<int>(width / 2 - 1.3 * kButtonWidth), buttonTop);
    Button_Exit->move(static_cast<int>(width / 2 + 0.3 * kButtonWidth), buttonTop);
  } else {
    Button_Exit->move((width - kButtonWidth) / 2, buttonTop);
  }
  if (const QScreen* screen = QGuiApplication::primaryScreen()) {
    const QRect s = screen->geometry();
    // The local width hides the method of that name, hence this->width(). The size was fixed
    // above, so the centring uses the new one.
    move(s.x() + (s.width() - this->width()) / 2, s.y() + (s.height() - height()) / 2);
  }
}

void TCitation_midi::Button_EntendreClick() {
  if (!table_) return;
  // Set before the call, so that the table already holds this window's interval when it starts
  // playing.
  table_->ExampleInterval = Interval;
  table_->PlayExample();
}

void TCitation_midi::Button_ExitClick() {
  done(mrAbort);
  // done hides the dialog and sets its result but does not destroy it, so the member can still be
  // read here.
  if (notifyWindow_) SendWindowMessage(notifyWindow_, MsgChildClosed, 5, 0);
}

void TCitation_midi::changeEvent(QEvent* e) {
  // Only a language change may relabel: setPalette in the constructor also sends a change event,
  // at a time when the label pointers are not yet set.
  if (e->type() == QEvent::LanguageChange) Relabel();
  QDialog::changeEvent(e);
}

void TCitation_midi::ShowModal(QWidget* owner, WindowHandle notifyWindow, TSpanivoTableau* table, uint8_t interval) {
  // The QPointer turns null if the dialog is destroyed while it runs, for instance along with its
  // owner; the delete below then does nothing.
  QPointer<TCitation_midi> w = new TCitation_midi(owner, notifyWindow, table, interval);
  ExecDialog(*w);
  delete w.data();
}

}  // namespace vocaris
