/*
 * Shows a curriculum's cycles as a tree, with a pupil's progress when one is given, and lets a
 * cycle be made current again. PlanTree turns the flat list into parents and children,
 * DescribeCycle looks up each cycle, and ComputeCycleStates derives the states from the stored
 * progress. Nodes, items and states are matched by entry index in the list, even where an entry
 * gets no node. The states live in static vectors that outlast a window, so ResetProgressWindow
 * must run before another pupil is shown. F5 changes only these and a pending progress text; the
 * base is written after the password is accepted.
 */
#include "shell/curriculum_progress.h"

#include <QApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QScreen>
#include <QScrollBar>
#include <memory>

#include "controls/control_support.h"
#include "curriculum/curriculum_model.h"
#include "curriculum/cycle_packing.h"
#include "curriculum/cycle_storage.h"
#include "foundation/dial_vocar.h"
#include "foundation/message_tables.h"
#include "platform/dialogs.h"
#include "platform/window_messages.h"
#include "shell/base_dir.h"
#include "shell/curriculum_data.h"
#include "shell/curriculum_reading.h"
#include "shell/data_module.h"
#include "shell/password_dialogs.h"
#include "shell/routing.h"

namespace vocaris {

namespace {

QString M(uint32_t n) { return GetMessageText(n); }

QFont WindowFont(int px, bool bold = false) {
  QFont f(QStringLiteral("Liberation Sans"));
  f.setPixelSize(px);
  f.setBold(bold);
  return f;
}

// A panel painted with a soft vertical gradient.
class TGradientPanel : public QWidget {
public:
  TGradientPanel(QWidget* parent, QColor top, QColor bottom) : QWidget(parent), top_(top), bottom_(bottom) {}

protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    QLinearGradient g(0, 0, 0, height());
    g.setColorAt(0, top_);
    g.setColorAt(1, bottom_);
    p.fillRect(rect(), g);
    p.setPen(QColor(150, 160, 190));
    // drawRect with a one-pixel pen reaches one pixel past the rectangle's width and height;
    // pulled in by one, the right and bottom edges stay inside the panel.
    p.drawRect(rect().adjusted(0, 0, -1, -1));
  }

private:
  QColor top_, bottom_;
};

// A label that reacts to a click (the editor link).
class TLinkLabel : public QLabel {
public:
  using QLabel::QLabel;
  std::function<void()> OnClick;

protected:
  void mouseReleaseEvent(QMouseEvent* e) override {
    // The base handler runs first because the callback may end the dialog. An unset callback is
    // skipped, as calling an empty std::function throws.
    QLabel::mouseReleaseEvent(e);
    if (OnClick) OnClick();
  }
};

QColor ModuleColour(int digit) {
  switch (digit) {
    case 1: return QColor(52, 101, 164);   // intervals
    case 2: return QColor(78, 154, 6);     // intonation and reading
    case 3: return QColor(117, 80, 123);   // melody
    case 4: return QColor(206, 92, 0);     // rhythm
    default: return QColor(120, 120, 120);
  }
}

// The node picture (60 x 32): the module's colour, its letter and one mark
// per voice or the kind of work; a missing cycle is grey and crossed.
QPixmap NodePicture(const TInfoNode& node) {
  QPixmap pm(60, 32);
  pm.fill(Qt::transparent);
  QPainter p(&pm);
  p.setRenderHint(QPainter::Antialiasing);
  const QRectF body(2, 3, 56, 26);
  const QColor base = node.Missing ? QColor(170, 170, 170) : ModuleColour(node.Digit);
  QLinearGradient g(body.topLeft(), body.bottomLeft());
  g.setColorAt(0, base.lighter(150));
  g.setColorAt(1, base);
  p.setPen(QPen(base.darker(140), 1));
  p.setBrush(g);
  p.drawRoundedRect(body, 6, 6);
  p.setPen(Qt::white);
  p.setFont(WindowFont(15, true));
  static const char kLetters[] = "?SJCPA";
  // The clamp keeps the index within the six letters, whatever digit the node carries.
  p.drawText(QRectF(6, 3, 18, 26), Qt::AlignCenter, QString(QLatin1Char(kLetters[std::clamp(node.Digit, 0, 5)])));
  // A missing cycle has kind 0, so there is no voice or direction to draw and the picture ends
  // with the cross.
  if (node.Missing) {
    p.setPen(QPen(QColor(200, 0, 0), 3));
    p.drawLine(QPointF(30, 9), QPointF(48, 23));
    p.drawLine(QPointF(48, 9), QPointF(30, 23));
    return pm;
  }
  // Kinds 3 to 6 and 7 to 10 each stand for one to four marks: kind 5 gives 5 - 2 = 3 and kind 9
  // gives 9 - 6 = 3. Other kinds get a single mark. Four marks end at 32 + 3 * 6.5 + 2.6 = 54.1,
  // still inside the body, which ends at 58.
  int marks = 1;
  if (node.Kind >= 3 && node.Kind <= 6) marks = node.Kind - 2;
  if (node.Kind >= 7 && node.Kind <= 10) marks = node.Kind - 6;
  p.setBrush(Qt::white);
  p.setPen(Qt::NoPen);
  for (int i = 0; i < marks; ++i) p.drawEllipse(QPointF(32 + i * 6.5, 16), 2.6, 2.6);
  if (node.Kind == 1 || node.Kind == 12) {  // a direction, or a dictation: an arrow
    p.setPen(QPen(Qt::white, 2));
    p.drawLine(QPointF(44, 22), QPointF(52, 10));
    p.drawLine(QPointF(52, 10), QPointF(47, 11));
  }
  return pm;
}

// The state picture (20 x 32).
QPixmap StatePicture(uint8_t state) {
  QPixmap pm(20, 32);
  pm.fill(Qt::transparent);
  // A code outside 1 to 3 gives an empty picture of the usual size, so the place for the state
  // stays free and the node pictures line up.
  if (state < 1 || state > 3) return pm;
  QPainter p(&pm);
  p.setRenderHint(QPainter::Antialiasing);
  const QRectF disc(2, 8, 16, 16);
  if (state == csCompleted) {
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(46, 160, 67));
    p.drawEllipse(disc);
    p.setPen(QPen(Qt::white, 2.2));
    p.drawPolyline(QPolygonF({QPointF(6, 16), QPointF(9, 19.5), QPointF(14.5, 12.5)}));
  } else if (state == csTraining) {
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(237, 150, 0));
    p.drawEllipse(disc);
    p.setBrush(Qt::white);
    p.drawPolygon(QPolygonF({QPointF(8, 11.5), QPointF(14.5, 16), QPointF(8, 20.5)}));
  } else {
    p.setPen(QPen(QColor(150, 150, 150), 2));
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(disc.adjusted(1, 1, -1, -1));
  }
  return pm;
}

QIcon NodeIcon(const TInfoNode& node) {
  // The state picture takes 0 to 20 and the node picture 22 to 82. The size of 84 x 32 is also the
  // tree's icon size set in the constructor; the two have to change together.
  QPixmap pm(84, 32);
  pm.fill(Qt::transparent);
  QPainter p(&pm);
  p.drawPixmap(0, 0, StatePicture(node.State));
  p.drawPixmap(22, 0, NodePicture(node));
  return QIcon(pm);
}

// The main data module of the login window, or one of our own on the current base.
template <typename F>
auto WithMainModule(F&& f) {
  if (DataModule1 != nullptr) return f(*DataModule1);
  // This module lives only until f returns, so the result of f must not refer to anything inside
  // it.
  std::unique_ptr<TDataModule1> own = TDataModule1::CreateOnBase(CurrentBaseDir.isEmpty() ? GetBaseDir() : CurrentBaseDir);
  return f(*own);
}

}  // namespace

// ---------------------------------------------------------------- rules

std::vector<uint8_t> ComputeCycleStates(const QStringList& cadres, const QString& currentCycle) {
  // Without progress lines all cycles are not started. Otherwise each counts as completed until an
  // open cycle says differently: an open one is in training, and the deeper entries right after it
  // are not started. For steps 0, 1, 2, 1 with entry 1 open, the result is completed, training,
  // not started, completed.
  const int n = static_cast<int>(cadres.size());
  const QStringList lines = SplitListLines(currentCycle);
  if (lines.isEmpty()) return std::vector<uint8_t>(n, csNotStarted);
  std::vector<uint8_t> states(n, csCompleted);
  std::vector<int> open;
  for (int i = 0; i < lines.size(); ++i) {
    bool ok = false;
    int k = ParseCycleLine(lines[i]).Index.toInt(&ok);
    // A line whose index is not a number stands for the entry at its own position; an index
    // outside the list is dropped.
    if (!ok) k = i;
    if (k >= 0 && k < n) open.push_back(k);
  }
  for (int k : open) states[k] = csTraining;
  // This second pass runs after all open cycles are marked, so an open cycle that lies below
  // another open one ends as not started.
  for (int k : open) {
    const int step = StepOfEntry(cadres[k]);
    // The branch ends at the first entry whose step is not greater than that of the open cycle.
    for (int j = k + 1; j < n && StepOfEntry(cadres[j]) > step; ++j) states[j] = csNotStarted;
  }
  return states;
}

// Works out the states and the progress text that make entry p the current cycle. For steps 0, 1,
// 2, 1, 2 and p = 3, entry 3 is in training, entry 4 not started and entry 0 completed, while
// entries 1 and 2 keep no state.
TReactivation ReactivateCycle(const QStringList& cadres, int p) {
  TReactivation out;
  const int n = static_cast<int>(cadres.size());
  // The empty Situation returned here is how ReactivateSelected sees that there is nothing to
  // apply.
  if (p < 0 || p >= n) return out;
  out.Situation.assign(n, csNone);
  out.Situation[p] = csTraining;
  const int step = StepOfEntry(cadres[p]);
  for (int j = p + 1; j < n && StepOfEntry(cadres[j]) > step; ++j) out.Situation[j] = csNotStarted;
  // Going backwards, entries with a smaller step than p count as completed. The walk stops at the
  // first step 0, the root of this branch, so earlier branches keep csNone.
  for (int j = p - 1; j >= 0; --j) {
    const int s = StepOfEntry(cadres[j]);
    if (s < step) out.Situation[j] = csCompleted;
    if (s == 0) break;
  }
  const TCycleStart start = BuildCycleStartState(cadres[p]);
  // The new progress is a single line for p with its starting state, so it replaces all the cycles
  // that were open before.
  out.CurrentCycle =
      JoinListLines({FormatCycleLine({cadres[p].left(1), QString::number(p), start.State, start.Progress})});
  return out;
}

std::vector<TTreeNodePlan> PlanTree(const QStringList& cadres) {
  std::vector<TTreeNodePlan> plan;
  for (int i = 0; i < cadres.size(); ++i) {
    const int digit = ModuleDigitOfEntry(cadres[i]);
    // An entry whose first character is no digit counts as an interval cycle.
    if (digit > 4 || (digit == 0 && cadres[i].isEmpty())) continue;
    // Here the first character is a digit but names no module, so the entry is left out. Empty
    // entries were skipped above, which is why reading the first character is possible.
    if (digit == 0 && cadres[i][0].isDigit()) continue;
    const int s = StepOfEntry(cadres[i]);
    TTreeNodePlan node;
    // Skipped entries make positions in the plan differ from positions in the list, so the node
    // remembers its list index. Parent, in contrast, is a position in the plan.
    node.Entry = i;
    if (!plan.empty()) {
      const int prev = static_cast<int>(plan.size()) - 1;
      // This reference points into the vector, so it may be used only before push_back, which can
      // move the elements.
      const TTreeNodePlan& p = plan[prev];
      // The step is compared with the level the previous node was given, not with that node's own
      // step. For steps 0, 1, 2, 1 the levels are 0, 1, 2 and 1: the last entry climbs from the
      // level 2 node to its parent at level 1 and takes the same parent as that one.
      if (p.Level < s) {
        node.Parent = prev;
      } else if (p.Level == s) {
        node.Parent = p.Parent;
      } else {
        int q = p.Parent;
        while (q >= 0 && s < plan[q].Level) q = plan[q].Parent;
        node.Parent = q < 0 ? -1 : plan[q].Parent;
      }
    }
    // A node is always one level below its parent, so a jump from step 0 to step 3 still gives
    // level 1.
    node.Level = node.Parent < 0 ? 0 : plan[node.Parent].Level + 1;
    plan.push_back(node);
  }
  return plan;
}

QString TInfoNode::Caption() const { return WithColon(M(1280)) + QLatin1Char(' ') + CycleName; }

QString TInfoNode::Activity() const {
  QString text;
  switch (Kind) {
    case 1: text = M(745); break;
    case 2: text = M(746); break;
    case 3: text = M(747); break;
    case 4: text = M(748); break;
    case 5: text = M(749); break;
    case 6: text = M(754); break;
    // Kinds 7 to 10 use the messages 750 to 753, kind 9 for example 752, so these must stay
    // consecutive. Kind 6 has its text outside that row, at 754.
    case 7: case 8: case 9: case 10: text = M(608) + M(750 + (Kind - 7)); break;
    case 11: text = M(512); break;
    case 12: text = M(513); break;
    default: break;
  }
  if (Harmonic) text += QLatin1Char('\n') + M(1288);
  // A tempo below 1 adds no tempo lines.
  if (Tempo >= 1) text += QLatin1Char('\n') + M(1289) + QLatin1Char('\n') + WithColon(M(1290)) + QLatin1Char(' ') + QString::number(Tempo);
  return text;
}

QString TInfoNode::StateText() const {
  switch (State) {
    case csCompleted: return M(1282);
    case csTraining: return M(1283);
    case csNotStarted: return M(1284);
    default: return QString();
  }
}

// For digits 1 to 4 and kinds 1 to 12 the numbers do not overlap: missing cycles use 4 to 7 and
// found ones 8 to 19. Selected pictures use 32 to 35 and 20 to 31 in the same way.
int TInfoNode::NodeImage() const { return Missing ? Digit + 3 : 7 + Kind; }
int TInfoNode::SelectedImage() const { return Missing ? Digit + 31 : NodeImage() + 12; }

TInfoNode DescribeCycle(const QString& entry) {
  TInfoNode node;
  node.Digit = ModuleDigitOfEntry(entry);
  // PlanTree lets entries without a leading digit through as interval cycles; this gives them the
  // matching module digit.
  if (node.Digit == 0) node.Digit = 1;
  node.CycleName = CycleNameFromEntry(entry);
  node.ModuleName = ModuleNameOfEntry(QString::number(node.Digit));
  QSqlDatabase db = OpenCurriculumData().SchemaBase();
  switch (node.Digit) {
    case 1:
      if (auto r = ReadInterCycle(db, node.CycleName)) {
        // Harmonic is kept only for a cycle without Sens, that is, for kind 2.
        node.Kind = r->Sens ? 1 : 2;
        node.Harmonic = !r->Sens && r->Harmonie;
        node.Tempo = r->Tempo;
      }
      break;
    case 2:
      if (auto r = ReadIntonCycle(db, node.CycleName)) {
        // One to four voices give the kinds 3 to 6 here and 7 to 10 for module 3 below;
        // NodePicture turns them back into the number of marks.
        node.Kind = PolyphonyToVoices(r->Activite) + 2;
        node.Tempo = r->Tempo;
      }
      break;
    case 3:
      if (auto r = ReadMeloCycle(db, node.CycleName)) node.Kind = PolyphonyToVoices(r->Polyphonie) + 6;
      break;
    case 4:
      if (auto r = ReadRythmoCycle(db, node.CycleName)) node.Kind = r->Dictee ? 12 : 11;
      break;
    default: break;
  }
  // Kind is still 0 when no row was found under the cycle's name or the digit has no module here,
  // and the node is then drawn as missing.
  node.Missing = node.Kind == 0 ? 1 : 0;
  return node;
}

std::vector<uint8_t>& StoredSituation() {
  static std::vector<uint8_t> situation;
  return situation;
}

// An empty vector means that the states are not worked out yet, and ShowProgress then derives them
// from the stored progress. Otherwise it keeps what is here, including a re-activation not yet
// saved.
std::vector<uint8_t>& WorkingSituation() {
  static std::vector<uint8_t> situation;
  return situation;
}

// ---------------------------------------------------------------- window

namespace {
constexpr int kWidth = 880, kHeight = 620, kTop = 78, kSideWidth = 320;
}

TForm_ShemaOrganize::TForm_ShemaOrganize(QWidget* owner)
    : QDialog(owner, Qt::Dialog | Qt::WindowStaysOnTopHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint) {
  // The password prompt sends its answer to this handle, which arrives in HandleMessage.
  handle_ = RegisterWindow(this);
  setFont(WindowFont(13));
  setFixedSize(kWidth, kHeight);

  TopPanel = new TGradientPanel(this, QColor(250, 251, 255), QColor(208, 219, 242));
  Label3 = new QLabel(TopPanel);
  Label3->setFont(WindowFont(15, true));
  ToolButton1 = new QPushButton(TopPanel);
  ToolButton3 = new QPushButton(TopPanel);
  ToolButton9 = new QPushButton(TopPanel);
  ToolButton8 = new QPushButton(TopPanel);
  ToolButton7 = new QPushButton(TopPanel);
  for (QPushButton* b : {ToolButton1, ToolButton3, ToolButton9, ToolButton8, ToolButton7}) {
    b->setAutoDefault(false);
    b->setCursor(Qt::PointingHandCursor);
  }
  // Saving and undoing have nothing to act on until ReactivateSelected has changed a cycle, which
  // is when both buttons appear.
  ToolButton9->hide();
  ToolButton8->hide();

  TreeView1 = new QTreeWidget(this);
  TreeView1->setHeaderHidden(true);
  TreeView1->setIndentation(63);
  TreeView1->setIconSize(QSize(84, 32));
  TreeView1->setEditTriggers(QAbstractItemView::NoEditTriggers);
  // Qt emits itemEntered only with mouse tracking on; without it the details would not follow the
  // pointer.
  TreeView1->setMouseTracking(true);
  TreeView1->setFont(WindowFont(13));
  // The tree receives the keys itself while it has the focus, so F5 is caught there by the filter.
  TreeView1->installEventFilter(this);

  SidePanel = new TGradientPanel(this, QColor(255, 252, 240), QColor(236, 226, 200));
  Label5 = new QLabel(SidePanel);
  Label1 = new QLabel(SidePanel);
  auto* link = new TLinkLabel(SidePanel);
  link->OnClick = [this] { Label2Click(); };
  Label2 = link;
  Label2->setText(QStringLiteral("Plancraft"));
  Label2->setCursor(Qt::PointingHandCursor);
  Label2->setToolTip(QStringLiteral("Cliquer pour lancer le programme"));
  QFont linkFont = WindowFont(14, true);
  linkFont.setUnderline(true);
  Label2->setFont(linkFont);
  Label2->setStyleSheet(QStringLiteral("color: rgb(0, 60, 200);"));
  Label_modifState = new QLabel(SidePanel);
  Label_modifState->setWordWrap(true);
  Label_modifState->setFont(WindowFont(12, true));
  Label_modifState->setStyleSheet(QStringLiteral("color: rgb(120, 60, 0);"));
  Label_modifState->hide();
  for (QLabel* l : {Label5, Label1}) l->setWordWrap(true);
  Memo1 = new QTextEdit(SidePanel);
  Memo1->setReadOnly(true);
  Memo1->setFont(WindowFont(13));
  Memo1->installEventFilter(this);

  connect(ToolButton1, &QPushButton::clicked, this, [this] { TreeView1->expandAll(); });
  connect(ToolButton3, &QPushButton::clicked, this, [this] { TreeView1->collapseAll(); });
  connect(ToolButton7, &QPushButton::clicked, this, [this] { ToolButton7Click(); });
  connect(ToolButton9, &QPushButton::clicked, this, [this] { ToolButton9Click(); });
  connect(ToolButton8, &QPushButton::clicked, this, [this] { ToolButton8Click(); });
  connect(TreeView1, &QTreeWidget::itemEntered, this, [this](QTreeWidgetItem* item, int) { ShowDetails(item); });

  Relabel();
  if (const QScreen* screen = QGuiApplication::primaryScreen()) {
    const QRect s = screen->geometry();
    move((s.width() - width()) / 2, (s.height() - height()) / 2);
  }
}

TForm_ShemaOrganize::~TForm_ShemaOrganize() {
  UnregisterWindow(handle_);
  // An open prompt has this window's handle as its answer address, so it is not left behind.
  // Deleting a null pointer does nothing.
  delete prompt_.data();
}

void TForm_ShemaOrganize::LayOut() {
  TopPanel->setGeometry(0, 0, kWidth, kTop - 8);
  int x = kWidth - 12;
  for (QPushButton* b : {ToolButton7, ToolButton8, ToolButton9, ToolButton3, ToolButton1}) {
    // Before the window is shown its children are not visible yet, though not hidden either, so
    // isHidden is the right test. Buttons are placed from right to left and a hidden one takes no
    // room, which leaves more width to the title.
    if (b->isHidden()) continue;
    const int w = std::max(86, b->fontMetrics().horizontalAdvance(b->text()) + 28);
    x -= w;
    b->setGeometry(x, 20, w, 30);
    x -= 8;
  }
  Label3->setGeometry(14, 6, std::max(120, x - 20), kTop - 20);
  TreeView1->setGeometry(10, kTop, kWidth - kSideWidth - 30, kHeight - kTop - 10);
  SidePanel->setGeometry(kWidth - kSideWidth - 10, kTop, kSideWidth, kHeight - kTop - 10);
  const int w = kSideWidth - 28;
  int y = 14;
  for (QLabel* l : {Label5, Label1}) {
    // The label heights follow the wrapped text in the current language, and everything below
    // moves with them; 18 is the least height, also for an empty text.
    const int h = l->heightForWidth(w);
    l->setGeometry(14, y, w, std::max(h, 18));
    y += std::max(h, 18) + 4;
  }
  Label2->setGeometry(14, y + 2, w, 24);
  y += 36;
  if (!Label_modifState->isHidden()) {
    const int h = Label_modifState->heightForWidth(w);
    Label_modifState->setGeometry(14, y, w, h);
    y += h + 12;
  }
  Memo1->setGeometry(14, y, w, SidePanel->height() - y - 14);
}

void TForm_ShemaOrganize::Relabel() {
  setWindowTitle(M(1192));
  ToolButton1->setText(M(1180));
  ToolButton3->setText(M(1181));
  ToolButton7->setText(M(557));
  ToolButton7->setToolTip(M(1188));
  ToolButton9->setText(M(1182));
  ToolButton9->setToolTip(M(1189));
  ToolButton8->setText(M(350));
  ToolButton8->setToolTip(M(1190));
  Label5->setText(M(755));
  Label1->setText(M(756));
  Label_modifState->setText(M(1187));
  // The nodes' texts follow the language too.
  for (size_t i = 0; i < items_.size(); ++i)
    if (items_[i] != nullptr) items_[i]->setText(0, nodes_[i].Caption());
  if (pupilView_)
    SetTitle(modified_);
  else if (!title_.isEmpty())
    Label3->setText(M(758) + QLatin1Char(' ') + title_);
  if (hovered_ != nullptr) {
    // ShowDetails returns at once for the item already on show, so hovered_ is cleared first to
    // have the details written again in the new language.
    QTreeWidgetItem* item = hovered_;
    hovered_ = nullptr;
    ShowDetails(item);
  }
  LayOut();
}

void TForm_ShemaOrganize::changeEvent(QEvent* e) {
  QDialog::changeEvent(e);
  if (e->type() == QEvent::LanguageChange) Relabel();
}

void TForm_ShemaOrganize::BuildTree(const QStringList& entries, const QString& title) {
  // Clearing deletes the tree's items, so hovered_ and items_, which point to them, are reset
  // before the new items are made.
  TreeView1->clear();
  entries_ = entries;
  title_ = title;
  hovered_ = nullptr;
  nodes_.assign(entries.size() + 1, TInfoNode());
  // Each entry has a slot; one that PlanTree left out keeps a null item, which later loops have to
  // test for.
  items_.assign(entries.size() + 1, nullptr);
  // Parents in the plan are plan positions, while items_ goes by entry index. If entry 1 is
  // skipped and entry 2 is a child of entry 0, its item is planned[1] but items_[2].
  std::vector<QTreeWidgetItem*> planned;
  for (const TTreeNodePlan& plan : PlanTree(entries)) {
    TInfoNode& node = nodes_[plan.Entry];
    node = DescribeCycle(entries[plan.Entry]);
    auto* item = plan.Parent < 0 ? new QTreeWidgetItem(TreeView1) : new QTreeWidgetItem(planned[plan.Parent]);
    item->setData(0, Qt::UserRole, plan.Entry);
    item->setText(0, node.Caption());
    item->setIcon(0, NodeIcon(node));
    if (node.Missing) item->setForeground(0, QColor(170, 0, 0));
    planned.push_back(item);
    items_[plan.Entry] = item;
  }
  if (!title.isEmpty()) Label3->setText(M(758) + QLatin1Char(' ') + title);
  TreeView1->expandAll();
}

void TForm_ShemaOrganize::ResetProgressWindow() {
  hovered_ = nullptr;
  curriculum_.clear();
  pupil_.clear();
  newCurrentCycle_.clear();
  // The password counts for one showing of a pupil's progress; after a reset the first save asks
  // for it again.
  passwordAccepted_ = false;
  TreeView1->clearSelection();
  // Both vectors are static, so without clearing them the states of the pupil shown before would
  // be taken for the next one.
  StoredSituation().clear();
  WorkingSituation().clear();
}

void TForm_ShemaOrganize::ShowProgress(const QString& curriculum, const QString& pupil) {
  curriculum_ = curriculum;
  pupil_ = pupil;
  TDataModuleShemaDir& module = OpenCurriculumData();
  // SetUp closes the connections while binding the files again, so it must come before the read
  // below.
  module.SetUp();
  const std::optional<TCurriculumRow> row = ReadCurriculumRow(module.SchemaBase(), curriculum);
  if (!row) {
    // Nothing to show: no tree, no title.
    TreeView1->clear();
    entries_.clear();
    nodes_.clear();
    items_.clear();
    return;
  }
  if (WorkingSituation().empty()) {
    const QString progress = WithMainModule([&](TDataModule1& m) { return ReadCurrentCycle(m, pupil); });
    WorkingSituation() = ComputeCycleStates(row->Cadres, progress);
    StoredSituation() = WorkingSituation();
  }
  BuildTree(row->Cadres);
  // BuildTree replaces the nodes, so the states can only be put on them afterwards.
  ApplySituation(WorkingSituation());
  pupilView_ = true;
  SetTitle(modified_);
  Label_modifState->show();
  TreeView1->setStyleSheet(QStringLiteral("QTreeWidget { background: rgb(221, 221, 237); }"));
  LayOut();
}

void TForm_ShemaOrganize::ApplySituation(const std::vector<uint8_t>& situation) {
  for (size_t i = 0; i < items_.size() && i < nodes_.size(); ++i) {
    if (items_[i] == nullptr) continue;
    // items_ has one slot more than the list of entries, and a position without a state gets
    // csNone. Unknown codes above csNotStarted are treated the same way.
    const uint8_t code = i < situation.size() ? situation[i] : static_cast<uint8_t>(csNone);
    nodes_[i].State = code <= csNotStarted ? code : static_cast<uint8_t>(csNone);
    // The state is drawn into the icon, so a changed state needs a new icon.
    items_[i]->setIcon(0, NodeIcon(nodes_[i]));
  }
}

void TForm_ShemaOrganize::SetTitle(bool modified) {
  Label3->setText(M(modified ? 1184 : 1183) + pupil_ + QLatin1Char('\n') + M(1277).trimmed() + QLatin1Char(' ') + curriculum_);
  Label3->setStyleSheet(modified ? QStringLiteral("color: rgb(200, 0, 0);") : QStringLiteral("color: rgb(0, 40, 160);"));
}

void TForm_ShemaOrganize::ShowDetails(QTreeWidgetItem* item) {
  if (item == nullptr || item == hovered_) return;
  const TInfoNode* node = NodeOfItem(item);
  if (node == nullptr) return;
  hovered_ = item;
  Memo1->clear();
  QStringList lines{node->Caption(), WithColon(QStringLiteral("Type")) + QLatin1Char(' ') + M(1281) + QLatin1Char(' ') + node->ModuleName};
  if (node->Missing) {
    lines << M(1285);
    Memo1->setStyleSheet(QStringLiteral("QTextEdit { background: rgb(255, 120, 120); }"));
  } else {
    lines << WithColon(M(384)) + QLatin1Char(' ') + node->Activity();
    Memo1->setStyleSheet(QString());
    if (node->State != csNone) lines << WithColon(M(1286)) + QLatin1Char(' ') + node->StateText();
  }
  Memo1->setPlainText(lines.join(QLatin1Char('\n')));
  // Making the hovered item current also selects it, which is why F5 acts on the cycle whose
  // details are on show.
  TreeView1->setCurrentItem(item);
}

bool TForm_ShemaOrganize::eventFilter(QObject* watched, QEvent* e) {
  // ReactivateSelected wants a selected item, so with the pointer moved over to the memo F5 has no
  // effect.
  if (watched == Memo1 && e->type() == QEvent::Enter) TreeView1->clearSelection();
  if (watched == TreeView1 && e->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(e)->key() == Qt::Key_F5) {
    ReactivateSelected();
    // Returning true keeps the key from going on to the tree or to keyPressEvent.
    return true;
  }
  return QDialog::eventFilter(watched, e);
}

void TForm_ShemaOrganize::keyPressEvent(QKeyEvent* e) {
  if (e->key() == Qt::Key_F5) {
    ReactivateSelected();
    return;
  }
  QDialog::keyPressEvent(e);
}

QTreeWidgetItem* TForm_ShemaOrganize::ItemOfEntry(int entry) const {
  return entry >= 0 && entry < static_cast<int>(items_.size()) ? items_[entry] : nullptr;
}

const TInfoNode* TForm_ShemaOrganize::NodeOfItem(QTreeWidgetItem* item) const {
  if (item == nullptr) return nullptr;
  // BuildTree stored the entry index in the item, which leads back to the node data.
  const int entry = item->data(0, Qt::UserRole).toInt();
  return entry >= 0 && entry < static_cast<int>(nodes_.size()) ? &nodes_[entry] : nullptr;
}

void TForm_ShemaOrganize::ReactivateSelected() {
  // The preview names no pupil: there is nothing to re-activate.
  if (!pupilView_ || pupil_.isEmpty()) return;
  QTreeWidgetItem* item = TreeView1->currentItem();
  const TInfoNode* node = NodeOfItem(item);
  // An item can be current without being selected, for example after the pointer entered the memo.
  // A cycle already in training is refused, as re-activating it would put its progress back to the
  // start.
  if (node == nullptr || !item->isSelected() || node->State == csTraining) return;
  const TReactivation r = ReactivateCycle(entries_, item->data(0, Qt::UserRole).toInt());
  if (r.Situation.empty()) return;
  // Nothing is written yet: the new progress text waits here for ToolButton8Click, and
  // ToolButton9Click throws it away.
  newCurrentCycle_ = r.CurrentCycle;
  WorkingSituation() = r.Situation;
  ApplySituation(WorkingSituation());
  modified_ = true;
  ToolButton8->show();
  ToolButton9->show();
  SetTitle(true);
  // The two buttons just shown need their places and narrow the title.
  LayOut();
}

void TForm_ShemaOrganize::StoreNewCurrentCycle() {
  const bool ok = WithMainModule([&](TDataModule1& m) { return StoreCurrentCycle(m, pupil_, newCurrentCycle_); });
  if (!ok) {
    // The pupil's row is gone: nothing was written and the change stays on show.
    Beep();
    return;
  }
  StoredSituation() = WorkingSituation();
  LeaveModifiedLook();
}

void TForm_ShemaOrganize::LeaveModifiedLook() {
  modified_ = false;
  ToolButton8->hide();
  ToolButton9->hide();
  SetTitle(false);
  LayOut();
}

void TForm_ShemaOrganize::ToolButton8Click() {
  if (!modified_) return;
  // Once the password has been accepted, further saves in this window go straight to the base.
  if (passwordAccepted_) {
    StoreNewCurrentCycle();
    return;
  }
  if (prompt_) {
    // An earlier prompt is removed first, so no more than one is open for this window.
    prompt_->close();
    delete prompt_.data();
  }
  prompt_ = TForm_PassWord::CreateWithCaption(this, M(1179));
  prompt_->setWindowTitle(M(1186));
  prompt_->Label_Enter->setText(M(1185));
  prompt_->Relabel();
  prompt_->setWindowTitle(M(1186));
  prompt_->AnswerWindow = handle_;
  // The prompt does not block: this method returns at once, and the save follows when the accepted
  // message reaches HandleMessage.
  prompt_->show();
}

void TForm_ShemaOrganize::ToolButton9Click() {
  // This resets modified_ first, since ShowProgress uses it for the title. Emptying the working
  // states then makes ShowProgress read the stored progress again, which drops the re-activation.
  LeaveModifiedLook();
  WorkingSituation().clear();
  newCurrentCycle_.clear();
  ShowProgress(curriculum_, pupil_);
}

void TForm_ShemaOrganize::ToolButton7Click() { done(1); }

void TForm_ShemaOrganize::Label2Click() {
  // If the editor cannot be started, a message appears and the window stays open; only a
  // successful start ends it with 12, which the callers pass on.
  if (!StartChildProgram(EditorProcess, QStringLiteral("Plancraft.exe"))) {
    ShowDialogText(M(1203));
    return;
  }
  done(12);
}

MsgResult TForm_ShemaOrganize::HandleMessage(uint32_t msg, WParam wParam, LParam) {
  if (msg == MsgPasswordAccepted) {
    passwordAccepted_ = true;
    StoreNewCurrentCycle();
  } else if (msg == MsgChildClosed && wParam == 15) {
    // Once the pointer is cleared, neither the next save nor the destructor tries to delete this
    // prompt.
    prompt_.clear();
  }
  return 0;
}

int ShowPupilProgress(QWidget* owner, const QString& curriculum, const QString& pupil) {
  TForm_ShemaOrganize window(owner);
  // The states outlast the previous window, so they are reset before this pupil's progress is
  // read.
  window.ResetProgressWindow();
  window.ShowProgress(curriculum, pupil);
  return ExecDialog(window);
}

}  // namespace vocaris
