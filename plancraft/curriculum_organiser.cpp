/*
 * Shows a curriculum as a tree in which a cycle's depth is its step, and turns the tree back into
 * text. BuildTree reads the entries in order and hangs each node according to its step, and
 * DescribeCycle looks the cycle up in the base to fill the node's data, text and icon. Hovering a
 * node makes it current, and dragging, Delete and the right button then act on that current node.
 * Drops only rearrange the tree and set Modified. TreeToCadres must be called to get the new order
 * and steps as text.
 */
#include "plancraft/curriculum_organiser.h"

#include <QDropEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QPainter>
#include <QVBoxLayout>

#include "plancraft/editor_help.h"
#include "curriculum/cycle_packing.h"
#include "curriculum/cycle_storage.h"
#include "plancraft/editor_data_module.h"
#include "plancraft/save_dialogs.h"
#include "platform/dialogs.h"

namespace vocaris::plancraft {

namespace {

// A node's picture: a disc of the module's colour, crossed out in red when
// the cycle is missing from the base.
QIcon OrganiserNodeIcon(int moduleIndex, bool missing) {
  // The disc is grey instead of the module's colour when the cycle is missing, so the red cross
  // stays readable on it.
  QPixmap pixmap(16, 16);
  pixmap.fill(Qt::transparent);
  QPainter p(&pixmap);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(QPen(Qt::black, 1));
  p.setBrush(missing ? QColor(200, 200, 200) : CycleColour(moduleIndex));
  p.drawEllipse(QRectF(1.5, 1.5, 13, 13));
  if (missing) {
    p.setPen(QPen(Qt::red, 2));
    p.drawLine(4, 4, 12, 12);
    p.drawLine(12, 4, 4, 12);
  }
  return QIcon(pixmap);
}

// Counts the parents above the item: 0 for a root, 1 for its child. This number is the step
// written by TreeToCadres, so the item must already be in the tree when it is called.
int OrganiserDepth(const QTreeWidgetItem* item) {
  int depth = 0;
  for (const QTreeWidgetItem* p = item->parent(); p; p = p->parent()) ++depth;
  return depth;
}

// Adds the item before its children, so the list follows the rows of the fully expanded tree from
// top to bottom.
void OrganiserWalk(QTreeWidgetItem* item, QList<QTreeWidgetItem*>& out) {
  out << item;
  for (int i = 0; i < item->childCount(); ++i) OrganiserWalk(item->child(i), out);
}

// All nodes in tree order. TreeToCadres writes its lines in this order, and DeleteSelectedNode
// takes its row number from it, so both rely on the parent coming before its children.
QList<QTreeWidgetItem*> OrganiserNodes(QTreeWidget* tree) {
  QList<QTreeWidgetItem*> out;
  for (int i = 0; i < tree->topLevelItemCount(); ++i) OrganiserWalk(tree->topLevelItem(i), out);
  return out;
}

}  // namespace

// ---------------------------------------------------------------- the tree

TOrganizeTree::TOrganizeTree(QWidget* parent) : QTreeWidget(parent) {
  setHeaderHidden(true);
  setDragEnabled(true);
  setAcceptDrops(true);
  setDropIndicatorShown(true);
  setDragDropMode(QAbstractItemView::InternalMove);
  setIndentation(63);
  // Without mouse tracking, itemEntered would be emitted only while a button is held, and hovering
  // would no longer select a node.
  setMouseTracking(true);
  setEditTriggers(QAbstractItemView::NoEditTriggers);
}

bool TOrganizeTree::MoveItem(QTreeWidgetItem* item, QTreeWidgetItem* target) {
  if (!item) return false;
  // Climbs from the target to its root. Meeting the item on the way means the drop is on itself or
  // inside its own sub-tree, and moving it there would cut the branch off from the tree.
  for (QTreeWidgetItem* t = target; t; t = t->parent())
    if (t == item) return false;
  // The item is detached before it is added again, because an item can have only one place in the
  // tree. Its children travel with it.
  QTreeWidgetItem* parent = item->parent();
  if (parent)
    parent->removeChild(item);
  else
    takeTopLevelItem(indexOfTopLevelItem(item));
  if (target) {
    target->addChild(item);
    target->setExpanded(true);
  } else {
    addTopLevelItem(item);
  }
  item->setExpanded(true);
  // Taking items out of the view loses their expanded state, so the whole tree is opened again and
  // the moved branch stays visible.
  expandAll();
  return true;
}

// The dragged node is the current item, and itemAt gives null on empty space, which MoveItem takes
// as a move to the roots. Dropped runs after the move, so its receiver sees the new tree.
void TOrganizeTree::DropAt(const QPoint& pos) {
  MoveItem(currentItem(), itemAt(pos));
  if (Dropped) Dropped();
}

void TOrganizeTree::dropEvent(QDropEvent* event) {
  // The tree is rearranged here; the view must not move the rows itself.
  event->setDropAction(Qt::IgnoreAction);
  event->accept();
  DropAt(event->position().toPoint());
}

// ---------------------------------------------------------------- the window

TForm_ShemaOrganize::TForm_ShemaOrganize(TDataModuleShemaDir& data, QWidget* parent) : QDialog(parent), data_(data) {
  AddEditorHelpKey(this, 51);
  setWindowTitle(QStringLiteral("Organisation hiérarchique du Schéma directeur"));
  TreeView1 = new TOrganizeTree(this);
  TreeView1->setMinimumSize(380, 360);
  // Keys arrive at the tree and mouse events at its viewport, so the filter has to sit on both.
  // The same holds for Memo1 below.
  TreeView1->installEventFilter(this);
  TreeView1->viewport()->installEventFilter(this);
  Button_Expand = new QPushButton(QStringLiteral("Déployer"), this);
  Button_Expand->setToolTip(QStringLiteral("déployer l'arborescence"));
  Button_Collapse = new QPushButton(QStringLiteral("Replier"), this);
  Button_Collapse->setToolTip(QStringLiteral("refermer l'arborescence"));
  Button_Apply = new QPushButton(QStringLiteral("Appliquer"), this);
  Button_Apply->setToolTip(QStringLiteral("Appliquer les modifications et fermer la fenêtre"));
  Button_Close = new QPushButton(QStringLiteral("Fermer"), this);
  Button_Close->setToolTip(QStringLiteral("fermer la fenêtre sans appliquer les modifications"));
  Memo1 = new QPlainTextEdit(this);
  Memo1->setReadOnly(true);
  Memo1->setMouseTracking(true);
  Memo1->installEventFilter(this);
  Memo1->viewport()->installEventFilter(this);
  StatusBar1 = new QLabel(this);
  StatusBar1->setFrameShape(QFrame::StyledPanel);

  auto* tools = new QHBoxLayout;
  for (QPushButton* b : {Button_Expand, Button_Collapse, Button_Apply, Button_Close}) {
    // Buttons in a QDialog are auto-default unless told otherwise, and Enter would then press one
    // of them, possibly closing the window.
    b->setAutoDefault(false);
    tools->addWidget(b);
  }
  tools->addStretch(1);
  auto* side = new QVBoxLayout;
  side->addWidget(Memo1, 1);
  const char* const kInstructions[] = {
      "Pour modifier l'arborescence, faire glisser les cycles avec la souris et les déposer sur le cycle dont ils "
      "dépendent.",
      "Pour placer un cycle à la racine de l'arborescence, faire glisser son icône en dessous de l'arbre.",
      "Pour modifier l'ordre des cycles au niveau de la racine, procéder par déplacement des icônes vers le bas, ou "
      "retourner à la vue liste afin de déplacer les rangs de la grille.",
      "Pour visualiser le cadre directif d'un cycle : cliquer dessus avec le bouton droit",
      "Pour retirer un cycle du schéma directeur : placer la souris sur le cycle et appuyer sur la touche Suppr."};
  for (const char* text : kInstructions) {
    auto* label = new QLabel(QString::fromUtf8(text), this);
    label->setWordWrap(true);
    side->addWidget(label);
  }
  auto* body = new QHBoxLayout;
  body->addWidget(TreeView1, 3);
  body->addLayout(side, 2);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(tools);
  layout->addLayout(body, 1);
  layout->addWidget(StatusBar1);
  resize(760, 520);

  connect(Button_Expand, &QPushButton::clicked, TreeView1, &QTreeWidget::expandAll);
  connect(Button_Collapse, &QPushButton::clicked, TreeView1, &QTreeWidget::collapseAll);
  // The result code tells the caller how the window was left: 4 after Appliquer, 1 after Fermer.
  // The tree itself is not written anywhere here.
  connect(Button_Apply, &QPushButton::clicked, this, [this] { done(4); });
  connect(Button_Close, &QPushButton::clicked, this, [this] { done(1); });
  // The node under the mouse becomes the current one. The right button, Delete and drops all read
  // currentItem, so they act on the node last hovered.
  connect(TreeView1, &QTreeWidget::itemEntered, this, [this](QTreeWidgetItem* item) {
    TreeView1->setCurrentItem(item);
    ShowNodeInfo(item);
  });
  TreeView1->Dropped = [this] {
    Modified = true;
    Button_Apply->setEnabled(true);
  };
}

void TForm_ShemaOrganize::SetExternalFile(const QString& path) { ExternalFile = path; }

// Reads the cycle from the table of its module and stores what the other methods need in the
// item's roles. A cycle that can't be read keeps its name and module but gets an empty activity
// and the missing mark. The item keeps its place in the tree either way.
void TForm_ShemaOrganize::DescribeCycle(QTreeWidgetItem* item, int digit, const QString& name) {
  QSqlDatabase db = data_.SchemaDataBase();
  QString activity;
  // Stays 0 for melody and rhythm cycles, so no tempo line is added for them.
  int tempo = 0;
  bool found = true;
  switch (digit) {
    case 1:
      if (const auto r = ReadInterCycle(db, name)) {
        activity = r->Sens ? QStringLiteral("Reconnaissance du sens mélodique")
                           : QStringLiteral("Reconnaissance des intervalles") +
                                 (r->Harmonie ? QStringLiteral("\nMode Harmonique") : QString());
        tempo = r->Tempo;
      } else {
        found = false;
      }
      break;
    case 2:
      if (const auto r = ReadIntonCycle(db, name)) {
        // Only the upper four bits of the byte count here: 0x40 gives 4, instrumental reading. A
        // value with several of these bits set, such as 0x60, gives 6 and falls to the default
        // text.
        switch (r->Activite >> 4) {
          case 4: activity = QStringLiteral("Lecture instrumentale"); break;
          case 2: activity = QStringLiteral("Dictée de notes"); break;
          case 1: activity = QStringLiteral("Lecture chantée"); break;
          default: activity = QStringLiteral("Lecture de notes"); break;
        }
        tempo = r->Tempo;
      } else {
        found = false;
      }
      break;
    case 3:
      if (const auto r = ReadMeloCycle(db, name)) {
        static const char* const kVoices[] = {"une voix", "deux voix", "trois voix", "quatre voix"};
        // The number of voices starts at 1 and the table at 0, hence the minus one.
        // PolyphonyToVoices must give 1 to 4 for the index to stay inside the table.
        activity = QStringLiteral("dictée\nmélodique à ") + QString::fromUtf8(kVoices[PolyphonyToVoices(r->Polyphonie) - 1]);
      } else {
        found = false;
      }
      break;
    case 4:
      if (const auto r = ReadRythmoCycle(db, name))
        activity = r->Dictee ? QStringLiteral("Dictée de rythme") : QStringLiteral("Lecture rythmique");
      else
        found = false;
      break;
    default: found = false; break;
  }
  if (found && tempo >= 1) activity += QStringLiteral("\nTempo de validation = ") + QString::number(tempo);
  item->setText(0, name);
  // TreeToCadres takes the name back from this text, after the first equals sign, so the prefix
  // must keep exactly one.
  item->setData(0, CycleTextRole, QStringLiteral("Nom du cycle = ") + name);
  item->setData(0, ModuleRole, ModuleNameOfDigit(digit));
  item->setData(0, ActivityRole, found ? activity : QString());
  item->setData(0, MissingRole, !found);
  item->setIcon(0, OrganiserNodeIcon(digit - 1, !found));
}

// Rebuilds the tree from the entries, placing each node relative to the one before it. With steps
// 0, 1, 2, 1, the second node goes under the first, the third under the second, and the fourth
// back under the first. A later entry is never attached to an earlier branch that has been left.
void TForm_ShemaOrganize::BuildTree(const QStringList& cadres) {
  Button_Apply->setVisible(!ExternalPreview);
  if (ExternalPreview)
    Memo1->setPlainText(QStringLiteral("Aperçu d'un Schéma Directeur externe\n\nNom du schéma : ") + ExternalName);
  // Deletes every item, so no item pointer taken before this call may be used after it.
  TreeView1->clear();
  QTreeWidgetItem* previous = nullptr;
  for (const QString& entry : cadres) {
    int digit = entry.isEmpty() ? 0 : ModuleDigitOfEntry(entry);
    // An entry that doesn't start with a digit is taken as an interval cycle, module digit 1.
    if (!entry.isEmpty() && !entry[0].isDigit()) digit = 1;
    // A skipped entry leaves `previous` alone, so the next one is placed relative to the last node
    // really added.
    if (digit < 1 || digit > 4) continue;
    const int step = StepOfEntry(entry);
    auto* item = new QTreeWidgetItem;
    if (!previous) {
      TreeView1->addTopLevelItem(item);
    } else {
      const int depth = OrganiserDepth(previous);
      // A deeper step goes down one level only, whatever the gap: steps 0 then 2 give a node at
      // depth 1, and TreeToCadres would write it back as 1.
      if (depth < step) {
        previous->addChild(item);
      } else if (depth == step) {
        if (previous->parent())
          previous->parent()->addChild(item);
        else
          TreeView1->addTopLevelItem(item);
      } else {
        // Climbs to the ancestor at the wanted depth and adds the node beside it. From depth 2 to
        // step 1, the direct parent is already at depth 1, so the node joins that parent's own
        // parent. At step 0 the ancestor is a root without parent, and the node becomes a new
        // root.
        QTreeWidgetItem* ancestor = previous->parent();
        while (ancestor && OrganiserDepth(ancestor) > step) ancestor = ancestor->parent();
        if (ancestor && ancestor->parent())
          ancestor->parent()->addChild(item);
        else
          TreeView1->addTopLevelItem(item);
      }
    }
    DescribeCycle(item, digit, CycleNameFromEntry(entry));
    previous = item;
  }
  // A freshly built tree equals its source, so there is nothing to apply until the next drop.
  Modified = false;
  Button_Apply->setEnabled(false);
  TreeView1->expandAll();
}

// Each line is the module digit, the depth, a percent sign and the name: a melody cycle called
// Tierces, one level down, gives 31%Tierces. An empty tree also turns the Apply button off.
QString TForm_ShemaOrganize::TreeToCadres() {
  QStringList lines;
  for (QTreeWidgetItem* item : OrganiserNodes(TreeView1)) {
    const QString text = item->data(0, CycleTextRole).toString();
    // The first equals sign is the one of the prefix set by DescribeCycle, so a name that holds
    // one itself comes back whole. Trimming removes the space after the sign.
    const int equals = text.indexOf(QLatin1Char('='));
    lines << QString::number(ModuleDigitFromName(item->data(0, ModuleRole).toString())) +
                 QString::number(OrganiserDepth(item)) + QLatin1Char('%') + text.mid(equals + 1).trimmed();
  }
  if (lines.isEmpty()) Button_Apply->setEnabled(false);
  return JoinListLines(lines);
}

void TForm_ShemaOrganize::ShowNodeInfo(QTreeWidgetItem* item) {
  if (!item) return;
  QString text;
  if (ExternalPreview) text = QStringLiteral("Aperçu d'un Schéma Directeur externe\n\nNom du schéma : ") + ExternalName + "\n\n";
  text += item->data(0, CycleTextRole).toString() + QLatin1Char('\n');
  text += QStringLiteral("type : Cadre directif  ") + item->data(0, ModuleRole).toString() + QLatin1Char('\n');
  QPalette p = Memo1->palette();
  if (item->data(0, MissingRole).toBool()) {
    text += QStringLiteral("Ce cadre est manquant dans la base locale");
    p.setColor(QPalette::Base, Qt::red);
  } else {
    text += QStringLiteral("Activité : ") + item->data(0, ActivityRole).toString();
    // The memo keeps its palette between nodes, so the normal colour must be put back after a
    // missing cycle has turned it red.
    p.setColor(QPalette::Base, palette().color(QPalette::Window));
  }
  Memo1->setPalette(p);
  Memo1->setPlainText(text);
}

void TForm_ShemaOrganize::OpenViewerOnSelected() {
  QTreeWidgetItem* item = TreeView1->currentItem();
  if (!item || !PreviewCycle) return;
  const int index = ModuleIndexFromName(item->data(0, ModuleRole).toString());
  // Indexes 0 to 3 are the four modules the viewer is asked to show.
  if (index <= 3) PreviewCycle(index, item->text(0));
}

// Removal goes through the list window, which changes the curriculum, and the tree is then rebuilt
// from that curriculum rather than edited in place. BuildTree deletes `item`, so it must not be
// used afterwards.
void TForm_ShemaOrganize::DeleteSelectedNode() {
  QTreeWidgetItem* item = TreeView1->currentItem();
  if (!item) return;
  Beep();
  // Grid rows start at 1 and follow the tree order: with root A, its child B and then root C, C is
  // row 3.
  const int row = static_cast<int>(OrganiserNodes(TreeView1).indexOf(item)) + 1;
  if (RemoveSelectedCycle) RemoveSelectedCycle(row);
  if (Curriculum) BuildTree(Curriculum->Cadres);
}

void TForm_ShemaOrganize::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Delete) {
    DeleteSelectedNode();
    return;
  }
  QDialog::keyPressEvent(event);
}

bool TForm_ShemaOrganize::eventFilter(QObject* watched, QEvent* event) {
  // Returning true stops the key here. Passed on, it could reach keyPressEvent as well and delete
  // a second node.
  if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Delete) {
    DeleteSelectedNode();
    return true;
  }
  if (watched == TreeView1->viewport() && event->type() == QEvent::MouseButtonRelease &&
      static_cast<QMouseEvent*>(event)->button() == Qt::RightButton) {
    OpenViewerOnSelected();
    return true;
  }
  // Once the mouse is over the memo no node is current, so Delete and the viewer find nothing to
  // act on.
  if ((watched == Memo1 || watched == Memo1->viewport()) && event->type() == QEvent::MouseMove)
    TreeView1->setCurrentItem(nullptr);
  return QDialog::eventFilter(watched, event);
}

// Buttons, Escape and the title bar's close button all end here, so the preview mode never
// outlives one showing. The caller has to set ExternalPreview again before BuildTree for the next
// preview.
void TForm_ShemaOrganize::done(int result) {
  ExternalPreview = false;
  QDialog::done(result);
}

}  // namespace vocaris::plancraft
