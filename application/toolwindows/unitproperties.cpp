#include "toolwindows/unitproperties.h"

#include <QFrame>
#include <QResizeEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QTabBar>

#include <algorithm>

#include "commands/rcommander.h"
#include "editors/rpropertytabcontrol.h"
#include "editors/rvariableedit.h"
#include "foundation/rassert.h"
#include "local/rxlt.h"
#include "mainwindow/rappcontext.h"
#include "mainwindow/unitmain.h"
#include "scene/rmessage.h"
#include "scene/rvariable.h"
#include "service/rcommandmanager.h"
#include "service/rselection.h"
#include "simulation/commands/rsimresourceselection.h"
#include "simulation/engine/rsimengine.h"
#include "simulation/resource/rsimresource.h"
#include "teach/rwexselectors.h"
#include "teach/rwexstatementgrid.h"
#include "toolwindows/rformregistry.h"

ZS_REGISTER_FORM("FormProperties", TFormProperties)

namespace {
// Floating, the window is this much higher than its tabs.
constexpr int kFrameAllowance = 28;
}  // namespace

TFormProperties::TFormProperties(QWidget* owner) : QWidget(owner, Qt::Window | Qt::WindowStaysOnTopHint) {
  setObjectName("FormProperties");
  setWindowTitle(rxlt("Param"));
  move(573, 130);
  resize(208, 289);

  label_ = new rCurrentResourceLabel(this);
  label_->setObjectName("CurrentResourceLabel");
  label_->setGeometry(32, 24, 106, 13);
  label_->setText("CurrentResourceLabel");
  label_->hide();

  // Rows that do not fit the window (a docked window is as high as its
  // dock) scroll, as a form scrolls its controls: without it the rows below
  // the dock's edge could be neither seen nor edited.
  scroll_ = new QScrollArea(this);
  scroll_->setObjectName("ScrollBoxParameters");
  scroll_->setFrameShape(QFrame::NoFrame);
  scroll_->setWidgetResizable(false);
  scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  scroll_->setGeometry(rect());
  tabs_ = new rPropertyTabControl;
  tabs_->setObjectName("PropertyTabControl");
  tabs_->setToolTip(rxlt("Component Parameters"));
  tabs_->setGeometry(0, 0, 200, 261);
  scroll_->setWidget(tabs_);
  tabs_->hide();

  appContext_ = new rAppContext(this);
  appContext_->setObjectName("rAppContext1");
  appContext_->SetRegName("Parameters");
  appContext_->AddSelGroup("DefaultOrder");
  connect(appContext_, &rAppContext::OnActivated, this, [this](QObject*) { FormShow(); });
  connect(appContext_, &rAppContext::OnDeactivated, this, [this](QObject*) { FormHide(); });

  main_ = FindMainWindow(owner);
  if (!rASSERT(main_)) return;
  label_->SetCommandManager(main_->GetCommandManager());
  tabs_->SetCommandManager(main_->GetCommandManager());
  tabs_->SetSimContext(main_->GetSimContext());
  tabs_->OnValueChanged = [this](QObject* sender) { PropertyTabControlValueChanged(sender); };
  tabs_->OnSizeChanged = [this](QObject*) { PropertyTabControlSizeChanged(); };
  label_->OnChanged = [this](QObject*) { CurrentResourceLabelChanged(); };
  FormCreate();
}

TFormProperties::~TFormProperties() {
  FormDestroy();
  label_->OnChanged = nullptr;
  tabs_->OnValueChanged = nullptr;
  tabs_->OnSizeChanged = nullptr;
}

void TFormProperties::FormCreate() {
  if (!main_) return;
  main_->RegisterAppContext(appContext_);
  if (rCommander* commander = main_->GetCommandManager())
    if (rSelectionPool* pool = commander->GetManager().GetSelectionPool())
      selection_ = dynamic_cast<rSimResourceSelection*>(pool->GetSelectionClass(rSimResourceSelection::ClassID));
}

rSimResource* TFormProperties::GetResource() const { return tabs_->GetResource(); }

void TFormProperties::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  FormShow();
}

void TFormProperties::hideEvent(QHideEvent* event) {
  QWidget::hideEvent(event);
  FormHide();
}

void TFormProperties::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  FormResize();
}

void TFormProperties::FormShow() { CurrentResourceLabelChanged(); }

void TFormProperties::FormHide() {}

void TFormProperties::FormDestroy() {}

void TFormProperties::FormResize() {
  scroll_->setGeometry(rect());
  // The rows take the width; the scroll bar, when the tabs need one, keeps
  // its own.
  int width = scroll_->width();
  if (!tabs_->isHidden() && tabs_->height() > scroll_->height())
    width -= scroll_->verticalScrollBar()->sizeHint().width();
  tabs_->resize(std::max(0, width), tabs_->height());
}

void TFormProperties::CurrentResourceLabelChanged() {
  tabs_->hide();
  tabs_->Associate(dynamic_cast<rSimResource*>(label_->GetResource()));
  tabs_->setVisible(tabs_->GetResource() != nullptr);
}

void TFormProperties::PropertyTabControlSizeChanged() {
  tabs_->setVisible(tabs_->GetTabBar()->count() > 0);
  if (!tabs_->isHidden()) {
    if (!isWindow()) {
      // Docked, the window fills its parent's client height. It sets no
      // maximum of its own there: a docked window's maximum caps its dock
      // window, so a height taken before the dock's first layout would keep
      // the dock that small.
      setMaximumHeight(QWIDGETSIZE_MAX);
      resize(width(), parentWidget()->contentsRect().height());
    } else {
      const int height = tabs_->height() + kFrameAllowance;
      setMaximumHeight(height);
      resize(width(), height);
    }
  }
  FormResize();
}

void TFormProperties::PostApplyFailure(rSimResource* component, const rString& variable, const rString& reason) {
  rMessageContext* context = rMessageContext::Get();
  if (!context) return;
  const char* name = component->GetName();
  const rString text = rxlt("%1: the change of %2 could not be applied", name ? name : "", variable.c_str());
  context->AddError(text + ": " + reason);
}

void TFormProperties::PropertyTabControlValueChanged(QObject* sender) {
  // The tabs hold the component weakly: one that died meanwhile is none.
  rSimResource* component = tabs_->GetResource();
  if (!component) return;
  // Every editor is answered by its variable's flags, whatever its kind.
  auto* editor = qobject_cast<rVariableEdit*>(sender);
  rVariable* variable = editor ? editor->GetVariable() : nullptr;
  if (!variable) return;
  // Read before the component changes: a rebuild may replace the variable.
  const unsigned flags = variable->GetFlags();
  const rString variableName = variable->GetName();
  // A behaviour that throws while the component is rebuilt, configured or
  // updated is reported; the edit stays and the view is drawn as it is.
  try {
    if (flags & rVariable::Rebuild) {
      if (!component->IsUnique()) component->MakeUnique(true);
      component->EvaluateNodeTree(true);
      if (selection_) selection_->RefreshSelection();
    }
    if (flags & rVariable::Reconfigure) component->Configure(nullptr);
    if (flags & rVariable::Update) {
      // At the time of the engine the component runs on (-1 without one).
      rSimEngine* engine = component->GetEngine();
      component->Update(engine ? engine->GetTime() : -1.0, rSimNode::UpdateOptions(0));
    }
  } catch (const rMessage& m) {
    PostApplyFailure(component, variableName, m.GetText());
  } catch (const std::exception& e) {
    PostApplyFailure(component, variableName, e.what());
  }
  if (main_) main_->RequestRender(false);
}
