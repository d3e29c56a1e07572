/*
 * Runs a component wizard in a modal dialog, with a web page on the left, editors for the
 * template's variables on the right and Back, Next and Cancel below. A read event starts
 * RunWizard, which loads the wizard, copies its web files into a folder for this run and enters
 * the dialog loop; showing the window and moving between pages both go through ShowPage. The pages
 * edit the template component itself, so the editors must be detached before that component is
 * destroyed or handed over. Finish moves it into the world's node tree and leaves it in result_;
 * otherwise the wizard destroys it. When the command that was reading ends, OnLoadEnded settles
 * the source address or the layout's data.
 */
#include "wizard/unitwizard.h"

#include <QApplication>
#include <QByteArray>
#include <QCloseEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QFontMetrics>
#include <QLineEdit>
#include <QPushButton>
#include <QSplitter>
#include <QStyle>
#include <QTextBrowser>
#include <QTextDocument>
#include <QUrl>
#include <QVBoxLayout>
#include <algorithm>
#include <string>
#include <utility>

#include "catalogue/rwebfetch.h"
#include "catalogue/rweblayout.h"
#include "catalogue/rwebmarkup.h"
#include "catalogue/rwebpageview.h"
#include "commands/rcommander.h"
#include "editors/rvariableedit.h"
#include "foundation/rassert.h"
#include "foundation/rstream.h"
#include "foundation/ruri.h"
#include "local/rxlt.h"
#include "mainwindow/unitmain.h"
#include "scene/rmessage.h"
#include "scene/rvariable.h"
#include "service/rcommand.h"
#include "service/rcommandmanager.h"
#include "service/rcomponentdata.h"
#include "service/rselection.h"
#include "simulation/commands/rsimworldselection.h"
#include "simulation/resource/rsimnodeclass.h"
#include "simulation/resource/rsimresource.h"
#include "toolwindows/rformregistry.h"
#include "wizard/rwizard.h"

ZS_REGISTER_FORM("FormWizard", TFormWizard)

namespace {

QString WizQ(const rString& s) { return QString::fromUtf8(s.c_str()); }

// A page is a local file written by the wizard's author; a larger one is not
// shown.
constexpr std::size_t kMaxPageBytes = std::size_t(4) << 20;
// What one page may read besides itself: its pictures and style sheets,
// each and all together at most so large (how many it names is bounded by
// the layout helper, and how long they take by the errand's deadline).
constexpr std::size_t kMaxResourceBytes = std::size_t(16) << 20;
constexpr std::size_t kMaxResourcesBytes = std::size_t(32) << 20;

// Qt keeps override cursors on a stack, so this lays an arrow over the current one, and the
// destructor uncovers the earlier cursor even when the dialog loop is left by an exception.
struct WizardArrowCursor {
  WizardArrowCursor() { QApplication::setOverrideCursor(Qt::ArrowCursor); }
  ~WizardArrowCursor() { QApplication::restoreOverrideCursor(); }
};

QFrame* WizardPanel(QWidget* parent, const char* name) {
  auto* p = new QFrame(parent);
  p->setObjectName(name);
  p->setFrameShape(QFrame::NoFrame);
  return p;
}

}  // namespace

// Builds the widgets once; pages only refill them later. Both paging buttons start disabled
// because no wizard is loaded yet, and ShowPage enables them.
TFormWizard::TFormWizard(QWidget* owner) : QDialog(owner, Qt::Dialog | Qt::WindowStaysOnTopHint) {
  setObjectName("FormWizard");
  setWindowTitle("FormWizard");
  resize(616, 500);

  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  outer->setSpacing(0);

  splitter_ = new QSplitter(Qt::Horizontal, this);
  splitter_->setObjectName("Splitter1");
  splitter_->setHandleWidth(SplitterWidth);
  splitter_->setChildrenCollapsible(false);
  panelPage_ = WizardPanel(splitter_, "PanelPage");
  auto* pageLayout = new QVBoxLayout(panelPage_);
  pageLayout->setContentsMargins(0, 0, 0, 0);
  webView_ = new rWebPageView(panelPage_);
  // webView_ and webPage_ point to the same widget: webView_ is used for its content, webPage_ for
  // the browser side.
  webPage_ = webView_;
  webPage_->setObjectName("WebPage");
  // With both settings off a click on a link does not navigate, so the view keeps showing the page
  // that ShowWebPage checked and laid out.
  webPage_->setOpenLinks(false);
  webPage_->setOpenExternalLinks(false);
  // Pages are laid out by the helper at the narrowest the view becomes.
  webPage_->setMinimumWidth(rWebLayout::kMinWidth + 2 * webPage_->frameWidth() +
                            webPage_->style()->pixelMetric(QStyle::PM_ScrollBarExtent));
  pageLayout->addWidget(webPage_);
  panelPropBase_ = WizardPanel(splitter_, "PanelPropBase");
  auto* baseLayout = new QVBoxLayout(panelPropBase_);
  baseLayout->setContentsMargins(0, 0, 0, 0);
  panelProperties_ = WizardPanel(panelPropBase_, "PanelProperties");
  baseLayout->addWidget(panelProperties_);
  splitter_->addWidget(panelPage_);
  splitter_->addWidget(panelPropBase_);
  // The page side does not stretch, so extra window width goes to the editor column.
  splitter_->setStretchFactor(0, 0);
  splitter_->setStretchFactor(1, 1);
  outer->addWidget(splitter_, 1);

  panelControl_ = WizardPanel(this, "PanelControl");
  panelControl_->setFixedHeight(ControlHeight);
  // Only the buttons take the window's own font: the editors keep theirs,
  // which they measure in points.
  QFont font("MS Sans Serif");
  font.setPixelSize(11);
  panelControl_->setFont(font);
  auto* buttons = new QHBoxLayout(panelControl_);
  buttons->setContentsMargins(8, 12, 8, 12);
  buttons->addStretch(1);
  buttonBack_ = new QPushButton(rxlt("Back"), panelControl_);
  buttonBack_->setObjectName("ButtonBack");
  buttonNext_ = new QPushButton(rxlt("Next"), panelControl_);
  buttonNext_->setObjectName("ButtonNext");
  buttonCancel_ = new QPushButton(rxlt("Cancel"), panelControl_);
  buttonCancel_->setObjectName("ButtonCancelWizard");
  for (QPushButton* b : {buttonBack_, buttonNext_, buttonCancel_}) {
    // An auto-default button in a QDialog is clicked by Enter. Switched off, Enter in the
    // component name field only renames and does not turn the page.
    b->setAutoDefault(false);
    buttons->addWidget(b);
  }
  outer->addWidget(panelControl_);
  connect(buttonBack_, &QPushButton::clicked, this, [this] { ButtonBackClick(); });
  connect(buttonNext_, &QPushButton::clicked, this, [this] { ButtonNextClick(); });
  connect(buttonCancel_, &QPushButton::clicked, this, [this] { ButtonCancelWizardClick(); });
  buttonBack_->setEnabled(false);
  buttonNext_->setEnabled(false);

  // The modal loop sits behind a callable so that it can be replaced; RunWizard relies only on the
  // loop being over when the call returns.
  RunModal = [](TFormWizard& form) { return form.exec(); };

  Connect(rWizardReader::Instance()->GetReadEvent(), this, &TFormWizard::RunWizard, &readerLink_);
  main_ = FindMainWindow(owner);
  // Without a main window or its commander no manager is assigned here. The uses of manager_
  // therefore test it for null.
  if (!rASSERT(main_)) return;
  if (rCommander* commander = main_->GetCommandManager()) manager_ = &commander->GetManager();
}

// The links are cut first, so that neither a read nor the end of a command can call into a form
// being torn down.
TFormWizard::~TFormWizard() {
  readerLink_.DisconnectAll();
  loadLink_.DisconnectAll();
  DropWizard();
}

void TFormWizard::DropWizard() {
  // The editors let go of the template's variables before it dies.
  BuildColumn(nullptr);
  wizard_.reset();
}

// --- running --------------------------------------------------------------------------

void TFormWizard::RunWizard(rStream* stream, rSimNode*, rInfoObject* info, rSimNode*& result) {
  if (!rWizardReader::Instance()->Claim()) return;
  // A template that is itself a wizard (or the wizard file again) would run
  // a wizard inside the one running, without end.
  if (running_) throw rMessage(rString(rxlt("Wizard: the template of a wizard cannot be a wizard")));
  // A guard object rather than a plain assignment, because LoadWizard may throw and the form must
  // accept the next wizard afterwards.
  struct Running {
    bool& flag;
    explicit Running(bool& f) : flag(f) { flag = true; }
    ~Running() { flag = false; }
  } running(running_);
  // What an earlier run left is cleared before loading, so a load that throws or finds no wizard
  // leaves a null result and no old component.
  DropWizard();
  pageIndex_ = 0;
  result_ = nullptr;
  result = nullptr;
  placedClass_ = nullptr;
  wizard_ = LoadWizard(stream, manager_, info);
  if (!wizard_) return;

  loadLink_.DisconnectAll();
  // Remembers the layout address and component data as they stand once the template is loaded.
  // OnLoadEnded puts them back when no component was placed.
  if (rSimWorldSelection* world = WorldSelection()) {
    layoutUri_ = world->GetLayoutUri().GetValue();
    layoutRecord_ = world->GetComponentData();
  }
  // The command active here is taken to be the one reading the wizard file. The settling waits for
  // its post-execute event, because the command may still change the selection after this method
  // has returned its result.
  if (rCommand* reading = manager_ ? manager_->GetActiveCommand() : nullptr)
    Connect(reading->GetPostExecuteEvent(), this, &TFormWizard::OnLoadEnded, &loadLink_);

  // The web files go into a folder of this run alone, removed when the run
  // ends, however it ends.
  struct RunFolder {
    rWizardFolder& folder;
    ~RunFolder() { folder.Remove(); }
  } runFolder{folder_};
  rString reason;
  // Failing to make the folder does not end the run: ShowWebPage leaves the view empty, and the
  // editors still work.
  if (!folder_.Make(&reason))
    rMessageContext::Get()->AddWarning(reason);
  else
    CopyWizardWebFiles(*wizard_, folder_, rMessageContext::Get());

  // The load that reached the wizard shows its progress with the wait
  // cursor; the user works in the wizard meanwhile.
  {
    WizardArrowCursor arrow;
    RunModal(*this);
  }
  // However the loop ended (Escape as well), a wizard still held is
  // cancelled: its template goes with it.
  if (wizard_) DropWizard();
  // exec hides the window by itself, but another RunModal may leave it showing.
  if (isVisible()) hide();
  // result_ is still null unless Finish placed a component during the loop, and null is how the
  // reader learns of a cancel.
  result = result_;
}

// The first page is built here and not in RunWizard, since exec shows the window and pageIndex_
// was reset before that.
void TFormWizard::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  ShowPage();
}

void TFormWizard::closeEvent(QCloseEvent* event) {
  DropWizard();
  QDialog::closeEvent(event);
}

// Escape ends here. The wizard is dropped before the dialog closes, so the editors are detached
// while the template still exists; a second drop finds no wizard and only clears an empty column.
void TFormWizard::reject() {
  DropWizard();
  QDialog::reject();
}

// Both buttons stay disabled until the page is laid out and its editors exist, which keeps a click
// from turning the page halfway through. Without a page at pageIndex_ they remain disabled.
void TFormWizard::ShowPage() {
  buttonBack_->setEnabled(false);
  buttonNext_->setEnabled(false);
  rWizardPage* page = wizard_ ? wizard_->GetPage(pageIndex_) : nullptr;
  if (!page) return;
  setWindowTitle(WizQ(page->description));
  ShowWebPage(page);
  BuildColumn(page);

  const int pageWidth = page->pageWidth.value;
  const int pageHeight = page->pageHeight.value;
  // BuildColumn must have run, as it computes the column's size. A page of 320 by 400 beside a
  // column of 236 by 300 asks for 320 + SplitterWidth + 236 in width and 400 + ControlHeight +
  // CaptionAllowance in height; the taller side decides.
  resize(pageWidth + SplitterWidth + columnWidth_,
         std::max(pageHeight, columnHeight_) + ControlHeight + CaptionAllowance);
  // The column's share comes from the actual width, as minimum sizes can keep the window from
  // taking the requested one. The lower bound of 0 avoids a negative size.
  splitter_->setSizes({pageWidth, std::max(0, width() - pageWidth - SplitterWidth)});

  buttonBack_->setEnabled(pageIndex_ > 0);
  // With three pages, index 2 is the last (3 == 2 + 1) and the button reads Finish.
  const bool last = wizard_->GetPageCount() == pageIndex_ + 1;
  buttonNext_->setText(rxlt(last ? "Finish" : "Next"));
  buttonNext_->setEnabled(true);
}

// Shows the page in stages: path check, bounded read, markup check, trial layout by the helper,
// and only then the view. A failing stage leaves the view empty and adds a note, and the wizard
// goes on with its editors.
void TFormWizard::ShowWebPage(rWizardPage* page) {
  // Emptied before the first check, so that a page that is refused does not leave the previous one
  // on view.
  pageAddress_.clear();
  webView_->content.Clear();
  webPage_->clear();
  if (page->pageUri.IsEmpty()) return;
  const rString refusal = WizardWebPathRefusal(page->pageUri);
  if (!refusal.IsEmpty()) {
    rMessageContext::Get()->AddNote(
        rString(rxlt("Wizard: the page \"%1\" is not shown: %2", page->pageUri.c_str(), refusal.c_str())));
    return;
  }
  if (!folder_.IsMade()) return;
  std::string path(page->pageUri.c_str());
  // Wizard files may use either separator; "pages\a.html" becomes "pages/a.html", the form used
  // for the address, the read and the resolving of links.
  std::replace(path.begin(), path.end(), '\\', '/');
  rUri dir = rUri::FromLocalPath(folder_.GetPath());
  // The folder must count as a directory, or the relative path would replace its last part instead
  // of being appended.
  dir.ChangeToDir();
  rUri address(dir, path.c_str());
  address.ChangeScheme("moxel");
  address.ChangeScheme("file");
  pageAddress_ = WizQ(address.GetString()).left(1024);

  std::string text;
  rString reason;
  if (!folder_.ReadFile(path.c_str(), kMaxPageBytes, text, &reason)) {
    rMessageContext::Get()->AddNote(
        rString(rxlt("Wizard: the page \"%1\" is not shown: %2", page->pageUri.c_str(), reason.c_str())));
    return;
  }
  // A page that would hold the program up while it is built or laid out
  // is not shown: its markup is read first, then the helper reads and lays
  // it out with all it names, where it can be stopped.
  rWebMarkup markup = rWebMarkup::Check(QString::fromUtf8(text.data(), qsizetype(text.size())));
  const auto notShown = [page](const QString& why) {
    rMessageContext::Get()->AddNote(rString(
        rxlt("Wizard: the page \"%1\" is not shown: %2", page->pageUri.c_str(), why.toUtf8().constData())));
  };
  if (!markup.ok) return notShown(markup.why);
  // What the page names: a name relative to the page, inside the folder.
  const rString pagePath(path.c_str());
  // Turns a name in the page into the folder path that serves as its key: in "pages/a.html",
  // "img/b.png" becomes "pages/img/b.png". An empty answer means the name is not loaded. pagePath
  // is captured by value because the view receives the keyer too and uses it after this method has
  // returned.
  const rWebLayout::Keyer keyer = [pagePath](int type, const QUrl& name, QString* why) -> QString {
    // Other resource types are turned down without a reason.
    if (type != QTextDocument::ImageResource && type != QTextDocument::StyleSheetResource) return QString();
    rString reason;
    rString resolved;
    if (!name.scheme().isEmpty() || name.hasQuery() || name.hasFragment())
      reason = rxlt("only a name relative to the page is loaded");
    else
      resolved = WizardResourcePath(pagePath, rString(name.toString(QUrl::PrettyDecoded).toUtf8().constData()), &reason);
    if (resolved.IsEmpty()) {
      if (why) *why = WizQ(reason);
      return QString();
    }
    return WizQ(resolved);
  };
  std::size_t total = 0;
  // Reads one resource by its key. It captures locals by reference, so it may only be used during
  // the layout run below, unlike the keyer.
  const rWebLayout::Getter getter = [&](int type, const QString& key, QByteArray* bytes, QString* why) {
    if (total >= kMaxResourcesBytes) {
      *why = WizQ(rxlt("the page names more than it may read"));
      return false;
    }
    std::string data;
    rString reason;
    // The read limit is the smaller of the single limit and what is left of the total: after 26
    // MB, the next file may have at most 6 MB.
    if (!folder_.ReadFile(rString(key.toUtf8().constData()), std::min(kMaxResourceBytes, kMaxResourcesBytes - total),
                          data, &reason)) {
      *why = WizQ(reason);
      return false;
    }
    // Counted before the style check, so a sheet that is left out still uses up part of the total.
    total += data.size();
    *bytes = QByteArray(data.data(), qsizetype(data.size()));
    // A sheet whose rules would make the page too dear to style is left out.
    if (type == QTextDocument::StyleSheetResource &&
        !markup.AdmitStyleRules(rWebMarkup::CountStyleRules(QString::fromUtf8(*bytes)))) {
      *why = WizQ(rxlt("its rules are too many for the page's elements"));
      return false;
    }
    return true;
  };
  rWebLayout::Page request;
  // The helper gets the same checked text, font and width that the view will use, so that its
  // trial matches what is shown later.
  request.text = markup.html;
  request.font = webPage_->document()->defaultFont();
  // The frame takes its width on both sides: a 320 pixel page with a 1 pixel frame leaves 318. The
  // width never falls below 1.
  request.width = std::max(page->pageWidth.value - 2 * webPage_->frameWidth(), 1);
  request.ratio = std::max<qreal>(1.0, webPage_->devicePixelRatioF());
  rWebLayout layout;
  bool ran = false;
  {
    rWebFetch errand(this, WizQ(rxlt("Wizard")));
    ran = errand.Run(
        [&] {
          // The last callback lets the layout be stopped part way, either by the user's cancel or
          // when the errand overruns its time.
          layout =
              rWebLayout::Run(request, keyer, getter, [&errand] { return errand.Cancelled() || errand.Overrun(); });
        },
        [page] { return WizQ(rxlt("Laying out %1", page->pageUri.c_str())); });
  }
  // What the page names and was not loaded: a few by name, the rest counted.
  for (const auto& [name, why] : layout.refused)
    rMessageContext::Get()->AddNote(rString(rxlt("Wizard: \"%1\" of the page \"%2\" is not loaded: %3",
                                                 name.toUtf8().constData(), page->pageUri.c_str(),
                                                 why.toUtf8().constData())));
  // If 12 names were refused and 5 are listed, this note reports the other 7. These notes are
  // added even when the page itself is then not shown.
  if (layout.refusedCount > int(layout.refused.size()))
    rMessageContext::Get()->AddNote(
        rString(rxlt("Wizard: %1 more names of the page \"%2\" are not loaded",
                     std::to_string(layout.refusedCount - int(layout.refused.size())).c_str(), page->pageUri.c_str())));
  if (!ran || layout.stopped) return notShown(WizQ(rxlt("it was given up")));
  if (!layout.ok) return notShown(layout.why);
  layout.Adopt();
  // The document keeps what it loaded by name: a new page starts without
  // the pictures of the last one.
  webPage_->document()->clear();
  // The content goes in before the HTML, because setting the HTML is what makes the document ask
  // for its style sheets and pictures. layout is moved from here and must not be used afterwards.
  webView_->content.Set(std::move(layout), keyer);
  webPage_->setHtml(markup.html);
}

// --- the editor column ----------------------------------------------------------------------

void TFormWizard::BuildColumn(rWizardPage* page) {
  // The rows go without renaming anything as their field loses the focus.
  if (nameEdit_) nameEdit_->removeEventFilter(this);
  // Only direct children are taken, as the label and field of a name row go with their row.
  // Editors release their variable at once, while the widgets die later, since this can run inside
  // one of their own events. Without a parent they are not found again by the next call.
  for (QWidget* w : panelProperties_->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
    if (auto* e = qobject_cast<rVariableEdit*>(w)) e->Associate(nullptr);
    w->hide();
    w->deleteLater();
    w->setParent(nullptr);
  }
  // These pointed into the row just discarded. eventFilter and RenameComponent test them, so
  // clearing them stops any renaming through a stale field.
  nameRow_ = nullptr;
  nameLabel_ = nullptr;
  nameEdit_ = nullptr;
  renamed_ = nullptr;
  int running = 0;
  nameWidth_ = 8;
  valueWidth_ = 8;
  columnWidth_ = 0;
  columnHeight_ = 0;
  // A null page just empties the column; DropWizard and Finish use this to free the template from
  // its editors.
  if (!page) return;

  QList<QWidget*> rows;
  QList<rVariableEdit*> editors;
  for (int i = 0; i < page->GetActionCount(); ++i) {
    rWizardAction* action = page->GetAction(i);
    rSimResource* target = action->GetTarget();
    if (!target) continue;
    // Recognised by its type, because this action has no variables and the loop below would give
    // it no row.
    if (auto* naming = dynamic_cast<rComponentNameAction*>(action)) {
      auto* row = new QFrame(panelProperties_);
      row->setObjectName("PanelComponentName");
      row->setFrameShape(QFrame::NoFrame);
      row->setFixedHeight(RowHeight);
      auto* layout = new QHBoxLayout(row);
      layout->setContentsMargins(0, 0, 0, 0);
      layout->setSpacing(0);
      auto* label = new QLabel(rxlt("Component Name"), row);
      label->setObjectName("LabelComponentName");
      label->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
      auto* edit = new QLineEdit(WizQ(naming->componentName), row);
      edit->setObjectName("EditComponentName");
      layout->addWidget(label);
      layout->addWidget(edit, 1);
      rows.append(row);
      // Only the first row renames and takes part in the widths.
      if (!nameRow_) {
        nameRow_ = row;
        nameLabel_ = label;
        nameEdit_ = edit;
        renamed_ = target;
        label->adjustSize();
        nameWidth_ = label->sizeHint().width() + 8;
        edit->installEventFilter(this);
      }
      continue;
    }
    for (rVariable* v : action->Variables()) {
      // A variable for which no editor is created gets no row.
      rVariableEdit* e = rVariableEdit::CreateVarEdit(v, panelProperties_);
      if (!e) continue;
      e->setParent(panelProperties_);
      e->Associate(v);
      // The action's display name wins over the variable's own name. If both are empty, the editor
      // keeps the label it has.
      const rString label = action->GetDisplayName().IsEmpty() ? v->GetName() : action->GetDisplayName();
      if (!label.IsEmpty()) e->SetEditLabel(label);
      rows.append(e);
      editors.append(e);
    }
  }

  // Widths are settled in a second pass, once every editor exists, so that names and values line
  // up across all rows.
  for (rVariableEdit* e : editors) {
    nameWidth_ = std::max(nameWidth_, e->GetMinNameWidth());
    valueWidth_ = std::max(valueWidth_, e->GetMinValueWidth());
  }
  nameWidth_ = std::clamp(nameWidth_, MinColumn, MaxColumn);
  valueWidth_ = std::clamp(valueWidth_, MinColumn, MaxColumn);
  if (nameLabel_) nameLabel_->setFixedWidth(nameWidth_);

  const int border = 8;
  for (QWidget* row : rows) {
    if (auto* e = qobject_cast<rVariableEdit*>(row)) {
      e->SetNameWidth(nameWidth_);
      e->SetValueWidth(valueWidth_);
    }
    const int height = qobject_cast<rVariableEdit*>(row) ? row->height() : RowHeight;
    // Rows are stacked by hand below an 8 pixel border. Heights of 20 and 24 put them at y = 8 and
    // y = 28, and the column becomes 44 + 16 = 60 high.
    row->setGeometry(border, border + running, nameWidth_ + valueWidth_, height);
    row->show();
    running += height;
  }
  columnHeight_ = running + 2 * border;
  columnWidth_ = nameWidth_ + valueWidth_ + 2 * border;
}

// The event is passed on in every case, so the field still handles the key or the loss of focus
// itself.
bool TFormWizard::eventFilter(QObject* watched, QEvent* event) {
  if (watched == nameEdit_ && nameEdit_) {
    if (event->type() == QEvent::KeyPress) {
      auto* key = static_cast<QKeyEvent*>(event);
      if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) RenameComponent();
    } else if (event->type() == QEvent::FocusOut) {
      // Leaving the field names the component as the field shows it.
      RenameComponent();
    }
  }
  return QDialog::eventFilter(watched, event);
}

// renamed_ is the wizard's template, not owned here. BuildColumn clears it before the template is
// destroyed or handed over.
void TFormWizard::RenameComponent() {
  if (!renamed_ || !nameEdit_) return;
  // An emptied name is refused, as everywhere a node is named.
  if (!nameEdit_->text().isEmpty()) renamed_->SetName(nameEdit_->text().toUtf8().constData());
}

// --- buttons ----------------------------------------------------------------------------------

void TFormWizard::ButtonBackClick() {
  if (pageIndex_ <= 0) return;
  --pageIndex_;
  ShowPage();
}

void TFormWizard::ButtonNextClick() {
  if (!wizard_) return;
  // Next on the last page finishes; a wizard with a single page does so at the first click (0 + 1
  // >= 1).
  if (pageIndex_ + 1 >= wizard_->GetPageCount()) {
    Finish();
    return;
  }
  ++pageIndex_;
  ShowPage();
}

// Null without a manager, without a selection pool, or when the pool's object is of another class,
// so callers must test the answer.
rSimWorldSelection* TFormWizard::WorldSelection() const {
  rSelectionPool* pool = manager_ ? manager_->GetSelectionPool() : nullptr;
  return pool ? dynamic_cast<rSimWorldSelection*>(pool->GetSelectionClass(rSimWorldSelection::ClassID)) : nullptr;
}

// Runs once per load, after the reading command has finished. If the placed component's class is
// still there, it gets back the source address noted in Finish; otherwise the selection returns to
// the layout address and data saved in RunWizard.
void TFormWizard::OnLoadEnded(rCommand*) {
  loadLink_.DisconnectAll();
  if (rSimResourceClass* cls = placedClass_.Get()) {
    if (!templateSource_.GetString().IsEmpty()) cls->SetSourceUri(templateSource_);
  } else if (rSimWorldSelection* world = WorldSelection()) {
    world->GetLayoutUri().SetValue(layoutUri_);
    world->GetComponentData() = layoutRecord_;
  }
  // Both references are let go, so that nothing of this run is carried into the next.
  placedClass_ = nullptr;
  layoutRecord_ = nullptr;
}

// Finish closes the window through here as well, so the dialog's code is Rejected either way; only
// result_ tells a placed component from a cancel.
void TFormWizard::ButtonCancelWizardClick() {
  DropWizard();
  done(QDialog::Rejected);
}

// Without a template or a world root nothing is placed, and the run ends like a cancel.
void TFormWizard::Finish() {
  rSimWorldSelection* world = WorldSelection();
  rSimNode* root = world ? world->GetWorldRootNode() : nullptr;
  if (wizard_ && wizard_->GetTemplate() && root) {
    // The editors must release the variables before the component changes hands, and the name
    // field must not rename it when its row goes.
    BuildColumn(nullptr);
    // From here the wizard no longer destroys the component, so the drop at the end of this method
    // leaves it in the tree.
    rSimResource* component = wizard_->ReleaseTemplate();
    root->AddChild(component);
    component->EvaluateNodeTree(true);
    result_ = component;
    // Kept for OnLoadEnded, which restores this address after the command has done its own work.
    placedClass_ = component->GetResourceClass();
    templateSource_ = placedClass_.Get() ? placedClass_.Get()->GetSourceUri() : rUri();
  }
  ButtonCancelWizardClick();
  // The copied web files go with the run's folder.
  folder_.Remove();
}
