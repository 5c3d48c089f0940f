#include "platform/dialogs.h"

#include <algorithm>

#include <QApplication>
#include <QCloseEvent>
#include <QDialog>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyle>
#include <QTextDocument>

#include "platform/screen.h"

namespace vocaris {

namespace {

TDialogScript* g_script = nullptr;

struct ButtonMap {
  DialogButton button;
  QMessageBox::StandardButton standard;
  ModalResult result;
};

constexpr ButtonMap kButtons[] = {
    {DialogButton::Yes, QMessageBox::Yes, mrYes},
    {DialogButton::No, QMessageBox::No, mrNo},
    {DialogButton::OK, QMessageBox::Ok, mrOk},
    {DialogButton::Cancel, QMessageBox::Cancel, mrCancel},
    {DialogButton::Abort, QMessageBox::Abort, mrAbort},
    {DialogButton::Retry, QMessageBox::Retry, mrRetry},
    {DialogButton::Ignore, QMessageBox::Ignore, mrIgnore},
    {DialogButton::All, QMessageBox::YesToAll, mrAll},
    {DialogButton::NoToAll, QMessageBox::NoToAll, mrNoToAll},
    {DialogButton::YesToAll, QMessageBox::YesToAll, mrYesToAll},
    {DialogButton::Help, QMessageBox::Help, mrNone},
};

template <size_t N>
ModalResult FirstOffered(DialogButtons buttons, const DialogButton (&order)[N]) {
  for (DialogButton b : order)
    if (buttons.testFlag(b))
      for (const ButtonMap& m : kButtons)
        if (m.button == b) return m.result;
  return mrOk;
}

ModalResult DefaultAnswer(DialogButtons buttons) {
  if (buttons.testFlag(DialogButton::DefaultNo) && buttons.testFlag(DialogButton::No)) return mrNo;
  static const DialogButton order[] = {DialogButton::OK, DialogButton::Yes, DialogButton::Retry,
                                       DialogButton::Ignore, DialogButton::All, DialogButton::YesToAll,
                                       DialogButton::No, DialogButton::Cancel, DialogButton::Abort,
                                       DialogButton::NoToAll};
  return FirstOffered(buttons, order);
}

// What a box left alone comes to: nothing done, nothing waited for.
ModalResult UnattendedAnswer(DialogButtons buttons) {
  static const DialogButton order[] = {DialogButton::No,     DialogButton::NoToAll, DialogButton::Cancel,
                                       DialogButton::Abort,  DialogButton::OK,      DialogButton::Ignore,
                                       DialogButton::Yes,    DialogButton::YesToAll, DialogButton::All,
                                       DialogButton::Retry};
  return FirstOffered(buttons, order);
}

// Under a window manager an ordinary window opens below every always-on-top
// one (the login window, the password prompts): a box or dialog shown while
// one of those is up stays on top too, or the user would face a frozen window
// with the box hidden behind it.
void KeepAboveWindowsOnTop(QWidget& dialog) {
  if (dialog.isVisible() || dialog.windowFlags().testFlag(Qt::WindowStaysOnTopHint)) return;
  for (QWidget* w : QApplication::topLevelWidgets())
    if (w != &dialog && w->isVisible() && w->windowFlags().testFlag(Qt::WindowStaysOnTopHint)) {
      dialog.setWindowFlag(Qt::WindowStaysOnTopHint, true);
      return;
    }
}

// The window a box belongs to: the modal window in front, else the active
// one, else the last always-on-top window on show.
QWidget* BoxOwner() {
  if (QWidget* w = QApplication::activeModalWidget()) return w;
  if (QWidget* w = QApplication::activeWindow()) return w;
  QWidget* owner = nullptr;
  for (QWidget* w : QApplication::topLevelWidgets())
    if (w->isVisible() && w->windowFlags().testFlag(Qt::WindowStaysOnTopHint) &&
        !(w->windowType() == Qt::ToolTip || w->windowType() == Qt::Popup))
      owner = w;
  return owner;
}

// Where a word too long for any line may be cut: just before a '/' that
// ends a name, so that a path breaks between its folders, never after its
// first '/' nor at a hyphen.
QStringList PathParts(const QString& word) {
  QStringList parts;
  qsizetype from = 0;
  for (qsizetype i = 1; i + 1 < word.size(); ++i) {
    const QChar before = word[i - 1];
    if (word[i] == QLatin1Char('/') && (before.isLetterOrNumber() || QStringLiteral("._-~)]").contains(before))) {
      parts << word.mid(from, i - from);
      from = i;
    }
  }
  parts << word.mid(from);
  return parts;
}

// A word of a box's text with the spaces before it. A line breaks at
// spaces, but not at one French typography puts before a colon, a semicolon,
// a question or exclamation mark or a closing quote, nor after an opening
// quote: those stay with their word.
struct TBoxWord {
  QString gap;
  QString word;
};

QList<TBoxWord> BoxWords(const QString& text) {
  QList<TBoxWord> words;
  TBoxWord next;
  for (qsizetype at = 0; at < text.size();) {
    if (text[at] != QLatin1Char(' ')) {
      next.word += text[at++];
      continue;
    }
    qsizetype end = at;
    while (end < text.size() && text[end] == QLatin1Char(' ')) ++end;
    const QString spaces = text.mid(at, end - at);
    const bool held = !next.word.isEmpty() && end < text.size() &&
                      (QStringLiteral(":;!?»").contains(text[end]) || text[at - 1] == QChar(u'«'));
    if (held) {
      next.word += spaces;
    } else {
      if (!next.word.isEmpty()) words << next;
      next = {spaces, QString()};
    }
    at = end;
  }
  if (!next.word.isEmpty()) words << next;
  return words;
}

// The lines a box shows its plain text in, `width` pixels wide. The
// toolkit's own breaking cuts after any '/' and at hyphens, splitting a path
// or an option across lines; here lines break between words (BoxWords) only.
// A word too long for a line starts one and is cut before the last '/' that
// fits, unless a part of it is too long anyway: then it stays whole, to be
// scrolled. The continuation of an indented line (an item of a list) keeps
// its indent.
QStringList BoxTextLines(const QString& text, const QFontMetrics& metrics, int width) {
  const auto fits = [&](const QString& line) { return metrics.horizontalAdvance(line) <= width; };
  QStringList lines;
  for (const QString& paragraph : text.split(QLatin1Char('\n'))) {
    qsizetype start = 0;
    while (start < paragraph.size() && (paragraph[start] == QLatin1Char(' ') || paragraph[start] == QLatin1Char('\t')))
      ++start;
    const QString indent = paragraph.left(start);
    QString line = indent;
    bool empty = true;
    for (const auto& [gap, word] : BoxWords(paragraph.mid(start))) {
      if (!empty && fits(line + gap + word)) {
        line += gap + word;
        continue;
      }
      if (!empty) {
        lines << line;
        line = indent;
      }
      empty = false;
      const QStringList parts = fits(indent + word) ? QStringList{word} : PathParts(word);
      const bool cut = std::all_of(parts.begin(), parts.end(), [&](const QString& part) { return fits(indent + part); });
      if (!cut) {
        line += word;
        continue;
      }
      for (qsizetype i = 0; i < parts.size(); ++i) {
        if (i > 0 && !fits(line + parts[i])) {
          lines << line;
          line = indent;
        }
        line += parts[i];
      }
    }
    lines << line;
  }
  return lines;
}

}  // namespace

ModalResult MessageDlg(const QString& text, DialogType type, DialogButtons buttons, const QString& caption) {
  if (buttons == DialogButtons()) buttons = DialogButton::OK;
  if (g_script) {
    g_script->shown_.append({caption, text, type, buttons});
    if (g_script->boxHandler_ && qobject_cast<QApplication*>(QCoreApplication::instance())) {
      TMessageBox box({caption, text, type, buttons}, BoxOwner());
      g_script->boxHandler_(box);
    }
    if (g_script->mode_ == TDialogScript::Unattended) return UnattendedAnswer(buttons);
    if (!g_script->answers_.isEmpty()) return g_script->answers_.takeFirst();
    return DefaultAnswer(buttons);
  }
  if (qobject_cast<QApplication*>(QCoreApplication::instance()) == nullptr) {
    // No windows in this process (a command-line caller): say it on stderr.
    qWarning("%s", qPrintable(QString(text).replace(QLatin1Char('\r'), QLatin1Char('\n'))));
    return DefaultAnswer(buttons);
  }
  TMessageBox box({caption, text, type, buttons}, BoxOwner());
  KeepAboveWindowsOnTop(box);
  box.exec();
  return box.Answer();
}

void ShowMessage(const QString& text) { MessageDlg(text, DialogType::Custom, DialogButton::OK); }

void Beep() {
  if (g_script) {
    ++g_script->beeps_;
    return;
  }
  if (qobject_cast<QApplication*>(QCoreApplication::instance()) != nullptr) QApplication::beep();
}

int ExecDialog(QDialog& dialog) {
  if (g_script) {
    ++g_script->dialogs_;
    if (g_script->mode_ == TDialogScript::Unattended) return QDialog::Rejected;
    return g_script->dialogHandler_ ? g_script->dialogHandler_(dialog) : QDialog::Rejected;
  }
  if (qobject_cast<QApplication*>(QCoreApplication::instance()) == nullptr) return QDialog::Rejected;
  KeepAboveWindowsOnTop(dialog);
  return dialog.exec();
}

TMessageBox::TMessageBox(const DialogRequest& request, QWidget* owner) : QDialog(owner) {
  setWindowTitle(request.caption.isEmpty() ? QApplication::applicationDisplayName() : request.caption);
  setObjectName(QStringLiteral("TMessageBox"));
  auto* grid = new QGridLayout(this);
  grid->setSizeConstraint(QLayout::SetFixedSize);

  icon_ = new QLabel(this);
  QStyle::StandardPixmap picture = QStyle::SP_CustomBase;
  switch (request.type) {
    case DialogType::Warning: picture = QStyle::SP_MessageBoxWarning; break;
    case DialogType::Error: picture = QStyle::SP_MessageBoxCritical; break;
    case DialogType::Information: picture = QStyle::SP_MessageBoxInformation; break;
    case DialogType::Confirmation: picture = QStyle::SP_MessageBoxQuestion; break;
    case DialogType::Custom: break;
  }
  if (picture != QStyle::SP_CustomBase) {
    const int side = style()->pixelMetric(QStyle::PM_MessageBoxIconSize, nullptr, this);
    icon_->setPixmap(style()->standardIcon(picture, nullptr, this).pixmap(side, side));
  } else {
    icon_->hide();
  }
  grid->addWidget(icon_, 0, 0, 2, 1, Qt::AlignTop);

  const auto textLabel = [this] {
    auto* label = new QLabel;
    label->setWordWrap(true);
    label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    label->setTextInteractionFlags(Qt::TextInteractionFlags(
        style()->styleHint(QStyle::SH_MessageBox_TextInteractionFlags, nullptr, this)));
    return label;
  };
  text_ = textLabel();
  area_ = new QScrollArea(this);
  area_->setFrameShape(QFrame::NoFrame);
  area_->setWidgetResizable(true);
  area_->setWidget(text_);
  // The text lies on the box itself, scrolling or not.
  area_->viewport()->setAutoFillBackground(false);
  text_->setAutoFillBackground(false);
  grid->addWidget(area_, 0, 1);
  closing_ = textLabel();
  closing_->setParent(this);
  closing_->hide();
  grid->addWidget(closing_, 1, 1);

  buttons_ = new QDialogButtonBox(this);
  const DialogButtons wanted = request.buttons == DialogButtons() ? DialogButtons(DialogButton::OK) : request.buttons;
  for (const ButtonMap& m : kButtons)
    if (wanted.testFlag(m.button) && !buttons_->button(QDialogButtonBox::StandardButton(int(m.standard))))
      buttons_->addButton(QDialogButtonBox::StandardButton(int(m.standard)));
  connect(buttons_, &QDialogButtonBox::clicked, this, [this](QAbstractButton* clicked) {
    const int standard = int(buttons_->standardButton(clicked));
    answer_ = mrNone;
    for (const ButtonMap& m : kButtons)
      if (int(m.standard) == standard) {
        answer_ = m.result;
        break;
      }
    done(standard);
  });
  grid->addWidget(buttons_, 2, 0, 1, 2);

  // Enter answers the box's natural default, as a script does; Escape and
  // the close button the answer that does nothing, when there is one.
  const DialogButton defaults[] = {DialogButton::OK, DialogButton::Yes, DialogButton::YesToAll, DialogButton::All,
                                   DialogButton::Retry, DialogButton::Ignore, DialogButton::No, DialogButton::Cancel};
  QAbstractButton* byDefault = nullptr;
  if (wanted.testFlag(DialogButton::DefaultNo)) byDefault = Button(DialogButton::No);
  for (DialogButton b : defaults)
    if (!byDefault && wanted.testFlag(b)) byDefault = Button(b);
  if (auto* push = qobject_cast<QPushButton*>(byDefault)) {
    push->setDefault(true);
    push->setFocus();
  }
  for (DialogButton b : {DialogButton::Cancel, DialogButton::Abort, DialogButton::No, DialogButton::NoToAll})
    if (!escape_ && wanted.testFlag(b)) escape_ = Button(b);
  if (!escape_ && buttons_->buttons().size() == 1) escape_ = buttons_->buttons().first();

  FitToScreen(QString(request.text).replace(QLatin1Char('\r'), QLatin1Char('\n')), owner);
}

QAbstractButton* TMessageBox::Button(DialogButton button) const {
  for (const ButtonMap& m : kButtons)
    if (m.button == button) return buttons_->button(QDialogButtonBox::StandardButton(int(m.standard)));
  return nullptr;
}

void TMessageBox::reject() {
  if (escape_) escape_->click();
}

void TMessageBox::closeEvent(QCloseEvent* event) {
  if (!escape_) {
    event->ignore();
    return;
  }
  QDialog::closeEvent(event);
}

void TMessageBox::FitToScreen(const QString& text, QWidget* owner) {
  ensurePolished();
  text_->ensurePolished();
  closing_->ensurePolished();
  // The room a box has: the desktop's free part of the owner's screen, less
  // the window manager's frame (read from the owner when it is on show).
  const QRect screen = ScreenArea(owner ? owner->screen() : nullptr);
  QSize frame = FrameAllowance();
  if (QWidget* w = owner ? owner->window() : nullptr; w && w->isVisible())
    frame = frame.expandedTo(w->frameGeometry().size() - w->size());
  auto* grid = static_cast<QGridLayout*>(layout());
  const QMargins margins = grid->contentsMargins();
  const int across = std::max(0, grid->horizontalSpacing());
  const int down = std::max(0, grid->verticalSpacing());
  const int iconWidth = icon_->isHidden() ? 0 : icon_->sizeHint().width() + across;
  const int roomWidth =
      std::max(1, screen.width() - frame.width() - margins.left() - margins.right() - iconWidth);
  const int roomHeight = std::max(1, screen.height() - frame.height() - margins.top() - margins.bottom() -
                                         buttons_->sizeHint().height() - down);

  // A line as long as reads well; wider rather than taller than the screen.
  const QFontMetrics metrics(text_->font());
  // Plain text is broken into lines here (BoxTextLines), rich text by the
  // toolkit.
  const bool rich = Qt::mightBeRichText(text);
  text_->setWordWrap(rich);
  closing_->setWordWrap(rich);
  // The label measures a line a little wider than the font's advance.
  constexpr int kRounding = 2;
  // Shows `shown` in `label` at `lineWidth`; returns its height there.
  const auto layOut = [&](QLabel* label, const QString& shown, int lineWidth) {
    if (rich) {
      label->setText(shown);
      return label->heightForWidth(lineWidth);
    }
    label->setText(BoxTextLines(shown, metrics, lineWidth - kRounding).join(QLatin1Char('\n')));
    return label->sizeHint().height();
  };
  // An indented line is an item of a list (a file, a folder): kept whole
  // when the screen is wide enough, never broken in the middle of a path.
  int natural = 0, longestWord = 0, longestItem = 0;
  if (rich) {
    text_->setText(text);
    text_->setWordWrap(false);
    natural = text_->sizeHint().width();
    text_->setWordWrap(true);
  } else {
    for (const QString& line : text.split(QLatin1Char('\n'))) {
      const int lineWidth = metrics.horizontalAdvance(line);
      natural = std::max(natural, lineWidth);
      if (line.startsWith(QLatin1Char(' ')) || line.startsWith(QLatin1Char('\t')))
        longestItem = std::max(longestItem, lineWidth);
      for (const TBoxWord& word : BoxWords(line))
        longestWord = std::max(longestWord, metrics.horizontalAdvance(word.word));
    }
  }
  natural += kRounding;
  const int readable = std::min(roomWidth, std::max(500, metrics.averageCharWidth() * 72));
  int width = natural <= readable
                  ? natural
                  : std::clamp(std::max(longestWord, longestItem) + kRounding, readable, roomWidth);
  int height = layOut(text_, text, width);
  if (height > roomHeight) {
    // Wider when that lets it fit; when it scrolls anyway, a narrower box
    // reads better.
    const int wider = std::min(natural, roomWidth);
    if (const int widerHeight = layOut(text_, text, wider); widerHeight <= roomHeight) {
      width = wider;
      height = widerHeight;
    } else {
      layOut(text_, text, width);
    }
  }
  // A word no line holds (a path with a folder's name wider than the box)
  // is scrolled across.
  const bool wordsOverflow = rich ? longestWord > width : text_->sizeHint().width() > width;
  const int bar = style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, area_);
  int areaHeight = height + (wordsOverflow ? bar : 0);
  int areaWidth = width;
  if (areaHeight > roomHeight) {
    // Too long for the screen: the text scrolls, its closing paragraph
    // stays in view below it.
    width = std::min(width, roomWidth - bar);
    int room = roomHeight;
    QString scrolled = text;
    int split = int(text.lastIndexOf(QLatin1String("\n\n")));
    if (split < 0) split = int(text.lastIndexOf(QLatin1Char('\n')));
    if (split > 0) {
      const int closingHeight = layOut(closing_, text.mid(split).trimmed(), width + bar);
      if (closingHeight > 0 && closingHeight <= roomHeight / 3) {
        scrolled = text.left(split);
        closing_->setFixedWidth(width + bar);
        closing_->show();
        room -= closingHeight + down;
      } else {
        closing_->clear();
      }
    }
    layOut(text_, scrolled, width);
    areaWidth = width + bar;
    areaHeight = room;
    area_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  } else {
    area_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  }
  if (rich && longestWord > width) text_->setMinimumWidth(std::min(longestWord, 4 * roomWidth));
  area_->setFixedSize(areaWidth, areaHeight);
  // A short text makes a narrow box: it stays wide enough for its title,
  // which the window manager draws in bold beside its icon and buttons.
  constexpr int kTitleBarAllowance = 130;
  QFont bold = font();
  bold.setBold(true);
  const int titleWidth = QFontMetrics(bold).horizontalAdvance(windowTitle()) + kTitleBarAllowance;
  buttons_->setMinimumWidth(
      std::max(0, std::min(titleWidth, screen.width() - frame.width()) - margins.left() - margins.right()));
}

TDialogScript::TDialogScript(TMode mode) : previous_(g_script), mode_(mode) { g_script = this; }

TDialogScript::~TDialogScript() {
  g_script = previous_;
  if (mode_ == Unattended && previous_) {
    previous_->shown_ += shown_;
    previous_->dialogs_ += dialogs_;
    previous_->beeps_ += beeps_;
  }
}

QStringList TDialogScript::ShownTexts() const {
  QStringList texts;
  for (const DialogRequest& r : shown_) texts.append(r.text);
  return texts;
}

void TDialogScript::Clear() {
  answers_.clear();
  shown_.clear();
  dialogs_ = 0;
  beeps_ = 0;
}

}  // namespace vocaris
