#include "wizard/unitwizard.h"

#include <QApplication>
#include <QByteArray>
#include <QCloseEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QImage>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QPushButton>
#include <QSize>
#include <QSplitter>
#include <QTextBrowser>
#include <QTextDocument>
#include <QUrl>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>
#include <map>
#include <utility>

#include "catalogue/rwebmarkup.h"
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

}  // namespace

// The page view: runs no script, and loads what the page names (pictures,
// style sheets) only from the wizard's own folder, relative to the page;
// anything else (another scheme, an absolute path, a name that leads out of
// the folder, a link) is not loaded. Style sheets count against what the
// page may cost to style, pictures against the page's picture budget, each
// decoded at most at the size it is shown at.
class rWizardWebView : public QTextBrowser {
public:
  rWizardWebView(TFormWizard* form, QWidget* parent) : QTextBrowser(parent), form_(form) {}
  // A refused picture is the placeholder and anything else refused empty
  // bytes, never nothing: for nothing, or for bytes that are no picture, the
  // document would read the name itself, as a local file.
  QVariant loadResource(int type, const QUrl& name) override {
    const QVariant refused =
        type == QTextDocument::ImageResource ? QVariant(rWebPlaceholderPicture()) : QVariant(QByteArray());
    const rWizardFolder* folder = form_->GetFolder();
    if (!folder || !folder->IsMade() || page_.IsEmpty()) return refused;
    rString reason;
    rString path;
    // Only a relative name as the page wrote it.
    if (!name.scheme().isEmpty() || name.hasQuery() || name.hasFragment())
      reason = rxlt("only a name relative to the page is loaded");
    else
      path = WizardResourcePath(page_, rString(name.toString(QUrl::PrettyDecoded).toUtf8().constData()), &reason);
    std::string bytes;
    if (!path.IsEmpty() && folder->ReadFile(path, kMaxResourceBytes, bytes, &reason)) {
      const QByteArray data(bytes.data(), qsizetype(bytes.size()));
      if (type == QTextDocument::ImageResource) {
        const auto found = shown_.find(name);
        const QSize shown = found == shown_.end() ? QSize() : found->second;
        const qreal ratio = std::max<qreal>(1.0, devicePixelRatioF());
        QImage image;
        QString why;
        if (pictures_.Decode(data, QSize(int(std::ceil(shown.width() * ratio)), int(std::ceil(shown.height() * ratio))),
                             &image, &why))
          return QPixmap::fromImage(std::move(image));
        reason = rString(why.toUtf8().constData());
      } else if (type == QTextDocument::StyleSheetResource || type == QTextDocument::HtmlResource) {
        const QString text = QString::fromUtf8(data);
        if (type == QTextDocument::HtmlResource || markup_.AdmitStyleRules(rWebMarkup::CountStyleRules(text)))
          return text;
        reason = rxlt("its rules are too many for the page's elements");
      } else {
        return data;
      }
    }
    rMessageContext::Get()->AddNote(rString(rxlt("Wizard: \"%1\" of the page \"%2\" is not loaded: %3",
                                                 name.toString().toUtf8().constData(), page_.c_str(), reason.c_str())));
    return refused;
  }
  // The page shown, relative to the wizard's folder, as checked, with the
  // size each of its pictures is shown at; an empty page shows nothing.
  void SetPage(const rString& page, const rWebMarkup& markup = rWebMarkup(),
               std::map<QUrl, QSize> shown = std::map<QUrl, QSize>()) {
    page_ = page;
    markup_ = markup;
    shown_ = std::move(shown);
    pictures_ = rWebPictures();
  }

private:
 // Larger files are not read.
 static constexpr std::size_t kMaxResourceBytes = std::size_t(16) << 20;
 TFormWizard* form_;
 rString page_;
 rWebMarkup markup_;
 std::map<QUrl, QSize> shown_;
 rWebPictures pictures_;
};

namespace {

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
  webView_ = new rWizardWebView(this, panelPage_);
  webPage_ = webView_;
  webPage_->setObjectName("WebPage");
  webPage_->setOpenLinks(false);
  webPage_->setOpenExternalLinks(false);
  pageLayout->addWidget(webPage_);
  panelPropBase_ = WizardPanel(splitter_, "PanelPropBase");
  auto* baseLayout = new QVBoxLayout(panelPropBase_);
  baseLayout->setContentsMargins(0, 0, 0, 0);
  panelProperties_ = WizardPanel(panelPropBase_, "PanelProperties");
  baseLayout->addWidget(panelProperties_);
  splitter_->addWidget(panelPage_);
  splitter_->addWidget(panelPropBase_);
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
    b->setAutoDefault(false);
    buttons->addWidget(b);
  }
  outer->addWidget(panelControl_);
  connect(buttonBack_, &QPushButton::clicked, this, [this] { ButtonBackClick(); });
  connect(buttonNext_, &QPushButton::clicked, this, [this] { ButtonNextClick(); });
  connect(buttonCancel_, &QPushButton::clicked, this, [this] { ButtonCancelWizardClick(); });
  buttonBack_->setEnabled(false);
  buttonNext_->setEnabled(false);

  RunModal = [](TFormWizard& form) { return form.exec(); };

  Connect(rWizardReader::Instance()->GetReadEvent(), this, &TFormWizard::RunWizard, &readerLink_);
  main_ = FindMainWindow(owner);
  if (!rASSERT(main_)) return;
  if (rCommander* commander = main_->GetCommandManager()) manager_ = &commander->GetManager();
}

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
  struct Running {
    bool& flag;
    explicit Running(bool& f) : flag(f) { flag = true; }
    ~Running() { flag = false; }
  } running(running_);
  DropWizard();
  pageIndex_ = 0;
  result_ = nullptr;
  givenName_ = QString();
  result = nullptr;
  placedClass_ = nullptr;
  wizard_ = LoadWizard(stream, manager_, info);
  if (!wizard_) return;

  loadLink_.DisconnectAll();
  if (rSimWorldSelection* world = WorldSelection()) {
    layoutUri_ = world->GetLayoutUri().GetValue();
    layoutRecord_ = world->GetComponentData();
  }
  if (rCommand* reading = manager_ ? manager_->GetActiveCommand() : nullptr)
    Connect(reading->GetPostExecuteEvent(), this, &TFormWizard::OnLoadEnded, &loadLink_);

  // The web files go into a folder of this run alone, removed when the run
  // ends, however it ends.
  struct RunFolder {
    rWizardFolder& folder;
    ~RunFolder() { folder.Remove(); }
  } runFolder{folder_};
  rString reason;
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
  if (isVisible()) hide();
  result = result_;
}

void TFormWizard::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  ShowPage();
}

void TFormWizard::closeEvent(QCloseEvent* event) {
  DropWizard();
  QDialog::closeEvent(event);
}

void TFormWizard::reject() {
  DropWizard();
  QDialog::reject();
}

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
  resize(pageWidth + SplitterWidth + columnWidth_,
         std::max(pageHeight, columnHeight_) + ControlHeight + CaptionAllowance);
  splitter_->setSizes({pageWidth, std::max(0, width() - pageWidth - SplitterWidth)});

  buttonBack_->setEnabled(pageIndex_ > 0);
  const bool last = wizard_->GetPageCount() == pageIndex_ + 1;
  buttonNext_->setText(rxlt(last ? "Finish" : "Next"));
  buttonNext_->setEnabled(true);
}

void TFormWizard::ShowWebPage(rWizardPage* page) {
  pageAddress_.clear();
  webView_->SetPage(rString());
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
  std::replace(path.begin(), path.end(), '\\', '/');
  rUri dir = rUri::FromLocalPath(folder_.GetPath());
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
  // is not shown; its pictures are decoded at the size the page shows them.
  const rWebMarkup markup = rWebMarkup::Check(QString::fromUtf8(text.data(), qsizetype(text.size())));
  if (!markup.ok) {
    rMessageContext::Get()->AddNote(rString(
        rxlt("Wizard: the page \"%1\" is not shown: %2", page->pageUri.c_str(), markup.why.toUtf8().constData())));
    return;
  }
  std::map<QUrl, QSize> shown;
  {
    // Read with its style sheets (through the view, which checks what they
    // cost), so that what they make of the page counts in its height; its
    // pictures are not read yet, so one without a height counts as the
    // highest a picture may be.
    webView_->SetPage(path.c_str(), markup);
    rWebPageProbe probe{QUrl(), [this](int type, const QUrl& name) {
                          return type == QTextDocument::StyleSheetResource ? webView_->loadResource(type, name)
                                                                           : QVariant();
                        }};
    probe.setDefaultFont(webPage_->document()->defaultFont());
    probe.setHtml(markup.html);
    for (const std::pair<QUrl, QSize>& picture : probe.Pictures()) shown[picture.first] = picture.second;
    const QString why = rWebMarkup::CheckHeight(probe.Height({}));
    if (!why.isEmpty()) {
      webView_->SetPage(rString());
      rMessageContext::Get()->AddNote(rString(
          rxlt("Wizard: the page \"%1\" is not shown: %2", page->pageUri.c_str(), why.toUtf8().constData())));
      return;
    }
  }
  webView_->SetPage(path.c_str(), markup, std::move(shown));
  webPage_->setHtml(markup.html);
}

// --- the editor column ----------------------------------------------------------------------

void TFormWizard::BuildColumn(rWizardPage* page) {
  // The rows go without renaming anything as their field loses the focus.
  if (nameEdit_) nameEdit_->removeEventFilter(this);
  for (QWidget* w : panelProperties_->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
    if (auto* e = qobject_cast<rVariableEdit*>(w)) e->Associate(nullptr);
    w->hide();
    w->deleteLater();
    w->setParent(nullptr);
  }
  nameRow_ = nullptr;
  nameLabel_ = nullptr;
  nameEdit_ = nullptr;
  renamed_ = nullptr;
  int running = 0;
  nameWidth_ = 8;
  valueWidth_ = 8;
  columnWidth_ = 0;
  columnHeight_ = 0;
  if (!page) return;

  QList<QWidget*> rows;
  QList<rVariableEdit*> editors;
  for (int i = 0; i < page->GetActionCount(); ++i) {
    rWizardAction* action = page->GetAction(i);
    rSimResource* target = action->GetTarget();
    if (!target) continue;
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
      // A name the user gave on an earlier visit of the page stays.
      auto* edit = new QLineEdit(givenName_.isNull() ? WizQ(naming->componentName) : givenName_, row);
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
      rVariableEdit* e = rVariableEdit::CreateVarEdit(v, panelProperties_);
      if (!e) continue;
      e->setParent(panelProperties_);
      e->Associate(v);
      const rString label = action->GetDisplayName().IsEmpty() ? v->GetName() : action->GetDisplayName();
      if (!label.IsEmpty()) e->SetEditLabel(label);
      rows.append(e);
      editors.append(e);
    }
  }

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
    row->setGeometry(border, border + running, nameWidth_ + valueWidth_, height);
    row->show();
    running += height;
  }
  columnHeight_ = running + 2 * border;
  columnWidth_ = nameWidth_ + valueWidth_ + 2 * border;
}

bool TFormWizard::eventFilter(QObject* watched, QEvent* event) {
  if (watched == nameEdit_ && nameEdit_) {
    if (event->type() == QEvent::KeyPress) {
      auto* key = static_cast<QKeyEvent*>(event);
      if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) RenameComponent(true);
    } else if (event->type() == QEvent::FocusOut) {
      RenameComponent(false);
    }
  }
  return QDialog::eventFilter(watched, event);
}

void TFormWizard::RenameComponent(bool always) {
  if (!renamed_ || !nameEdit_) return;
  // Leaving the field or the page without typing keeps the name as it is.
  if (!always && !nameEdit_->isModified()) return;
  nameEdit_->setModified(false);
  givenName_ = nameEdit_->text();
  renamed_->SetName(givenName_.toUtf8().constData());
}

// --- buttons ----------------------------------------------------------------------------------

void TFormWizard::ButtonBackClick() {
  if (pageIndex_ <= 0) return;
  // A name typed without Enter is taken as the page is left.
  RenameComponent(false);
  --pageIndex_;
  ShowPage();
}

void TFormWizard::ButtonNextClick() {
  if (!wizard_) return;
  RenameComponent(false);
  if (pageIndex_ + 1 >= wizard_->GetPageCount()) {
    Finish();
    return;
  }
  ++pageIndex_;
  ShowPage();
}

rSimWorldSelection* TFormWizard::WorldSelection() const {
  rSelectionPool* pool = manager_ ? manager_->GetSelectionPool() : nullptr;
  return pool ? dynamic_cast<rSimWorldSelection*>(pool->GetSelectionClass(rSimWorldSelection::ClassID)) : nullptr;
}

void TFormWizard::OnLoadEnded(rCommand*) {
  loadLink_.DisconnectAll();
  if (rSimResourceClass* cls = placedClass_.Get()) {
    if (!templateSource_.GetString().IsEmpty()) cls->SetSourceUri(templateSource_);
  } else if (rSimWorldSelection* world = WorldSelection()) {
    world->GetLayoutUri().SetValue(layoutUri_);
    world->GetComponentData() = layoutRecord_;
  }
  placedClass_ = nullptr;
  layoutRecord_ = nullptr;
}

void TFormWizard::ButtonCancelWizardClick() {
  DropWizard();
  done(QDialog::Rejected);
}

void TFormWizard::Finish() {
  rSimWorldSelection* world = WorldSelection();
  rSimNode* root = world ? world->GetWorldRootNode() : nullptr;
  if (wizard_ && wizard_->GetTemplate() && root) {
    BuildColumn(nullptr);
    rSimResource* component = wizard_->ReleaseTemplate();
    root->AddChild(component);
    component->EvaluateNodeTree(true);
    result_ = component;
    placedClass_ = component->GetResourceClass();
    templateSource_ = placedClass_.Get() ? placedClass_.Get()->GetSourceUri() : rUri();
  }
  ButtonCancelWizardClick();
  // The copied web files go with the run's folder.
  folder_.Remove();
}
