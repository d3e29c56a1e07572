/*
 * Fills a check tree with the ".nwm" files found under the roots in "Moxel.RootList" and passes
 * the checked ones on to be packed. The command shows the window modally; each show walks the
 * folders on the GUI thread and queues the components, while a detached worker reads their records
 * and posts labels back by node id. Window and worker share the queue and flags under one mutex.
 * While the worker runs, Create and Cancel only leave a result with it, and the window closes when
 * the worker posts its end. The command then reads the checked nodes, asks once about components
 * mapped elsewhere, settles the output file and runs "pkgCreateComponentPackage".
 */
#include "packages/unitpackagecreate.h"

#include <QDir>
#include <QFontMetrics>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QStandardPaths>
#include <QSignalBlocker>
#include <QStyle>
#include <QStyleOptionViewItem>
#include <QStyledItemDelegate>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <condition_variable>
#include <cstdio>
#include <deque>
#include <mutex>
#include <set>

#include "commands/rcommander.h"
#include "foundation/rassert.h"
#include "foundation/rdialog.h"
#include "foundation/rdirectory.h"
#include "foundation/renvironment.h"
#include "foundation/rmainthread.h"
#include "foundation/rstream.h"
#include "foundation/rthread.h"
#include "local/rxlt.h"
#include "mainwindow/rmenucontext.h"
#include "mainwindow/unitmain.h"
#include "rt/rtcmdevent.h"
#include "rt/rtstore.h"
#include "scene/rmessage.h"
#include "service/rcommandmanager.h"
#include "service/rcomponentdata.h"
#include "simulation/commands/rpackagecommands.h"
#include "toolwindows/rformregistry.h"

ZS_REGISTER_FORM("FormPackageCreate", TFormPackageCreate)

namespace {

QString Tc(const char* text) { return QString::fromUtf8(rxlt(text)); }

constexpr int kSizeRole = Qt::UserRole + 3;
// The component's uri as UTF-8 text; CheckedFiles builds the rUri again from it.
constexpr int kUriRole = Qt::UserRole + 4;

// An unset key gives an empty list, so the caller can index by Count() without testing the key
// first.
rEnvironment::StoreList RootStringList(const char* key) {
  rEnvironment* env = rEnvironment::GetGlobal();
  return env->IsSet(key) ? rEnvironment::GetValue<rEnvironment::StoreList>(env, key) : rEnvironment::StoreList();
}

// Every node of the tree in order (pre-order).
template <class Fn>
void ForEachNode(QTreeWidget* tree, Fn&& fn) {
  // Children are pushed last to first so that the first is popped next: with A holding a1 and a2,
  // and B beside A, the visits run A, a1, a2, B. The node is used again after fn returns, so fn
  // must not delete it.
  std::vector<QTreeWidgetItem*> stack;
  for (int i = tree->topLevelItemCount() - 1; i >= 0; --i) stack.push_back(tree->topLevelItem(i));
  while (!stack.empty()) {
    QTreeWidgetItem* n = stack.back();
    stack.pop_back();
    fn(n);
    for (int i = n->childCount() - 1; i >= 0; --i) stack.push_back(n->child(i));
  }
}

// Draws the check box the mouse holds down as mixed, whatever its state.
class PressedCheckDelegate : public QStyledItemDelegate {
public:
  PressedCheckDelegate(const TFormPackageCreate* form, QObject* owner) : QStyledItemDelegate(owner), form_(form) {}
  // The option the item is drawn with (its check box placed as drawn).
  void Layout(QStyleOptionViewItem* option, const QModelIndex& index) const { initStyleOption(option, index); }

protected:
  // Painting and Layout both come through here, so the box that is drawn and the box that is
  // hit-tested use the same option. Only the option changes; the node's stored state stays as it
  // was.
  void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override {
    QStyledItemDelegate::initStyleOption(option, index);
    if (form_->IsPressedIndex(index)) option->checkState = Qt::PartiallyChecked;
  }

private:
  const TFormPackageCreate* form_;
};

}  // namespace

// The queue and flags shared by the window (GUI thread) and its worker.
struct TFormPackageCreate::Shared {
  // Taken for every access to queue, done, running and deferred.
  std::mutex m;
  // Notified when a component is queued and when done is set, the two things an idle worker waits
  // for.
  std::condition_variable wake;
  std::deque<std::pair<int, rUri>> queue;  // component nodes waiting for their label
  bool done = false;                       // nothing more will be queued
  bool running = false;                    // the worker runs
  int deferred = 0;                        // result the worker ends the window with: 0, 1 OK, 2 Cancel
  TFormPackageCreate* form = nullptr;      // read and cleared on the GUI thread only
};

namespace {

// Labels the queued components: reads each one's record off the GUI thread
// and posts the result by the node's id.
class PackageLabelWorker : public rRunnable {
public:
  explicit PackageLabelWorker(std::shared_ptr<TFormPackageCreate::Shared> shared) : shared_(std::move(shared)) {}
  // Takes one component at a time from the front of the queue. An empty queue ends the run only
  // when done is set; until then the folder walk may still add to it.
  void Run() override {
    std::unique_lock<std::mutex> lock(shared_->m);
    for (;;) {
      if (shared_->queue.empty()) {
        if (shared_->done) {
          // Cleared under the same lock that takes deferred. A GUI thread that sees running set
          // can therefore store its result and rely on the worker picking it up; one that sees it
          // clear has to close the window itself.
          shared_->running = false;
          const int deferred = shared_->deferred;
          shared_->deferred = 0;
          lock.unlock();
          // Posted after this worker's labels, and only when a button asked for an end. With 0 the
          // worker stops quietly and the window stays open.
          if (deferred) rMainThread::Post([shared = shared_, deferred] { Ended(shared, deferred); });
          return;
        }
        // The loop tests the queue and done again after waking, so a wake-up without work does no
        // harm.
        shared_->wake.wait(lock);
        continue;
      }
      // Copies the pair, since pop_front destroys the element.
      const auto [id, uri] = shared_->queue.front();
      shared_->queue.pop_front();
      // Reading a record can take long; without the lock the GUI thread can meanwhile add to,
      // reorder or clear the queue.
      lock.unlock();
      Label(id, uri);
      lock.lock();
    }
  }

  static void Ended(const std::shared_ptr<TFormPackageCreate::Shared>& shared, int deferred);

private:
  // Reads the component's "component.dat" record and derives the picture and the text added to the
  // file name. It touches no widget: what it found is posted to ApplyLabel.
  void Label(int id, rUri uri) {
    rUri record(uri);
    record.SetFragment("component.dat");
    std::unique_ptr<rStream> in(rComponentData::OpenRecord(record));  // within a record's budget
    rComponentData data;
    bool opened = in && in->Assert();
    if (opened) {
      try {
        // A record that throws while being read counts as not opened, and ApplyLabel then takes
        // its node out of the tree.
        opened = data.Read(in.get());
      } catch (const rMessage&) {
        opened = false;
      }
    }
    int image = TFormPackageCreate::ComponentImage;
    QString suffix;
    if (opened) {
      if (data.GetId().IsEmpty()) {
        image = TFormPackageCreate::NoIdImage;
      } else {
        // Converts the file's uri to the "moxel" and then the "nwid" scheme, which gives the
        // identifier belonging to its place. If no "nwid" uri results, or its path differs from
        // the identifier stored in the record (case ignored), the component is marked
        // ElsewhereImage, and the command later asks whether to include it.
        rUri mapped(uri);
        mapped.SetFragment("");
        mapped.ChangeScheme("moxel");
        mapped.ChangeScheme("nwid");
        if (mapped.GetScheme() != "nwid" || mapped.GetPath().Lower() != data.GetId().Lower())
          image = TFormPackageCreate::ElsewhereImage;
      }
      // For a first item named Chair and revision 3, "desk.nwm" becomes "desk.nwm 'Chair' rev. 3",
      // with the revision text translated. A record without items gets the revision alone.
      if (data.GetItemCount() > 0) suffix += " '" + QString::fromUtf8(data.GetItem(0)->name.c_str()) + "'";
      suffix += " " + QString::fromUtf8(rxlt("rev. %1", std::to_string(data.GetRevision()).c_str()));
    }
    // Carries the id and not the node, because the tree may have been cleared before this runs.
    // The form pointer is tested on the GUI thread, where the destructor clears it.
    rMainThread::Post([shared = shared_, id, opened, image, suffix] {
      if (shared->form) shared->form->ApplyLabel(id, opened, image, suffix);
    });
  }

  std::shared_ptr<TFormPackageCreate::Shared> shared_;
};

}  // namespace

// --- the window --------------------------------------------------------------------------

TFormPackageCreate::TFormPackageCreate(QWidget* owner)
    : QDialog(owner),
      main_(FindMainWindow(owner)),
      shared_(std::make_shared<Shared>()),
      command_(std::make_unique<rCreatePackageDialogCommand>(this)) {
  shared_->form = this;
  setObjectName("FormPackageCreate");
  setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
  setWindowTitle(Tc("Create Component Package"));
  resize(460, 420);
  // Centres the window over its parent before running it; replaceable, since the command calls it
  // through this member.
  ShowModal = [](TFormPackageCreate& form) {
    if (QWidget* over = form.parentWidget()) form.move(over->geometry().center() - form.rect().center());
    return form.exec();
  };

  auto* layout = new QVBoxLayout(this);
  auto* top = new QFrame(this);
  top->setObjectName("Panel1");
  auto* topLayout = new QVBoxLayout(top);
  topLayout->setContentsMargins(0, 0, 0, 0);
  auto* fileRow = new QHBoxLayout;
  auto* fileLabel = new QLabel(Tc("Package File"), top);
  fileLabel->setObjectName("Label1");
  filename_ = new QLineEdit(top);
  filename_->setObjectName("Filename");
  browse_ = new QPushButton("...", top);
  browse_->setObjectName("btnBrowse");
  browse_->setFixedWidth(28);
  fileRow->addWidget(fileLabel);
  fileRow->addWidget(filename_, 1);
  fileRow->addWidget(browse_);
  topLayout->addLayout(fileRow);
  auto* hint = new QLabel(Tc("Specify the files to include in the package in the tree view below"), top);
  hint->setObjectName("Label2");
  hint->setWordWrap(true);
  topLayout->addWidget(hint);
  layout->addWidget(top);

  tree_ = new QTreeWidget(this);
  tree_->setObjectName("FileTree");
  tree_->setHeaderHidden(true);
  tree_->setIndentation(19);
  tree_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  // A check box acts when the mouse is released over it: held down it shows
  // mixed, and left before the release it keeps its state.
  tree_->setItemDelegate(new PressedCheckDelegate(this, tree_));
  // The mouse events of a tree view arrive at its viewport, so the filter has to sit there and not
  // on the tree.
  tree_->viewport()->installEventFilter(this);
  layout->addWidget(tree_, 1);

  auto* bottom = new QHBoxLayout;
  create_ = new QPushButton(Tc("Create"), this);
  create_->setObjectName("btnCreate");
  create_->setDefault(true);
  cancel_ = new QPushButton(Tc("Cancel"), this);
  cancel_->setObjectName("btnCancel");
  auto* itemsLabel = new QLabel(Tc("Items:"), this);
  itemsLabel->setObjectName("Label3");
  items_ = new QLabel("0", this);
  items_->setObjectName("lblItems");
  auto* sizeLabel = new QLabel(Tc("Size:"), this);
  sizeLabel->setObjectName("Label4");
  size_ = new QLabel("0", this);
  size_->setObjectName("lblSize");
  bottom->addWidget(create_);
  bottom->addWidget(cancel_);
  bottom->addStretch(1);
  bottom->addWidget(itemsLabel);
  bottom->addWidget(items_);
  bottom->addSpacing(12);
  bottom->addWidget(sizeLabel);
  bottom->addWidget(size_);
  layout->addLayout(bottom);

  connect(create_, &QPushButton::clicked, this, [this] { btnCreateClick(); });
  connect(cancel_, &QPushButton::clicked, this, [this] { btnCancelClick(); });
  connect(browse_, &QPushButton::clicked, this, [this] { btnBrowseClick(); });
  connect(tree_, &QTreeWidget::itemChanged, this, [this](QTreeWidgetItem*, int) { UpdateTotals(); });
  // Opening or closing a folder moves the rows under the mouse, so a box held down is let go
  // without toggling.
  connect(tree_, &QTreeWidget::itemExpanded, this, [this](QTreeWidgetItem* n) {
    ReleasePressed();
    FolderExpanded(n);
  });
  connect(tree_, &QTreeWidget::itemCollapsed, this, [this](QTreeWidgetItem*) { ReleasePressed(); });

  menu_ = new rMenuContext(this);
  menu_->setObjectName("rMenuContext1");
  menu_->SetMenus({"File:2.Create Component Package = pkcCreatePackageDialog"});
  // Without a main window the command and the menu entry are not registered; the widgets above are
  // complete by then.
  if (!rASSERT(main_)) return;
  if (rCommander* commander = main_->GetCommandManager())
    commander->RegisterCommand("pkcCreatePackageDialog", command_.get());
  main_->AddMenuContext(menu_);
}

// Leaves the worker nothing to do and nobody to report to: it finishes the record in hand, finds
// done set and ends. Labels already posted find form null and do nothing. Shared itself lives on
// as long as the worker or a posted call holds it.
TFormPackageCreate::~TFormPackageCreate() {
  {
    std::lock_guard<std::mutex> lock(shared_->m);
    shared_->queue.clear();
    shared_->done = true;
    shared_->deferred = 0;
    shared_->form = nullptr;
  }
  shared_->wake.notify_all();
  // The main window may be gone already, hence the guarded pointer. The name is unregistered only
  // while it still stands for this window's command, which is destroyed with the window.
  if (main_)
    if (rCommander* commander = main_->GetCommandManager())
      if (commander->GetCommand("pkcCreatePackageDialog") == command_.get())
        commander->UnRegisterCommand("pkcCreatePackageDialog");
}

// Every show goes through FormShow, so the tree is read from disk again and earlier checks are not
// kept.
void TFormPackageCreate::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  FormShow();
}

// nodes_ holds plain pointers into the tree, so both are emptied together; a label arriving later
// finds no id and is dropped.
void TFormPackageCreate::ClearTree() {
  ReleasePressed();
  nodes_.clear();
  tree_->clear();
}

// The box's rectangle in viewport coordinates, matching the mouse positions in eventFilter. A null
// or unknown node gives an empty rectangle, which contains no point.
QRect TFormPackageCreate::CheckBoxRect(QTreeWidgetItem* node) const {
  if (!node) return {};
  const QModelIndex index = tree_->indexFromItem(node);
  if (!index.isValid()) return {};
  // Laid out as the delegate lays out the item it draws.
  QStyleOptionViewItem option;
  option.initFrom(tree_);
  option.rect = tree_->visualItemRect(node);
  option.widget = tree_;
  const int icon = tree_->style()->pixelMetric(QStyle::PM_SmallIconSize, nullptr, tree_);
  option.decorationSize = tree_->iconSize().isValid() ? tree_->iconSize() : QSize(icon, icon);
  option.showDecorationSelected = tree_->style()->styleHint(QStyle::SH_ItemView_ShowDecorationSelected, nullptr, tree_);
  // The cast relies on the delegate set in the constructor; another delegate on the tree would
  // break it.
  static_cast<const PressedCheckDelegate*>(tree_->itemDelegate())->Layout(&option, index);
  return tree_->style()->subElementRect(QStyle::SE_ItemViewItemCheckIndicator, &option, tree_);
}

Qt::CheckState TFormPackageCreate::ShownCheckState(QTreeWidgetItem* node) const {
  if (!node) return Qt::Unchecked;
  return IsPressedIndex(tree_->indexFromItem(node)) ? Qt::PartiallyChecked : node->checkState(0);
}

// Forgets the pressed box and repaints its row. boxPress_ stays set, so the rest of the mouse
// gesture is still kept from the view.
void TFormPackageCreate::ReleasePressed() {
  if (!pressed_.isValid()) {
    pressed_ = QPersistentModelIndex();
    return;
  }
  // Taken before the index is reset, as the row cannot be found afterwards.
  const QRect area = tree_->visualRect(pressed_);
  pressed_ = QPersistentModelIndex();
  tree_->viewport()->update(area);
}

// Handles a left press on a check box from press to release in place of the view. pressed_ is the
// box still armed; boxPress_ says the gesture began on a box, even when that box has been let go
// since.
bool TFormPackageCreate::eventFilter(QObject* watched, QEvent* event) {
  if (watched != tree_->viewport()) return QDialog::eventFilter(watched, event);
  switch (event->type()) {
    case QEvent::MouseButtonPress:
    // Qt sends the second press of a quick pair as a double click; handled like a press, so two
    // fast clicks toggle twice.
    case QEvent::MouseButtonDblClick: {
      auto* mouse = static_cast<QMouseEvent*>(event);
      if (mouse->button() != Qt::LeftButton) return false;
      const QPoint at = mouse->position().toPoint();
      QTreeWidgetItem* node = tree_->itemAt(at);
      if (!node || !(node->flags() & Qt::ItemIsUserCheckable) || !CheckBoxRect(node).contains(at)) return false;
      ReleasePressed();
      pressed_ = QPersistentModelIndex(tree_->indexFromItem(node));
      boxPress_ = true;
      tree_->viewport()->update(tree_->visualItemRect(node));
      return true;
    }
    case QEvent::MouseMove: {
      if (!boxPress_) return false;
      auto* mouse = static_cast<QMouseEvent*>(event);
      // Leaving the box disarms it for good: moving back in before the release does not arm it
      // again.
      if (pressed_.isValid() && !CheckBoxRect(tree_->itemFromIndex(pressed_)).contains(mouse->position().toPoint()))
        ReleasePressed();
      return true;
    }
    case QEvent::MouseButtonRelease: {
      auto* mouse = static_cast<QMouseEvent*>(event);
      if (!boxPress_ || mouse->button() != Qt::LeftButton) return false;
      // The view never saw the press: the release is the window's alone.
      boxPress_ = false;
      // The mouse left the box, or its node went away, so nothing toggles; the release is still
      // swallowed.
      if (!pressed_.isValid()) return true;
      QTreeWidgetItem* node = tree_->itemFromIndex(pressed_);
      // Let go first, so that the new state is drawn and not the mixed one; the node was fetched
      // before because this clears pressed_.
      ReleasePressed();
      // Checked when it was not, else unchecked: a folder passes its state
      // to everything below it, and its folders show what their children
      // share.
      node->setCheckState(0, node->checkState(0) == Qt::Checked ? Qt::Unchecked : Qt::Checked);
      return true;
    }
    default:
      return false;
  }
}

// Resets what the last show left behind, starts the worker, then walks the roots. The worker
// begins reading while the walk is still queueing.
void TFormPackageCreate::FormShow() {
  QString docs = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
  if (docs.isEmpty()) docs = QDir::homePath();
  filename_->setText(docs + "/components.nwp");
  // Widens the window by what the field lacks: with a text of 412 pixels needed is 420, and a
  // field 380 wide adds 40.
  const int needed = QFontMetrics(filename_->font()).horizontalAdvance(filename_->text()) + 8;
  if (needed > filename_->width()) resize(width() + needed - filename_->width(), height());
  // Emptied so that a show ending without a file name cannot hand on the previous one.
  output_ = rUri();
  if (scanning_) {
    delete scanning_;
    scanning_ = nullptr;
  }
  {
    std::lock_guard<std::mutex> lock(shared_->m);
    shared_->queue.clear();
    shared_->done = false;
    shared_->deferred = 0;
  }
  // Holds back itemChanged until the end of the function; otherwise each node added would walk the
  // tree through UpdateTotals. That is why the totals are updated explicitly below.
  const QSignalBlocker quiet(tree_);
  ClearTree();
  rEnvironment* env = rEnvironment::GetGlobal();
  if (env->IsSet("Moxel.RootList")) {
    {
      std::lock_guard<std::mutex> lock(shared_->m);
      // Tested and set under the lock, so at most one worker runs for the window.
      if (!shared_->running) {
        shared_->running = true;
        rJob::CreateDetached(new PackageLabelWorker(shared_));
      }
    }
    const rEnvironment::StoreList roots = RootStringList("Moxel.RootList");
    const rEnvironment::StoreList names = RootStringList("Moxel.RootNames");
    for (int i = 0; i < roots.Count(); ++i) {
      rUri root{rString(roots[i])};
      root.ChangeToDir();
      auto* node = new QTreeWidgetItem(tree_);
      // The names list may be shorter than the roots: with two roots and one name, the second root
      // shows its uri.
      node->setText(0, QString::fromUtf8(i < names.Count() ? names[i].c_str() : root.GetString().c_str()));
      node->setIcon(0, style()->standardIcon(QStyle::SP_DirIcon));
      node->setData(0, ImageRole, FolderImage);
      node->setFlags(node->flags() | Qt::ItemIsUserCheckable | Qt::ItemIsAutoTristate);
      node->setCheckState(0, Qt::Unchecked);
      rDirectory folder(root);
      std::vector<rString> path;
      // A root that cannot be opened stays in the tree as an empty folder.
      if (folder.IsOk()) AddFolder(node, folder, path);
    }
    UpdateTotals();
    {
      std::lock_guard<std::mutex> lock(shared_->m);
      // Set only after the whole walk; earlier, the worker could find the queue empty for a moment
      // and end with components still to come.
      shared_->done = true;
    }
    shared_->wake.notify_all();
    SetControlsEnabled(true);
    filename_->setEnabled(false);  // chosen with the browse button
  }
  UpdateTotals();
}

// Adds the folder's subfolders and ".nwm" files below node, depth first. path holds the keys of
// the folders from the root down to this one.
void TFormPackageCreate::AddFolder(QTreeWidgetItem* node, rDirectory& folder, std::vector<rString>& path) {
  const rString key = folder.WalkKey();
  // Compared with the ancestors only, as the key is popped on leaving. A folder reached twice by
  // separate branches is listed twice; one that contains itself is not entered again.
  for (const rString& k : path)
    if (k == key) return;  // a link back up the walk
  path.push_back(key);
  for (int i = 0; i < folder.GetCount(); ++i) {
    const rFileSystem::Entry e = folder.GetAt(i);
    if (e.type == rFileSystem::Directory) {
      if (e.name == "." || e.name == "..") continue;
      auto* child = new QTreeWidgetItem(node);
      child->setText(0, QString::fromUtf8(e.name.c_str()));
      child->setIcon(0, style()->standardIcon(QStyle::SP_DirIcon));
      child->setData(0, ImageRole, FolderImage);
      child->setFlags(child->flags() | Qt::ItemIsUserCheckable | Qt::ItemIsAutoTristate);
      child->setCheckState(0, Qt::Unchecked);
      rDirectory sub(folder, e.name.c_str());
      if (sub.IsOk()) AddFolder(child, sub, path);
      continue;
    }
    // Case is ignored, so "Desk.NWM" is taken; the length test keeps Substring from starting
    // before the name.
    if (e.name.Length() < 4 || e.name.Substring(e.name.Length() - 4).Lower() != ".nwm") continue;
    // Ids run on from one show to the next, so a late label of an earlier tree cannot hit a node
    // of this one. Folders get none and read back as 0, which is how the other methods tell them
    // apart.
    const int id = nextId_++;
    const rUri uri = folder.GetUri(e.name.c_str());
    auto* child = new QTreeWidgetItem(node);
    child->setText(0, QString::fromUtf8(e.name.c_str()));
    child->setIcon(0, style()->standardIcon(QStyle::SP_FileIcon));
    child->setData(0, ImageRole, ComponentImage);
    child->setData(0, IdRole, id);
    child->setData(0, kSizeRole, qlonglong(e.size));
    child->setData(0, kUriRole, QString::fromUtf8(uri.GetString().c_str()));
    child->setFlags(child->flags() | Qt::ItemIsUserCheckable);
    child->setCheckState(0, Qt::Unchecked);
    nodes_[id] = child;
    {
      std::lock_guard<std::mutex> lock(shared_->m);
      shared_->queue.emplace_back(id, uri);
    }
    shared_->wake.notify_all();
  }
  path.pop_back();
}

// Runs on the GUI thread for each record the worker has read.
void TFormPackageCreate::ApplyLabel(int id, bool opened, int image, const QString& suffix) {
  auto it = nodes_.find(id);
  if (it == nodes_.end()) return;  // gone meanwhile
  QTreeWidgetItem* node = it->second;
  // A file without a readable record is no component to offer. It may have been checked already,
  // so the totals are counted again.
  if (!opened) {
    nodes_.erase(it);
    delete node;
    UpdateTotals();
    return;
  }
  // Picture and text change neither checks nor sizes, so the recount that itemChanged would start
  // is held back.
  const QSignalBlocker quiet(tree_);
  node->setData(0, ImageRole, image);
  // Indexed by the image constants, so the order here must follow theirs.
  const QStyle::StandardPixmap pictures[] = {QStyle::SP_FileIcon, QStyle::SP_FileLinkIcon, QStyle::SP_DirIcon,
                                             QStyle::SP_MessageBoxWarning};
  node->setIcon(0, style()->standardIcon(pictures[image]));
  node->setText(0, node->text(0) + suffix);
}

void TFormPackageCreate::FolderExpanded(QTreeWidgetItem* node) {
  // The children of an opened folder are labelled next.
  std::lock_guard<std::mutex> lock(shared_->m);
  for (int i = 0; i < node->childCount(); ++i) {
    const int id = node->child(i)->data(0, IdRole).toInt();
    if (id <= 0) continue;
    // Each match goes to the front, so children 5, 6 and 7 end up waiting as 7, 6, 5. Erasing
    // invalidates the iterator, hence the break. Children already read are no longer queued and
    // are passed over.
    for (auto q = shared_->queue.begin(); q != shared_->queue.end(); ++q)
      if (q->first == id) {
        auto moved = *q;
        shared_->queue.erase(q);
        shared_->queue.push_front(moved);
        break;
      }
  }
}

void TFormPackageCreate::UpdateTotals() {
  int count = 0;
  std::int64_t sum = 0;
  ForEachNode(tree_, [&](QTreeWidgetItem* n) {
    if (n->data(0, IdRole).toInt() <= 0 || n->checkState(0) != Qt::Checked) return;
    ++count;
    const std::int64_t size = n->data(0, kSizeRole).toLongLong();
    // One checked file with a size below 1 makes the sum unknown, and it stays so: sizes 100, 0
    // and 50 give 100, -1, -1, shown as "?" beside a count of 3.
    if (sum >= 0) sum = size < 1 ? -1 : sum + size;
  });
  items_->setText(QString::number(count));
  size_->setText(SizeText(sum));
}

// Negative means unknown. 500 gives "500 b", 1536 gives "1.5 Kb" and 2621440 gives "2.5 Mb".
QString TFormPackageCreate::SizeText(std::int64_t bytes) {
  if (bytes < 0) return "?";
  char text[64];
  if (bytes >= 1024) {
    const bool mega = bytes >= 1048576;
    const double value = double(bytes) / (mega ? 1048576.0 : 1024.0);
    const char* unit = rxlt(mega ? "Mb" : "Kb");
    // From 1000 on a fourth digit is needed: 1024000 bytes are 1000 Kb, which three digits would
    // print as "1e+03".
    std::snprintf(text, sizeof text, value >= 1000 ? "%.4g %s" : "%.3g %s", value, unit);
  } else {
    std::snprintf(text, sizeof text, "%d %s", int(bytes), rxlt("b"));
  }
  return QString::fromUtf8(text);
}

// The checked components in tree order. The image is the one the label set, so this is meant to be
// read once the labels are in, as after an accepted show.
std::vector<TFormPackageCreate::Checked> TFormPackageCreate::CheckedFiles() const {
  std::vector<Checked> out;
  ForEachNode(tree_, [&](QTreeWidgetItem* n) {
    if (n->data(0, IdRole).toInt() <= 0 || n->checkState(0) != Qt::Checked) return;
    out.push_back({rUri(rString(n->data(0, kUriRole).toString().toUtf8().constData())), n->data(0, ImageRole).toInt()});
  });
  return out;
}

// Counts what is queued; the record the worker has in hand is no longer among them.
int TFormPackageCreate::PendingLabels() const {
  std::lock_guard<std::mutex> lock(shared_->m);
  return int(shared_->queue.size());
}

bool TFormPackageCreate::IsScanning() const { return scanning_ && scanning_->isVisible(); }

void TFormPackageCreate::SetControlsEnabled(bool on) {
  for (QWidget* w : std::initializer_list<QWidget*>{create_, cancel_, tree_, filename_, browse_}) w->setEnabled(on);
}

// Settles the output file and closes the window once the checked components have their labels. An
// empty file name leaves output_ empty, and the command then asks for one.
void TFormPackageCreate::btnCreateClick() {
  if (!filename_->text().isEmpty())
    output_ = rUri::FromLocalPath(rString(filename_->text().toUtf8().constData()));
  // Gathered before the lock is taken. With 2 and 5 checked and 1, 2, 5 and 9 waiting, only 2 and
  // 5 stay queued.
  std::set<int> wanted;
  ForEachNode(tree_, [&](QTreeWidgetItem* n) {
    if (n->data(0, IdRole).toInt() > 0 && n->checkState(0) == Qt::Checked) wanted.insert(n->data(0, IdRole).toInt());
  });
  bool running;
  {
    std::lock_guard<std::mutex> lock(shared_->m);
    // Only the checked components still waiting are read.
    std::erase_if(shared_->queue, [&](const auto& q) { return !wanted.count(q.first); });
    running = shared_->running;
    if (running) {
      shared_->done = true;
      shared_->deferred = QDialog::Accepted;
    }
  }
  if (!running) {
    // Labels the worker read just before it ended may still wait in the GUI
    // thread's queue: the window closes behind them, so that what it hands
    // on (a component mapped elsewhere among them) carries its label.
    rMainThread::Post([shared = shared_] { PackageLabelWorker::Ended(shared, QDialog::Accepted); });
    return;
  }
  shared_->wake.notify_all();
  // Shown only while the worker still has to finish; WorkerEnded deletes it, or FormShow if one is
  // left over.
  scanning_ = new QFrame(this);
  scanning_->setObjectName("ScanningPanel");
  scanning_->setFrameStyle(QFrame::Panel | QFrame::Sunken);
  scanning_->setAutoFillBackground(true);
  QPalette p = scanning_->palette();
  p.setColor(QPalette::Window, palette().color(QPalette::Base));
  scanning_->setPalette(p);
  auto* label = new QLabel(Tc("Scanning files..."), scanning_);
  label->adjustSize();
  label->move(8, 8);
  scanning_->resize(label->width() + 16, label->height() + 16);
  const QRect t = tree_->geometry();
  scanning_->move(t.left() + (t.width() - scanning_->width()) / 2, t.top() + (t.height() - scanning_->height()) / 2);
  scanning_->show();
  scanning_->raise();
  // Keeps the checks as they are: a component checked now would have lost its place in the queue
  // and stay unlabelled.
  SetControlsEnabled(false);
}

void TFormPackageCreate::btnCancelClick() { reject(); }

// The Cancel button, Escape and the window's close button all arrive here. It replaces a pending
// Create, so Escape during the scan still refuses.
void TFormPackageCreate::reject() {
  bool running;
  {
    std::lock_guard<std::mutex> lock(shared_->m);
    running = shared_->running;
    if (running) {
      // Nothing more needs a label, so the worker ends after the record in hand.
      shared_->queue.clear();
      shared_->done = true;
      shared_->deferred = 2;  // Cancel
    }
  }
  if (!running) {
    QDialog::reject();
    return;
  }
  shared_->wake.notify_all();
  SetControlsEnabled(false);  // the worker ends the window
}

// Runs on the GUI thread, behind the posted labels. Clears the scanning state first, then closes
// the window with the result left by Create or Cancel.
void TFormPackageCreate::WorkerEnded(int deferred) {
  if (scanning_) {
    delete scanning_;
    scanning_ = nullptr;
  }
  SetControlsEnabled(true);
  // SetControlsEnabled switched the field on with the rest; it stays read-only to the user here as
  // after FormShow.
  filename_->setEnabled(false);
  if (!isVisible()) return;
  done(deferred == 1 ? QDialog::Accepted : QDialog::Rejected);
}

// Offers the current name to the save dialog. The answer comes back through references to these
// locals, and unless accepted is set the name stays as it was.
void TFormPackageCreate::btnBrowseClick() {
  rUri location = rUri::FromLocalPath(rString(filename_->text().toUtf8().constData()));
  if (!main_) return;
  rCommander* commander = main_->GetCommandManager();
  if (!commander) return;
  rCommandManager& manager = commander->GetManager();
  rCommand* dialog = manager.ResolveCommand("dlgGenericFileSave");
  if (!dialog) return;
  bool accepted = false;
  rString filter = rxlt("Packages|*.nwp");
  const rString title = rxlt("Export Component Package");
  manager.Execute(dialog, 3,
                  new rTEventParam4<rUri&, bool&, rString&, const rString&>(location, accepted, filter, title));
  if (accepted) filename_->setText(QString::fromUtf8(location.GetLocalPath().c_str()));
}

void PackageLabelWorker::Ended(const std::shared_ptr<TFormPackageCreate::Shared>& shared, int deferred) {
  if (shared->form) shared->form->WorkerEnded(deferred);
}

// --- the command -------------------------------------------------------------------------

rCreatePackageDialogCommand::rCreatePackageDialogCommand(TFormPackageCreate* form)
    : rCommand(Interactive), form_(form) {
  SetName("pkcCreatePackageDialog");
  SetDoesNotChangeWorld(true);
  AddState(&rCreatePackageDialogCommand::StartState);
}

// Runs the whole job in one state: show the window, build the file map, settle the output, start
// the package command. An unset ShowModal counts as a refusal.
void rCreatePackageDialogCommand::StartState() {
  SetNextState(nullptr);
  rCommandManager* manager = GetCommandManager();
  if (!form_ || !manager) return;
  const int result = form_->ShowModal ? form_->ShowModal(*form_) : QDialog::Rejected;
  if (result == QDialog::Accepted) {
    rComponentFileMap map;
    bool duplicates = false, mayAsk = true;
    for (const TFormPackageCreate::Checked& c : form_->CheckedFiles()) {
      // Asked at the first such component and remembered for the rest. No leaves them all out, Yes
      // takes them all.
      if (c.image == TFormPackageCreate::ElsewhereImage && mayAsk) {
        const int answer = dIzuzDialog::GetGlobal()->Message(
            rxlt("Duplicate NWIDs found among selected components.\nShould older revisions of the same component be "
                 "included in the component package?"),
            rxlt("Duplicate NWIDs found"), dIzuzDialog::Confirmation, dIzuzDialog::ButtonsYesNoCancel);
        if (answer == dIzuzDialog::AnswerCancel) return;  // the tree stays for another try
        mayAsk = false;
        duplicates = answer == dIzuzDialog::AnswerYes;
      }
      if (c.image == TFormPackageCreate::ElsewhereImage && !duplicates) continue;
      rFileSystem::Entry e;
      // Looked up again on disk: a file that vanished since the tree was filled is left out, and
      // if none remains the note below is given.
      if (c.uri.GetEntry(e) == rUri::EntryExists && e.type == rFileSystem::File) map.Insert(e.name, c.uri);
    }
    rMessageContext* messages = rMessageContext::Get();
    if (map.Count() == 0) {
      messages->AddNote(rxlt("No files selected; package creation aborted."));
    } else {
      rUri output = form_->GetOutput();
      bool accepted = true;
      if (output.GetString().IsEmpty()) {
        // Stays false unless the save dialog sets it, so a dialog command that cannot be resolved
        // ends in the same note as a cancelled one.
        accepted = false;
        output = rUri(rEnvironment::GetValue<rStoreString>(rEnvironment::GetGlobal(), "Moxel.MyDocuments"));
        output.ChangeToDir();
        if (rCommand* dialog = manager->ResolveCommand("dlgGenericFileSave")) {
          rString filter = rxlt("Packages|*.nwp");
          const rString title = rxlt("Export Component Package");
          manager->Execute(dialog, 3,
                           new rTEventParam4<rUri&, bool&, rString&, const rString&>(output, accepted, filter, title));
        }
      }
      if (!accepted) {
        messages->AddNote(rxlt("No output file specified; package creation aborted."));
      } else if (rCommand* create = manager->ResolveCommand("pkgCreateComponentPackage")) {
        manager->Execute(create, 0, new rTEventParam2<const rUri&, const rComponentFileMap&>(output, map));
      }
    }
  }
  // The tree outlives the closed window because CheckedFiles reads it above; it is emptied here
  // after a refusal as well.
  if (form_) form_->ClearTree();
}
