/*
 * Wraps a property panel in two frames that differ in which side decides the height. The behaviour
 * frame fixes its height to that of the rows and gives them its width. The feature frame takes the
 * rows' height once, on association, and from then on stretches the inner panel over its own
 * contents. Events of the inner panel arrive through lambdas and are passed on with the outer
 * frame as sender.
 */
#include "editors/robjectpanels.h"

#include <QResizeEvent>

#include "editors/rreferenceedits.h"
#include "scene/rvariable.h"
#include "scene/rvariablespace.h"
#include "service/rfeature.h"
#include "simulation/functionality/rfunctionality.h"
#include "simulation/resource/rsimresource.h"

// --- rFunctionalityPropertyPanel ---

rFunctionalityPropertyPanel::rFunctionalityPropertyPanel(QWidget* owner)
    : QFrame(owner), panel_(new rPropertyPanel(this)) {
  setFrameShape(QFrame::NoFrame);
  // The inner panel keeps SameNamespaceOnly: the behaviour's own rows only.
  panel_->OnSetupChange = [this](QObject* sender) { PanelSetupChanged(sender); };
  panel_->OnPropertyShow = [this](QObject* sender, rVariable* v, rPropAction& action) {
    HOnPropShow(sender, v, action);
  };
}

rFunctionalityPropertyPanel::~rFunctionalityPropertyPanel() {
  // The inner panel may still raise its events while it goes.
  panel_->OnSetupChange = nullptr;
  panel_->OnPropertyShow = nullptr;
}

void rFunctionalityPropertyPanel::SetCommandManager(rCommander* commander) {
  commandManager_ = commander;
  panel_->SetCommandManager(commander);
}

void rFunctionalityPropertyPanel::Associate(rFunctionality* f) {
  // Stored before the inner panel is touched, because FitHeight reads it whenever a setup change
  // arrives, also during the association below.
  functionality_ = f;
  rSimResource* component = f ? f->GetResource() : nullptr;
  if (!component) {
    panel_->Associate(nullptr);
    // Comes after the inner panel is emptied: for a behaviour without a component functionality_
    // is set, so a FitHeight run in between would give the inner panel's height instead of 0.
    setFixedHeight(0);
    return;
  }
  panel_->Associate(component->GetVariableSpace(), f->GetName());
  FitHeight();
  HOnResize();
}

void rFunctionalityPropertyPanel::FitHeight() { setFixedHeight(functionality_ ? panel_->height() : 0); }

void rFunctionalityPropertyPanel::PanelSetupChanged(QObject*) {
  FitHeight();
  if (OnSetupChange) {
    // Called through a copy, so a handler that replaces or clears OnSetupChange does not destroy
    // the function it is running in.
    NotifyEvent event = OnSetupChange;
    event(this);
  }
}

void rFunctionalityPropertyPanel::HOnPropShow(QObject*, rVariable* variable, rPropAction& action) {
  // Can only hide a row: without the flag, or without a variable, action keeps the value it came
  // in with.
  if (variable && (variable->GetFlags() & rVariable::HiddenInBehaviour)) action = paHide;
}

// Imposes the width only. The height is handed back unchanged because FitHeight takes it as the
// height of the rows.
void rFunctionalityPropertyPanel::HOnResize() { panel_->resize(contentsRect().width(), panel_->height()); }

void rFunctionalityPropertyPanel::resizeEvent(QResizeEvent* event) {
  QFrame::resizeEvent(event);
  HOnResize();
}

// --- rFeaturePropertyPanel ---

rFeaturePropertyPanel::rFeaturePropertyPanel(QWidget* owner) : QFrame(owner), panel_(new rPropertyPanel(this)) {
  setFrameShape(QFrame::NoFrame);
  setLineWidth(0);
  panel_->OnPropertyEdit = [this](QObject* sender, rVariable* v) { PropChanged(sender, v); };
}

rFeaturePropertyPanel::~rFeaturePropertyPanel() { panel_->OnPropertyEdit = nullptr; }

void rFeaturePropertyPanel::Associate(rFeatureNode* feature) {
  feature_ = feature;
  if (!feature) {
    panel_->Associate(nullptr);
    return;
  }
  // The inner panel lays its rows out at its own height first; this panel
  // takes that height, then the inner one fills it again.
  fill_ = false;
  panel_->AssociateLocal(&feature->GetVariableSpace(), nullptr);
  // A feature's expression may name a parameter of its component that the
  // user makes next, as a link's may.
  for (int i = 0; i < panel_->EditorCount(); ++i)
    if (auto* row = qobject_cast<rExpressionVarEdit*>(panel_->EditorAt(i))) row->KeepUnknownNames = true;
  resize(width(), panel_->height());
  fill_ = true;
  // Needed besides resizeEvent: Qt sends no resize event when the size stays the same and holds it
  // back while the widget is hidden, so the inner panel would otherwise keep its own geometry.
  panel_->setGeometry(contentsRect());
  updateGeometry();
}

QSize rFeaturePropertyPanel::sizeHint() const {
  const QMargins m = contentsMargins();
  // Columns of 80 and 120 with margins of 2 on each side ask for a width of 204.
  return QSize(panel_->GetNameWidth() + panel_->GetValueWidth() + m.left() + m.right(),
               panel_->GetTotalHeight() + m.top() + m.bottom());
}

QSize rFeaturePropertyPanel::minimumSizeHint() const {
  const QMargins m = contentsMargins();
  // Width 0 lets a layout squeeze the columns, while the height still asks for every row.
  return QSize(0, panel_->GetTotalHeight() + m.top() + m.bottom());
}

void rFeaturePropertyPanel::PropChanged(QObject*, rVariable* variable) {
  if (!OnPropertyChange) return;
  VariableEvent event = OnPropertyChange;
  event(this, variable);
}

void rFeaturePropertyPanel::resizeEvent(QResizeEvent* event) {
  QFrame::resizeEvent(event);
  if (fill_) panel_->setGeometry(contentsRect());
}
