#include "platform/help_window.h"

#include <QAction>
#include <QCryptographicHash>
#include <QDialog>
#include <QSet>
#include <algorithm>
#include <functional>
#include <utility>
#include <QApplication>
#include <QBuffer>
#include <QImage>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPointer>
#include <QPrintDialog>
#include <QPrinter>
#include <QPushButton>
#include <QRegularExpression>
#include <QScreen>
#include <QSplitter>
#include <QStyle>
#include <QTextBrowser>
#include <QTextDocument>
#include <QToolBar>
#include <QVBoxLayout>

#include "platform/dialogs.h"
#include "platform/help.h"

namespace vocaris {

namespace {

QPointer<THelpWindow> g_window;

// What a refused or missing image shows. Never nothing: on an image that
// does not decode, the document's image handler loads the page's raw name
// itself, relative to the working folder.
QByteArray MissingImage() {
  static const QByteArray bytes = [] {
    QImage mark(QStringLiteral(":/qt-project.org/styles/commonstyle/images/file-16.png"));
    if (mark.isNull()) {
      mark = QImage(16, 16, QImage::Format_ARGB32);
      mark.fill(Qt::transparent);
    }
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    mark.save(&buffer, "PNG");
    return png;
  }();
  return bytes;
}

// A refusal: an empty resource, not a null one (on a null one the document
// would load the file itself), and for an image a picture of our own.
QVariant Refused(int type) {
  return type == QTextDocument::ImageResource ? MissingImage() : QByteArray();
}

// A page's text for the search and its title: no resource of the page is
// read (a document left to itself would load any file a page names).
class TTextOnlyDocument : public QTextDocument {
protected:
  QVariant loadResource(int type, const QUrl&) override { return Refused(type); }
};

// The page's <title>, else its first heading, else its file name.
QString PageTitle(const QString& html, const QString& path) {
  static const QRegularExpression title(QStringLiteral("<title[^>]*>(.*?)</title>"),
                                        QRegularExpression::CaseInsensitiveOption |
                                            QRegularExpression::DotMatchesEverythingOption);
  static const QRegularExpression heading(QStringLiteral("<h[1-3][^>]*>(.*?)</h[1-3]>"),
                                          QRegularExpression::CaseInsensitiveOption |
                                              QRegularExpression::DotMatchesEverythingOption);
  for (const QRegularExpression* re : {&title, &heading}) {
    const QRegularExpressionMatch m = re->match(html);
    if (!m.hasMatch()) continue;
    TTextOnlyDocument doc;
    doc.setHtml(m.captured(1));
    const QString text = doc.toPlainText().simplified();
    if (!text.isEmpty()) return text;
  }
  return QFileInfo(path).completeBaseName();
}

bool IsHelpFolderPage(const QString& folder, const QString& path) {
  const QString canonicalFolder = QFileInfo(folder).canonicalFilePath();
  const QString canonical = QFileInfo(path).canonicalFilePath();
  return !canonicalFolder.isEmpty() && !canonical.isEmpty() &&
         canonical.startsWith(canonicalFolder + QLatin1Char('/'));
}

// The browser of the help window: pages, images and stylesheets come from the
// help folder only.
class THelpBrowser : public QTextBrowser {
public:
  THelpBrowser(std::function<QString()> folder, QWidget* parent) : QTextBrowser(parent), folder_(std::move(folder)) {}

protected:
  QVariant loadResource(int type, const QUrl& name) override {
    if (name.scheme().compare(QLatin1String("data"), Qt::CaseInsensitive) == 0)
      return QTextBrowser::loadResource(type, name);  // decoded by the document, nothing is read
    const QUrl url = name.isRelative() ? source().resolved(name) : name;
    if (!url.isLocalFile()) return Refused(type);
    const QString folder = folder_();
    const QString path = url.toLocalFile();
    if (!IsHelpFolderPage(folder, path)) return Refused(type);
    const QFileInfo info(path);
    QFile file(info.canonicalFilePath());  // the file checked, whatever the link says now
    if (!info.isFile() || !file.open(QIODevice::ReadOnly)) return Refused(type);
    QByteArray bytes = file.readAll();
    if (type == QTextDocument::ImageResource && QImage::fromData(bytes).isNull()) return MissingImage();
    return bytes;
  }

private:
  std::function<QString()> folder_;
};

}  // namespace

QString FoldForSearch(const QString& text) {
  QString folded = text.normalized(QString::NormalizationForm_KD).toCaseFolded();
  folded.removeIf([](QChar c) { return c.category() == QChar::Mark_NonSpacing; });
  return folded;
}

THelpWindow* THelpWindow::Current() { return g_window; }

THelpWindow* THelpWindow::ShowPage(const QString& helpFile, const QString& page) {
  THelpWindow* window = g_window;
  const bool made = window == nullptr;
  if (made) {
    window = new THelpWindow;
    g_window = window;
  }
  window->SetHelpFile(helpFile);
  if (!window->OpenPage(page)) {  // a box said why; an open window keeps its page
    if (made) delete window;
    return nullptr;
  }
  if (made) window->PlaceOnScreen();
  window->FollowModalWindow();
  window->KeepAboveWindowsOnTop();
  if (window->isMinimized()) window->showNormal();
  window->show();
  window->raise();
  window->activateWindow();
  return window;
}

THelpWindow::THelpWindow() : QWidget(nullptr, Qt::Window) {
  setObjectName(QStringLiteral("HelpWindow"));
  setAttribute(Qt::WA_DeleteOnClose);
  // The program ends with its own windows: help left open does not keep it.
  setAttribute(Qt::WA_QuitOnClose, false);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(4, 4, 4, 4);
  layout->setSpacing(4);

  toolBar_ = new QToolBar(this);
  toolBar_->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
  BackAction = toolBar_->addAction(style()->standardIcon(QStyle::SP_ArrowBack), QString());
  ForwardAction = toolBar_->addAction(style()->standardIcon(QStyle::SP_ArrowForward), QString());
  ContentsAction = toolBar_->addAction(style()->standardIcon(QStyle::SP_DirHomeIcon), QString());
  PrintAction = toolBar_->addAction(style()->standardIcon(QStyle::SP_FileIcon), QString());
  BackAction->setShortcut(QKeySequence::Back);
  ForwardAction->setShortcut(QKeySequence::Forward);
  PrintAction->setShortcut(QKeySequence::Print);
  auto* spacer = new QWidget(toolBar_);
  spacer->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
  toolBar_->addWidget(spacer);
  SearchEdit = new QLineEdit(toolBar_);
  SearchEdit->setObjectName(QStringLiteral("SearchEdit"));
  SearchEdit->setClearButtonEnabled(true);
  SearchEdit->setMinimumWidth(220);
  toolBar_->addWidget(SearchEdit);
  SearchButton = new QPushButton(toolBar_);
  toolBar_->addWidget(SearchButton);
  layout->addWidget(toolBar_);

  splitter_ = new QSplitter(Qt::Horizontal, this);
  auto* resultsPanel = new QWidget(splitter_);
  auto* resultsLayout = new QVBoxLayout(resultsPanel);
  resultsLayout->setContentsMargins(0, 0, 0, 0);
  ResultsLabel = new QLabel(resultsPanel);
  ResultsLabel->setWordWrap(true);
  Results = new QListWidget(resultsPanel);
  Results->setObjectName(QStringLiteral("Results"));
  resultsLayout->addWidget(ResultsLabel);
  resultsLayout->addWidget(Results);
  resultsPanel->hide();
  Browser = new THelpBrowser([this] { return folder_; }, splitter_);
  Browser->setObjectName(QStringLiteral("Browser"));
  Browser->setOpenLinks(false);
  Browser->setOpenExternalLinks(false);
  // A word too long for a narrow column stays whole ("majeur", not "maje/ur").
  Browser->setWordWrapMode(QTextOption::WordWrap);
  QFont font(QStringLiteral("Liberation Sans"));
  font.setPointSize(11);
  Browser->setFont(font);
  splitter_->addWidget(resultsPanel);
  splitter_->addWidget(Browser);
  splitter_->setStretchFactor(0, 0);
  splitter_->setStretchFactor(1, 1);
  layout->addWidget(splitter_, 1);

  connect(BackAction, &QAction::triggered, Browser, &QTextBrowser::backward);
  connect(ForwardAction, &QAction::triggered, Browser, &QTextBrowser::forward);
  connect(Browser, &QTextBrowser::backwardAvailable, BackAction, &QAction::setEnabled);
  connect(Browser, &QTextBrowser::forwardAvailable, ForwardAction, &QAction::setEnabled);
  connect(Browser, &QTextBrowser::sourceChanged, this, [this] { UpdateTitle(); });
  connect(Browser, &QTextBrowser::anchorClicked, this, [this](const QUrl& link) { FollowLink(link); });
  connect(ContentsAction, &QAction::triggered, this, [this] {
    const QString contents = HelpTopicPage(helpFile_, 0);
    if (contents.isEmpty()) OpenPage(folder_ + QLatin1String("/index.html"));  // says it in a box
    else OpenPage(contents);
  });
  connect(PrintAction, &QAction::triggered, this, [this] { Print(); });
  connect(SearchButton, &QPushButton::clicked, this, [this] { Search(SearchEdit->text()); });
  connect(SearchEdit, &QLineEdit::returnPressed, this, [this] { Search(SearchEdit->text()); });
  connect(Results, &QListWidget::itemActivated, this,
          [this](QListWidgetItem* item) { OpenPage(item->data(Qt::UserRole).toString()); });
  connect(Results, &QListWidget::itemClicked, this,
          [this](QListWidgetItem* item) { OpenPage(item->data(Qt::UserRole).toString()); });
  BackAction->setEnabled(false);
  ForwardAction->setEnabled(false);
}

THelpWindow::~THelpWindow() {
  if (g_window == this) g_window = nullptr;
}

bool THelpWindow::English() const {
  return QFileInfo(helpFile_).completeBaseName().endsWith(QLatin1String("_eng"), Qt::CaseInsensitive);
}

void THelpWindow::SetHelpFile(const QString& helpFile) {
  const QString folder = HelpFolder(helpFile);
  if (helpFile == helpFile_ && folder == folder_) return;
  // Back and forward stay in one help (the pages of another are not shown):
  // the history starts again at the next page opened.
  if (folder != folder_) historyOfOtherHelp_ = true;
  helpFile_ = helpFile;
  folder_ = folder;
  index_.clear();
  indexed_ = false;
  Results->clear();
  ResultsLabel->clear();
  Results->parentWidget()->hide();
  Relabel();
}

void THelpWindow::Relabel() {
  BackAction->setText(Text("Précédent", "Back"));
  ForwardAction->setText(Text("Suivant", "Forward"));
  ContentsAction->setText(Text("Sommaire", "Contents"));
  PrintAction->setText(Text("Imprimer", "Print"));
  SearchEdit->setPlaceholderText(Text("Chercher dans l'aide", "Search the help"));
  SearchButton->setText(Text("Rechercher", "Search"));
  UpdateTitle();
}

void THelpWindow::UpdateTitle() {
  const QString name = QFileInfo(helpFile_).completeBaseName().section(QLatin1Char('_'), 0, 0);
  QString title = English() ? name + QLatin1String(" Help") : QLatin1String("Aide de ") + name;
  const QString pageTitle = Browser->documentTitle().simplified();
  if (!pageTitle.isEmpty() && pageTitle != title) title += QLatin1String(" - ") + pageTitle;
  setWindowTitle(title);
}

QString THelpWindow::Page() const {
  const QUrl source = Browser->source();
  return source.isLocalFile() ? source.toLocalFile() : QString();
}

bool THelpWindow::OpenPage(const QString& page) {
  QFile file(page);
  if (page.isEmpty() || !QFileInfo(page).isFile() || !file.open(QIODevice::ReadOnly)) {
    SayPageMissing(page);
    return false;
  }
  file.close();
  const QUrl url = QUrl::fromLocalFile(QFileInfo(page).absoluteFilePath());
  if (Browser->source() == url) Browser->reload();
  else Browser->setSource(url);
  if (historyOfOtherHelp_) {
    Browser->clearHistory();
    historyOfOtherHelp_ = false;
  }
  UpdateTitle();
  return true;
}

void THelpWindow::SayPageMissing(const QString& page) {
  MessageDlg(Text("Cette page de l'aide ne peut pas être affichée : « %1 » est introuvable.",
                  "This help page cannot be shown: “%1” cannot be found.")
                 .arg(QDir::toNativeSeparators(page)),
             DialogType::Warning, DialogButton::OK);
}

void THelpWindow::SwitchHelpFile(const QString& helpFile) {
  if (helpFile == helpFile_) return;
  const QString name = QFileInfo(Page()).completeBaseName();
  SetHelpFile(helpFile);
  QString page = folder_ + QLatin1Char('/') + name + QLatin1String(".html");
  if (name.isEmpty() || !QFileInfo(page).isFile()) page = HelpTopicPage(helpFile, 0);
  if (!page.isEmpty()) OpenPage(page);
}

void THelpWindow::FollowLink(const QUrl& link) {
  const QString scheme = link.scheme().toLower();
  if (scheme.isEmpty() || scheme == QLatin1String("file")) {
    const QString path = link.toLocalFile();
    if (path.isEmpty() || path == Page()) {  // an anchor of this page
      if (link.hasFragment()) Browser->scrollToAnchor(link.fragment());
      return;
    }
    // Only pages of the help itself show in the window.
    if (!IsHelpFolderPage(folder_, path)) {
      SayPageMissing(path);
      return;
    }
    if (!OpenPage(path)) return;
    if (link.hasFragment()) Browser->scrollToAnchor(link.fragment());
    return;
  }
  if (const THelpLinkHandler handler = HelpLinkHandler(scheme)) {
    if (!handler(link))
      MessageDlg(Text("Cet exemple ne peut pas être joué.", "This example cannot be played."), DialogType::Warning,
                 DialogButton::OK);
    return;
  }
  if (scheme == QLatin1String("http") || scheme == QLatin1String("https") || scheme == QLatin1String("mailto")) {
    if (!OpenExternalAddress(link.toString()))
      MessageDlg(Text("Cette adresse ne peut pas être ouverte : %1", "This address cannot be opened: %1")
                     .arg(link.toString()),
                 DialogType::Warning, DialogButton::OK);
    return;
  }
  MessageDlg(Text("Ce lien de l'aide ne peut pas être suivi : %1", "This help link cannot be followed: %1")
                 .arg(link.toString()),
             DialogType::Warning, DialogButton::OK);
}

const QList<THelpWindow::TIndexedPage>& THelpWindow::Index() {
  if (indexed_) return index_;
  indexed_ = true;
  QFileInfoList pages =
      QDir(folder_).entryInfoList({QStringLiteral("*.html"), QStringLiteral("*.htm")}, QDir::Files, QDir::Name);
  // One page serves several topics under several names: it is found once,
  // under its first name (the contents page comes first).
  QSet<QByteArray> seen;
  std::stable_partition(pages.begin(), pages.end(),
                        [](const QFileInfo& info) { return info.completeBaseName() == QLatin1String("index"); });
  for (const QFileInfo& info : pages) {
    if (!IsHelpFolderPage(folder_, info.absoluteFilePath())) continue;  // a link out of the help
    QFile file(info.absoluteFilePath());
    if (!file.open(QIODevice::ReadOnly)) continue;
    const QByteArray bytes = file.readAll();
    const QByteArray digest = QCryptographicHash::hash(bytes, QCryptographicHash::Sha1);
    if (seen.contains(digest)) continue;
    seen.insert(digest);
    const QString html = QString::fromUtf8(bytes);
    const QString title = PageTitle(html, info.absoluteFilePath());
    TTextOnlyDocument doc;
    doc.setHtml(html);
    index_.append({info.absoluteFilePath(), title, FoldForSearch(doc.toPlainText())});
  }
  return index_;
}

QStringList THelpWindow::Search(const QString& words) {
  const QStringList wanted = FoldForSearch(words).split(QRegularExpression(QStringLiteral("\\W+")), Qt::SkipEmptyParts);
  Results->clear();
  QStringList found;
  if (wanted.isEmpty()) {
    Results->parentWidget()->hide();
    return found;
  }
  // Two found pages of one title would read as one: the first stands for both.
  QSet<QString> titles;
  for (const TIndexedPage& page : Index()) {
    bool all = true;
    for (const QString& word : wanted) all = all && page.text.contains(word);
    if (!all || titles.contains(page.title)) continue;
    titles.insert(page.title);
    found.append(page.path);
    auto* item = new QListWidgetItem(page.title, Results);
    item->setData(Qt::UserRole, page.path);
  }
  ResultsLabel->setText(found.isEmpty()
                            ? Text("Aucune page ne contient « %1 ».", "No page contains “%1”.").arg(words.simplified())
                            : Text("%1 page(s) :", "%1 page(s):").arg(found.size()));
  Results->parentWidget()->show();
  if (splitter_->sizes().value(0) < 150) splitter_->setSizes({220, qMax(300, width() - 220)});
  return found;
}

void THelpWindow::Print() {
  QPrinter printer(QPrinter::HighResolution);
  QPrintDialog dialog(&printer, this);
  dialog.setWindowTitle(Text("Imprimer la page", "Print the page"));
  if (ExecDialog(dialog) != QDialog::Accepted) return;
  Browser->print(&printer);
}

void THelpWindow::KeepAboveWindowsOnTop() {
  // Under a window manager an ordinary window opens below every
  // always-on-top one: help asked from such a window stays on top too.
  if (windowFlags().testFlag(Qt::WindowStaysOnTopHint)) return;
  for (QWidget* w : QApplication::topLevelWidgets())
    if (w != this && w->isVisible() && w->windowFlags().testFlag(Qt::WindowStaysOnTopHint) &&
        w->windowType() != Qt::ToolTip && w->windowType() != Qt::Popup) {
      const bool shown = isVisible();
      setWindowFlag(Qt::WindowStaysOnTopHint, true);
      if (shown) show();
      return;
    }
}

void THelpWindow::FollowModalWindow() {
  // A modal window blocks every window but its own: help asked from a modal
  // dialog becomes one of the dialog's windows while it is up, and the
  // program's again when it ends.
  QWidget* modal = QApplication::activeModalWidget();
  if (modal == this) return;
  QWidget* owner = modal != nullptr ? modal : nullptr;
  if (parentWidget() == owner) return;
  const QRect place = geometry();
  setParent(owner, windowFlags() | Qt::Window);
  setGeometry(place);
  if (owner != nullptr) owner->installEventFilter(this);
}

bool THelpWindow::eventFilter(QObject* watched, QEvent* event) {
  // The modal window ends (a dialog finishing, any window hiding or closing):
  // the help goes back to the program before its owner can take it along.
  if (watched == parentWidget() && (event->type() == QEvent::Hide || event->type() == QEvent::Close)) {
    watched->removeEventFilter(this);
    const bool shown = isVisible();
    const QRect at = geometry();
    setParent(nullptr, windowFlags() | Qt::Window);
    setGeometry(at);
    if (shown) show();
  }
  return QWidget::eventFilter(watched, event);
}

void THelpWindow::PlaceOnScreen() {
  // On the left of the screen: the example player opens at its right edge.
  const QScreen* screen = QApplication::primaryScreen();
  const QRect area = screen != nullptr ? screen->availableGeometry() : QRect(0, 0, 1024, 768);
  const int w = qMin(780, area.width() - 20);
  const int h = qMin(680, area.height() - 60);
  resize(w, h);
  move(area.left() + 10, area.top() + qMax(10, (area.height() - h) / 3));
}

}  // namespace vocaris
