// The catalogue browser window: the folder tree, the entry list in four
// view styles, the web page of a web root, and the ways a component is
// placed (double-click, drag, a web link). The data side is in
// unitbrowsercatalogue.cpp.
#include "catalogue/unitbrowser.h"

#include <QActionGroup>
#include <QApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHeaderView>
#include <QImage>
#include <QListView>
#include <QMenu>
#include <QPainter>
#include <QPixmap>
#include <QSignalBlocker>
#include <QSplitter>
#include <QStackedWidget>
#include <QStandardItemModel>
#include <QStyle>
#include <QTemporaryDir>
#include <QTextBrowser>
#include <QTextDocument>
#include <QTreeView>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>
#include <map>
#include <string>
#include <vector>

#include "catalogue/rcataloguedragviews.h"
#include "catalogue/ruridragobject.h"
#include "catalogue/rwebfetch.h"
#include "catalogue/rweblayout.h"
#include "catalogue/rwebmarkup.h"
#include "catalogue/rwebpageview.h"
#include "commands/rcommander.h"
#include "simulation/commands/rloadlayoutcommand.h"
#include "commands/rfirecommand.h"
#include "foundation/rarchive.h"
#include "foundation/rassert.h"
#include "foundation/rdialog.h"
#include "local/rxlt.h"
#include "mainwindow/rappcontext.h"
#include "mainwindow/unitmain.h"
#include "scene/rprogresscontext.h"
#include "service/rcommandmanager.h"
#include "simcontext/rsimcontext.h"
#include "simulation/commands/rlayoutload.h"
#include "simulation/commands/rsavecomponentcommand.h"
#include "simulation/resource/rsimnodeclass.h"
#include "simulation/resource/rsimresource.h"
#include "simulation/resource/rsimworld.h"
#include "startup/rparameterinfo.h"
#include "toolwindows/rformregistry.h"

ZS_REGISTER_FORM("FormBrowser", TFormBrowser)

namespace {

// Roles of the list's items.
constexpr int kSortRole = Qt::UserRole + 1;   // the text the list sorts by
constexpr int kEntryRole = Qt::UserRole + 2;  // the entry (column 0)
constexpr int kIconRole = Qt::UserRole + 3;   // the icon index (column 0)
// The tree's selected image index of a node.
constexpr int kSelectedImageRole = Qt::UserRole;
constexpr int kImageRole = Qt::UserRole + 1;

// A web page larger than this is not shown.
constexpr qint64 kMaxPageBytes = qint64(8) << 20;
// What one page may make the browser fetch besides itself: its pictures
// and style sheets, each and all together at most so large (how many it
// names is bounded by the layout helper, and how long they take by the
// errand's deadline).
constexpr qint64 kMaxResourceBytes = qint64(4) << 20;
constexpr qint64 kMaxResourcesBytes = qint64(16) << 20;

QString Q(const char* text) { return QString::fromUtf8(text); }
QString Q(const rString& text) { return QString::fromUtf8(text.c_str()); }

TFormBrowser::OpenUrlHook& OpenUrlSlot() {
  static TFormBrowser::OpenUrlHook hook;
  return hook;
}

bool OpenThroughDesktop(const QUrl& url) {
  const TFormBrowser::OpenUrlHook& hook = OpenUrlSlot();
  return hook ? hook(url) : QDesktopServices::openUrl(url);
}

// Where components taken from web pages are kept while the program runs
// (readable by the user only).
QTemporaryDir& WebDownloads() {
  static QTemporaryDir folder(QDir::tempPath() + "/zemostudio-web-XXXXXX");
  return folder;
}

// The folder images: a folder, an open folder, a root and a selected root.
QIcon FolderImage(int index) {
  QPixmap pixmap(16, 16);
  pixmap.fill(Qt::transparent);
  QPainter p(&pixmap);
  const bool root = index >= 2, selected = index % 2 == 1;
  const QColor body = root ? QColor(70, 110, 190) : QColor(222, 184, 72);
  p.setPen(body.darker(150));
  p.setBrush(selected ? body.lighter(130) : body);
  p.drawRect(1, 4, 13, 10);
  p.drawRect(1, 2, 6, 2);
  if (selected) p.fillRect(4, 7, 8, 4, Qt::white);
  return QIcon(pixmap);
}

int DefaultPort(const QString& scheme) { return scheme == "https" ? 443 : 80; }

// The list's model: a drag of an entry carries what the window decides.
class rCatalogueListModel : public QStandardItemModel {
public:
  rCatalogueListModel(TFormBrowser* browser, QObject* owner) : QStandardItemModel(owner), browser_(browser) {}
  QMimeData* mimeData(const QModelIndexList&) const override { return browser_->lvCatalogueStartDrag(); }
  QStringList mimeTypes() const override { return {"application/x-zemostudio-catalogue-entry"}; }
  Qt::DropActions supportedDragActions() const override { return Qt::CopyAction; }

private:
  TFormBrowser* browser_;
};

}  // namespace

// The page view (rWebPageView), with the address of the page it shows.
class rCatalogueWebView : public rWebPageView {
public:
  using rWebPageView::rWebPageView;
  QUrl page;  // the address of the page shown
};

TFormBrowser::OpenUrlHook TFormBrowser::SetOpenUrlHook(OpenUrlHook hook) {
  OpenUrlHook old = OpenUrlSlot();
  OpenUrlSlot() = std::move(hook);
  return old;
}

TFormBrowser::TFormBrowser(QWidget* owner) : QWidget(owner, Qt::Window) {
  setObjectName("FormBrowser");
  setWindowTitle(rxlt("Moxel"));
  // Both storables stay registered while the program is loaded.
  rTouchSentry(&rTStoreBase<rCatalogueList>::sentry);
  rTouchSentry(&rTStoreBase<cataloguedata>::sentry);
  main_ = FindMainWindow(owner);
  for (int i = 0; i < 4; ++i) folderImages_.push_back(FolderImage(i));
  BuildControls();
  // The window places components through the main window's commands; without
  // one it is an internal fault (with the controls built, so that it can
  // still be destroyed where the check returns).
  if (!rASSERT(main_)) return;

  // Creation: the product's colour, the catalogue, the application context.
  if (main_->GetParameters()) {
    QPalette p = palette();
    p.setColor(QPalette::Window, main_->GetParameters()->GetColor(1));
    setPalette(p);
    setAutoFillBackground(true);
  }
  WriteFirstStartDefaults(main_->GetParameters() ? main_->GetParameters()->GetWebCat() : rString());
  InitCatalogue();
  appContext_ = new rAppContext(this);
  appContext_->setObjectName("rAppContext1");
  appContext_->SetRegName("Moxel");
  appContext_->AddSelGroup("DefaultOrder");
  main_->RegisterAppContext(appContext_);
  Connect(rootListEvent_.GetChangeEvent(), this, &TFormBrowser::OnRootListChanged, &envLinks_);
}

TFormBrowser::~TFormBrowser() {
  envLinks_.DisconnectAll();
  // The nodes free their records; the list shows none of them any more.
  ForgetShownEntries();
  roots_.Clear();
  const QSignalBlocker quiet(tree_);
  tree_->clear();
}

void TFormBrowser::OnRootListChanged(const char*, const rTStoreList<rStoreString>*) {}

void TFormBrowser::ForgetShownEntries() {
  model_->removeRows(0, model_->rowCount());
  shown_ = nullptr;
}

void TFormBrowser::BuildControls() {
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  auto* splitter = new QSplitter(Qt::Vertical, this);
  splitter->setObjectName("Splitter1");
  layout->addWidget(splitter);

  const QColor silver(192, 192, 192);
  tree_ = new QTreeWidget(splitter);
  tree_->setObjectName("tvCatalogue");
  tree_->setHeaderHidden(true);
  tree_->setRootIsDecorated(false);
  tree_->setIndentation(19);
  tree_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  tree_->setMinimumHeight(60);
  QPalette tp = tree_->palette();
  tp.setColor(QPalette::Base, silver);
  tree_->setPalette(tp);
  connect(tree_, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem* now, QTreeWidgetItem* before) {
    if (before && RecordOf(before)) before->setIcon(0, folderImages_.at(std::size_t(before->data(0, kImageRole).toInt())));
    if (now && RecordOf(now)) now->setIcon(0, folderImages_.at(std::size_t(now->data(0, kSelectedImageRole).toInt())));
    tvCatalogueChange(now);
  });
  connect(tree_, &QTreeWidget::itemExpanded, this, [this](QTreeWidgetItem* node) { tvCatalogueExpanded(node); });

  lower_ = new QStackedWidget(splitter);
  model_ = new rCatalogueListModel(this, this);
  model_->setHorizontalHeaderLabels({Q(rxlt("Name")), Q(rxlt("Description")), Q(rxlt("File Name"))});
  model_->setSortRole(kSortRole);

  auto* list = new rCatalogueDragView<QListView>(lower_);
  list_ = list;
  list_->setObjectName("lvCatalogue");
  list_->setModel(model_);
  list_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  list_->setMovement(QListView::Static);
  list_->setResizeMode(QListView::Adjust);
  list_->setWordWrap(true);
  list_->setMouseTracking(true);
  list_->setToolTip(Q(rxlt("Drag and Drop Modulons into 3D Graphics Window")));
  auto* details = new rCatalogueDragView<QTreeView>(lower_);
  details_ = details;
  details_->setObjectName("lvCatalogueDetails");
  details_->setMouseTracking(true);
  // No drag begins while the command manager is off or inside a command.
  list->mayDrag = details->mayDrag = [this] { return CommandsFree(); };
  details_->setModel(model_);
  details_->setSelectionModel(list_->selectionModel());
  details_->setRootIsDecorated(false);
  details_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  details_->header()->setSectionsClickable(true);
  for (int c = 0; c < 3; ++c) details_->header()->resizeSection(c, 69);
  connect(details_->header(), &QHeaderView::sectionClicked, this, [this](int c) { lvCatalogueColumnClick(c); });
  for (QAbstractItemView* view : {static_cast<QAbstractItemView*>(list_), static_cast<QAbstractItemView*>(details_)}) {
    QPalette lp = view->palette();
    lp.setColor(QPalette::Base, silver);
    view->setPalette(lp);
    view->setDragEnabled(true);
    view->setDragDropMode(QAbstractItemView::DragOnly);
    view->setDefaultDropAction(Qt::CopyAction);
    view->setSelectionMode(QAbstractItemView::SingleSelection);
    connect(view, &QAbstractItemView::doubleClicked, this, [this] { lvCatalogueDblClick(); });
    view->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(view, &QWidget::customContextMenuRequested, this,
            [this, view](const QPoint& at) { lvPopupMenu_->popup(view->viewport()->mapToGlobal(at)); });
  }
  web_ = new rCatalogueWebView(lower_);
  web_->setObjectName("CppWebBrowser1");
  web_->setOpenLinks(false);
  web_->setOpenExternalLinks(false);
  // Pages are laid out by the helper at the narrowest the view becomes.
  web_->setMinimumWidth(rWebLayout::kMinWidth + 2 * web_->frameWidth() +
                        web_->style()->pixelMetric(QStyle::PM_ScrollBarExtent));
  connect(web_, &QTextBrowser::anchorClicked, this, [this](const QUrl& link) {
    CppWebBrowser1BeforeNavigate2(webPage_.isValid() ? webPage_.resolved(link) : link);
  });
  lower_->addWidget(list_);
  lower_->addWidget(details_);
  lower_->addWidget(web_);
  splitter->addWidget(tree_);
  splitter->addWidget(lower_);
  splitter->setSizes({185, 400});

  // The list's menu: the view styles (one marked as the default), then
  // "Refresh Directory"; the tree's: "Refresh Moxelbook".
  lvPopupMenu_ = new QMenu(this);
  lvPopupMenu_->setObjectName("lvPopupMenu");
  const char* styles[] = {"Large Icons", "Small Icons", "List", "Details"};
  const char* names[] = {"LargeIcons1", "SmallIcons1", "List1", "Details1"};
  auto* group = new QActionGroup(this);
  for (int i = 0; i < 4; ++i) {
    QAction* a = lvPopupMenu_->addAction(Q(rxlt(styles[i])));
    a->setObjectName(names[i]);
    a->setCheckable(true);
    group->addAction(a);
    connect(a, &QAction::triggered, this, [this, i] { SetViewStyle(i); });
  }
  lvPopupMenu_->addSeparator();
  QAction* refresh = lvPopupMenu_->addAction(Q(rxlt("Refresh Directory")));
  refresh->setObjectName("Refresh1");
  refresh->setShortcut(Qt::Key_F5);
  refresh->setShortcutContext(Qt::WidgetWithChildrenShortcut);
  connect(refresh, &QAction::triggered, this, [this] { RefreshSelectedFolder(); });
  list_->addAction(refresh);
  details_->addAction(refresh);
  tvPopupMenu_ = new QMenu(this);
  tvPopupMenu_->setObjectName("tvPopupMenu");
  QAction* rebuild = tvPopupMenu_->addAction(Q(rxlt("Refresh Moxelbook")));
  rebuild->setObjectName("RefreshMoxelbook1");
  rebuild->setShortcut(Qt::Key_F5);
  rebuild->setShortcutContext(Qt::WidgetWithChildrenShortcut);
  connect(rebuild, &QAction::triggered, this, [this] { RefreshMoxelbook1Click(); });
  tree_->addAction(rebuild);
  tree_->setContextMenuPolicy(Qt::CustomContextMenu);
  connect(tree_, &QWidget::customContextMenuRequested, this,
          [this](const QPoint& at) { tvPopupMenu_->popup(tree_->viewport()->mapToGlobal(at)); });
  SetViewStyle(0);
}

QTextBrowser* TFormBrowser::GetWebView() const { return web_; }

bool TFormBrowser::IsWebViewShown() const { return lower_->currentWidget() == web_; }

void TFormBrowser::ShowWeb(bool web) {
  lower_->setCurrentWidget(web ? static_cast<QWidget*>(web_)
                               : viewStyle_ == 3 ? static_cast<QWidget*>(details_) : static_cast<QWidget*>(list_));
}

// --- view styles -----------------------------------------------------------

void TFormBrowser::SetViewStyle(int style) {
  if (style < 0 || style > 3) return;
  viewStyle_ = style;
  const QList<QAction*> actions = lvPopupMenu_->actions();
  for (int i = 0; i < 4 && i < actions.size(); ++i) {
    QFont f = actions[i]->font();
    f.setBold(i == style);
    actions[i]->setFont(f);
    actions[i]->setChecked(i == style);
  }
  switch (style) {
    case 0:
      list_->setViewMode(QListView::IconMode);
      list_->setIconSize(QSize(64, 64));
      list_->setGridSize(QSize(96, 96));
      break;
    case 1:
      list_->setViewMode(QListView::ListMode);
      list_->setFlow(QListView::LeftToRight);
      list_->setWrapping(true);
      list_->setIconSize(QSize(24, 24));
      list_->setGridSize(QSize(160, 30));
      break;
    case 2:
      list_->setViewMode(QListView::ListMode);
      list_->setFlow(QListView::TopToBottom);
      list_->setWrapping(true);
      list_->setIconSize(QSize(24, 24));
      list_->setGridSize(QSize());
      break;
    default:
      details_->setIconSize(QSize(24, 24));
      break;
  }
  list_->setMovement(QListView::Static);
  // The view mode and the movement switch dragging off (a static list is
  // not rearranged); the entries are dragged out in every view style.
  list_->setDragDropMode(QAbstractItemView::DragOnly);
  UpdateListIcons();
  if (!IsWebViewShown()) ShowWeb(false);
}

void TFormBrowser::UpdateListIcons() {
  for (int row = 0; row < model_->rowCount(); ++row) {
    QStandardItem* item = model_->item(row, 0);
    const int index = item->data(kIconRole).toInt();
    if (index < 0 || index >= GetIconCount()) {
      item->setData(QVariant(), Qt::DecorationRole);
      continue;
    }
    item->setData(viewStyle_ == 0 ? largeIcons_[std::size_t(index)] : smallIcons_[std::size_t(index)],
                  Qt::DecorationRole);
  }
}

// --- the tree --------------------------------------------------------------

void TFormBrowser::tvCatalogueChange(QTreeWidgetItem* node) {
  std::lock_guard<std::recursive_mutex> guard(lock_);
  ForgetShownEntries();
  cataloguedata* record = RecordOf(node);
  if (!record) return;
  QApplication::setOverrideCursor(Qt::WaitCursor);
  struct Restore {
    bool on = true;
    void Now() {
      if (on) QApplication::restoreOverrideCursor();
      on = false;
    }
    ~Restore() { Now(); }
  } cursor;
  if (IsWebAddress(record->Uri)) {
    // The root's file form, which the record keeps.
    record->Uri.ChangeToFile();
    const QUrl url(Q(record->Uri.GetString()));
    ShowWebPage(url, [&cursor] { cursor.Now(); });
    return;
  }
  ShowWeb(false);
  if (record->ReadStamp == 0.0) ReadFolder(record);
  FillList(record);
}

void TFormBrowser::FillList(cataloguedata* record) {
  shown_ = record;
  for (int i = 0; i < record->Entries.Count(); ++i) {
    componentdata* entry = record->Entries[i];
    const QString file = QFileInfo(Q(entry->Uri.GetLocalPath())).fileName();
    const QString texts[3] = {Q(entry->Name), Q(entry->Description), file};
    QList<QStandardItem*> row;
    for (const QString& text : texts) {
      auto* item = new QStandardItem(text);
      item->setData(text.toLower(), kSortRole);
      item->setToolTip(Q(entry->Description));
      item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsDragEnabled);
      row << item;
    }
    row[0]->setData(QVariant::fromValue(quintptr(entry)), kEntryRole);
    row[0]->setData(entry->ImageIndex, kIconRole);
    model_->appendRow(row);
  }
  UpdateListIcons();
  model_->sort(sortColumn_, Qt::AscendingOrder);
}

void TFormBrowser::tvCatalogueExpanded(QTreeWidgetItem* node) {
  std::lock_guard<std::recursive_mutex> guard(lock_);
  if (!node || node->childCount() == 0) return;
  QApplication::setOverrideCursor(Qt::WaitCursor);
  rProgressContext::Instance progress(rString(rxlt("Scanning subdirectories")), false, false);
  progress.Reset(node->childCount());
  for (int i = 0; i < node->childCount(); ++i) {
    ScanSubfolders(node->child(i), true);
    progress.Advance(1);
  }
  QApplication::restoreOverrideCursor();
}

void TFormBrowser::lvCatalogueColumnClick(int column) {
  if (column < 0 || column > 2) return;
  sortColumn_ = column;
  model_->sort(sortColumn_, Qt::AscendingOrder);
}

void TFormBrowser::RefreshSelectedFolder() {
  std::lock_guard<std::recursive_mutex> guard(lock_);
  QTreeWidgetItem* node = tree_->currentItem();
  if (cataloguedata* record = RecordOf(node)) record->ReadStamp = 0.0;
  tvCatalogueChange(node);
}

void TFormBrowser::RefreshMoxelbook1Click() {
  std::lock_guard<std::recursive_mutex> guard(lock_);
  InitCatalogue();
}

// --- placing components ----------------------------------------------------

TFormBrowser::componentdata* TFormBrowser::EntryAtRow(int row) const {
  if (row < 0 || row >= model_->rowCount()) return nullptr;
  return reinterpret_cast<componentdata*>(model_->item(row, 0)->data(kEntryRole).value<quintptr>());
}

bool TFormBrowser::SelectEntryRow(int row) {
  if (row < 0 || row >= model_->rowCount()) return false;
  list_->setCurrentIndex(model_->index(row, 0));
  return true;
}

bool TFormBrowser::CommandsFree() const {
  rCommander* commander = main_ ? main_->GetCommandManager() : nullptr;
  return commander && commander->GetManager().IsEnabled() && !commander->GetManager().IsInsideCommand();
}

void TFormBrowser::LoadAndPlace(const rUri& address, const rUri& source) {
  if (!CommandsFree()) return;
  rCommander* commander = main_->GetCommandManager();
  FireCommandWithUri(commander->GetManager(), "simLoadLayout", address);
  // A package or a wizard that placed nothing leaves nothing to place.
  if (auto* load = dynamic_cast<rLoadLayoutCommand*>(commander->GetManager().ResolveCommand("simLoadLayout"));
      load && load->PlacedNothing())
    return;
  // A web component is read from a copy that goes when the program ends:
  // it keeps its web address, so that saving it never writes into that
  // copy's folder.
  rSimContext* context = main_->GetSimContext();
  if (!source.GetString().IsEmpty() && context && context->Simulation.GetWorld())
    for (rSimResource* r : rComponentsOf(context->Simulation.GetWorld()))
      if (auto* cls = dynamic_cast<rSimResourceClass*>(r->Class()); cls && rIsSameLocalFile(cls->GetSourceUri(), address))
        cls->SetSourceUri(source);
  commander->Execute(rString("simPlugPlay"));
}

void TFormBrowser::lvCatalogueDblClick() {
  std::lock_guard<std::recursive_mutex> guard(lock_);
  if (!CommandsFree()) return;
  const QModelIndex current = list_->currentIndex();
  componentdata* entry = current.isValid() ? EntryAtRow(current.row()) : nullptr;
  if (!entry) return;
  rUri address(entry->Uri);
  address.SetFragment("");
  LoadAndPlace(address);
}

QMimeData* TFormBrowser::lvCatalogueStartDrag() {
  if (CommandsFree()) {
    std::lock_guard<std::recursive_mutex> guard(lock_);
    const QModelIndex current = list_->currentIndex();
    if (componentdata* entry = current.isValid() ? EntryAtRow(current.row()) : nullptr) {
      rUri address(entry->Uri);
      address.SetFragment("");
      return new rUriDragObject(address.GetString());
    }
  }
  return new QMimeData;
}

// --- the web page ----------------------------------------------------------

std::vector<QUrl> TFormBrowser::WebRootOrigins() const {
  std::vector<QUrl> out;
  for (int i = 0; i < roots_.Count(); ++i)
    if (IsWebAddress(roots_[i]->Uri)) out.emplace_back(Q(roots_[i]->Uri.GetString()));
  return out;
}

bool TFormBrowser::IsOfOrigin(const std::vector<QUrl>& origins, const QUrl& url) {
  const QString scheme = url.scheme().toLower();
  if (scheme != "http" && scheme != "https") return false;
  for (const QUrl& root : origins) {
    const QString rootScheme = root.scheme().toLower();
    if (rootScheme == scheme && root.host().toLower() == url.host().toLower() &&
        root.port(DefaultPort(rootScheme)) == url.port(DefaultPort(scheme)))
      return true;
  }
  return false;
}

bool TFormBrowser::IsFromWebRoot(const QUrl& url) const { return IsOfOrigin(WebRootOrigins(), url); }

bool TFormBrowser::ShowWebPage(const QUrl& url, const std::function<void()>& fetched) {
  // The page and everything it names are one errand: bounded in time, with
  // a progress window the user can cancel it from.
  rWebFetch fetch(this, Q(rxlt("Moxel")));
  const rWebPage page = fetch.Get(url, kMaxPageBytes);
  if (!page.ok) {
    fetch.Finish();
    if (fetched) fetched();
    if (!fetch.Cancelled())
      dIzuzDialog::GetGlobal()->Message(rxlt("Web components unavailable: %1", page.error.toUtf8().constData()),
                                        rxlt("Network error"), dIzuzDialog::Error, dIzuzDialog::ButtonsOK);
    return false;
  }
  // The page's names are resolved against the address it came from, which
  // a redirection may have moved (a folder asked for without its "/").
  const QUrl base = page.url.isValid() ? page.url : url;
  QString text = QString::fromUtf8(page.body);
  const bool rich = Qt::mightBeRichText(text);
  // A page that would hold the program up while it is built or laid out is
  // not shown.
  const auto refuse = [&](const QString& why) {
    fetch.Finish();
    if (fetched) fetched();
    dIzuzDialog::GetGlobal()->Message(
        rxlt("Web components unavailable: %1",
             rxlt("the page %1 is not shown: %2", url.toString().toUtf8().constData(), why.toUtf8().constData())),
        rxlt("Moxel"), dIzuzDialog::Warning, dIzuzDialog::ButtonsOK);
    return false;
  };
  if (!rich) {
    const QString why = rWebMarkup::CheckText(text, web_->document()->defaultFont());
    if (!why.isEmpty()) return refuse(why);
  }
  rWebMarkup markup;
  if (rich) {
    // The markup is read first.
    markup = rWebMarkup::Check(text);
    if (!markup.ok) return refuse(markup.why);
    text = markup.html;
  }
  // Only the catalogue's own web sites are asked for what a page names, and
  // only so much; a redirection must stay on them too. A resource that
  // fails is left out of the page. Each address is asked for once, however
  // the page spells it.
  const std::vector<QUrl> origins = WebRootOrigins();
  const auto fromRoot = [origins](const QUrl& to) { return IsOfOrigin(origins, to); };
  const rWebLayout::Keyer keyer = [base, origins](int type, const QUrl& name, QString* why) -> QString {
    if (type != QTextDocument::ImageResource && type != QTextDocument::StyleSheetResource) return QString();
    const QUrl address = base.resolved(name).adjusted(QUrl::RemoveFragment | QUrl::NormalizePathSegments);
    if (!IsOfOrigin(origins, address)) {
      if (why) *why = Q(rxlt("not from a web root of the catalogue"));
      return QString();
    }
    return address.toString(QUrl::FullyEncoded);
  };
  qint64 bytes = 0;
  const rWebLayout::Getter getter = [&](int type, const QString& key, QByteArray* body, QString* why) {
    if (bytes >= kMaxResourcesBytes) {
      *why = Q(rxlt("the page names more than it may read"));
      return false;
    }
    const rWebPage got = fetch.Read(QUrl(key), std::min(kMaxResourceBytes, kMaxResourcesBytes - bytes), fromRoot);
    if (!got.ok) {
      *why = got.error;
      return false;
    }
    bytes += got.body.size();
    // A sheet whose rules would make the page too dear to style is left out.
    if (type == QTextDocument::StyleSheetResource &&
        !markup.AdmitStyleRules(rWebMarkup::CountStyleRules(QString::fromUtf8(got.body)))) {
      *why = Q(rxlt("its rules are too many for the page's elements"));
      return false;
    }
    *body = got.body;
    return true;
  };
  // The page is read and laid out with all it names by the helper first,
  // where it can be stopped; only a page it finished is shown.
  rWebLayout::Page request;
  request.rich = rich;
  request.text = text;
  request.font = web_->document()->defaultFont();
  request.width = web_->viewport()->width();
  request.ratio = std::max<qreal>(1.0, web_->devicePixelRatioF());
  rWebLayout layout;
  const bool ran = fetch.Run(
      [&] {
        layout = rWebLayout::Run(request, keyer, getter, [&fetch] { return fetch.Cancelled() || fetch.Overrun(); });
      },
      [&url] { return Q(rxlt("Laying out %1", url.toString().toUtf8().constData())); });
  if (fetch.Cancelled()) {
    // The user gave the page up: what was shown stays.
    fetch.Finish();
    if (fetched) fetched();
    return false;
  }
  if (!ran || layout.stopped)
    return refuse(Q(rxlt("it took longer than %1 seconds",
                         std::to_string(rWebFetch::TimeLimit().count() / 1000).c_str())));
  if (!layout.ok) return refuse(layout.why);
  fetch.Finish();
  if (fetched) fetched();
  layout.Adopt();
  webPage_ = base;
  web_->page = base;
  // The document keeps what it loaded by name: a new page starts without
  // the pictures of the last one.
  web_->document()->clear();
  web_->content.Set(std::move(layout), keyer);
  if (rich)
    web_->setHtml(text);
  else
    web_->setPlainText(text);
  ShowWeb(true);
  return true;
}

void TFormBrowser::CppWebBrowser1BeforeNavigate2(const QUrl& url) {
  // A component by the address's last four characters, whatever part of it
  // they end.
  const QString path = url.toString().toLower();
  if (!path.endsWith(".nwm") && !path.endsWith(".nwp")) {
    // Not a component: a web link is shown here, in place of the page; a
    // mail link goes to the desktop; a page never opens a local file or
    // another program's address.
    const QString scheme = url.scheme().toLower();
    if (scheme == "http" || scheme == "https") {
      QApplication::setOverrideCursor(Qt::WaitCursor);
      bool restored = false;
      ShowWebPage(url, [&restored] {
        if (!restored) QApplication::restoreOverrideCursor();
        restored = true;
      });
      if (!restored) QApplication::restoreOverrideCursor();
    } else if (scheme == "mailto") {
      OpenThroughDesktop(url);
    }
    return;
  }
  const QByteArray text = url.toString().toUtf8();
  if (!IsFromWebRoot(url)) {
    dIzuzDialog::GetGlobal()->Message(
        rxlt("Components are loaded only from the catalogue's web roots; %1 is not loaded.", text.constData()),
        rxlt("Moxel"), dIzuzDialog::Warning, dIzuzDialog::ButtonsOK);
    return;
  }
  if (!CommandsFree()) return;
  QApplication::setOverrideCursor(Qt::WaitCursor);
  rWebPage file;
  {
    // Redirected, the file must still come from a web root.
    rWebFetch fetch(this, Q(rxlt("Moxel")));
    const std::vector<QUrl> origins = WebRootOrigins();
    file = fetch.Get(url, qint64(rArchiveModule::MaxEntrySize()),
                     [origins](const QUrl& to) { return IsOfOrigin(origins, to); });
    if (fetch.Cancelled()) {
      QApplication::restoreOverrideCursor();
      return;
    }
  }
  QApplication::restoreOverrideCursor();
  QString name = QFileInfo(url.path()).fileName();
  QString failure = file.ok ? QString() : file.error;
  QString local;
  if (failure.isEmpty()) {
    if (!WebDownloads().isValid()) failure = WebDownloads().errorString();
  }
  if (failure.isEmpty()) {
    // The page names the file: only its last name is used, inside the
    // program's own folder.
    if (name.isEmpty() || name.startsWith('.') || !name.toLower().endsWith(path.right(4)))
      name = "component" + path.right(4);
    local = QDir(WebDownloads().path()).filePath(name);
    QFile out(local);
    if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate) || out.write(file.body) != file.body.size())
      failure = out.errorString();
  }
  if (!failure.isEmpty()) {
    dIzuzDialog::GetGlobal()->Message(rxlt("Web components unavailable: %1", failure.toUtf8().constData()),
                                      rxlt("Network error"), dIzuzDialog::Error, dIzuzDialog::ButtonsOK);
    return;
  }
  rUri source(rString(url.toString().toUtf8().constData()));
  LoadAndPlace(rUri::FromLocalPath(rString(local.toUtf8().constData())), source);
}
