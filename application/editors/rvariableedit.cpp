/*
 * Picks the property editor that suits a variable's type and carries changes between the two.
 * CreateVarEdit turns the type into a row number and the row into an editor; Associate then binds
 * the variable and fills the editor from it. A user's edit enters at NotifyChange, which either
 * writes it through ApplyChanges at once or, in apply/cancel mode, only raises a request. Changes
 * of the variable come back through the two varcb handlers, and applying_ keeps an editor's own
 * write from being echoed into it. What a save would write, compared before and after an edit,
 * decides whether the world is marked as modified.
 */
#include "editors/rvariableedit.h"

#include "commands/rcommander.h"

#include "editors/rdialogbuttonedits.h"
#include "editors/rinterfacevaredits.h"
#include "editors/rlistedits.h"
#include "editors/rmaterialvaredit.h"
#include "editors/rreferenceedits.h"
#include "editors/rrouterulechooser.h"
#include "editors/rscalaredits.h"
#include "editors/rvaluerulechooser.h"
#include "editors/rvectoredits.h"
#include "foundation/rmatrix.h"
#include "foundation/rstream.h"
#include "foundation/ruri.h"
#include "foundation/rvector.h"
#include "rt/rtcmdevent.h"
#include "rt/rtpointervariable.h"
#include "rt/rtvariable.h"
#include "scene/rexpressionvariable.h"
#include "scene/rmessage.h"
#include "scene/rmemovariable.h"
#include "scene/rmultivaluevariable.h"
#include "scene/rpointervariable.h"
#include "scene/rvariable.h"
#include "service/rcommandmanager.h"
#include "service/rmatreader.h"
#include "simulation/control/rsimcontroller.h"
#include "simulation/functionality/raccumovementpath.h"
#include "simulation/functionality/rbidirectionalpath.h"
#include "simulation/functionality/rbucketmoverpath.h"
#include "simulation/functionality/rcontainerfiller.h"
#include "simulation/functionality/rdocumentlinks.h"
#include "simulation/functionality/rmovementpath.h"
#include "simulation/functionality/rresourcecreator.h"
#include "simulation/functionality/rsimcontainer.h"
#include "simulation/functionality/rsimflowproxy.h"
#include "simulation/functionality/rsimpatterncontainer.h"
#include "simulation/functionality/rsimsignalmap.h"
#include "simulation/functionality/rsimvariablecreator.h"
#include "simulation/interface/rsimexportlist.h"
#include "simulation/interface/rsiminterface.h"
#include "simulation/resource/rsimnode.h"
#include "simulation/resource/rsimnodeclass.h"
#include "simulation/rules/rsimrouting.h"
#include "simulation/rules/rsimrulevariables.h"

namespace {

template <class T>
bool rVarEditIs(const rVariable* v) {
  // The cast of a null pointer gives null, so a null variable matches no type.
  return dynamic_cast<const T*>(v) != nullptr;
}

template <class... T>
bool rVarEditIsAny(const rVariable* v) {
  // The fold tries the types from left to right and stops at the first match.
  return (rVarEditIs<T>(v) || ...);
}

// The behaviours with material-flow ports, whose references get the
// connection editor.
bool rVarEditHasFlowPorts(const rFunctionality* f) {
  // A null behaviour fails each cast, so an empty reference counts as having no ports.
  return dynamic_cast<const rSimContainer*>(f) || dynamic_cast<const rBiDirectionalPath*>(f) ||
         dynamic_cast<const rAccuMovementPath*>(f) || dynamic_cast<const rBucketMoverPath*>(f) ||
         dynamic_cast<const rMovementPath*>(f) || dynamic_cast<const rResourceCreator*>(f) ||
         dynamic_cast<const rSimVariableCreator*>(f) || dynamic_cast<const rContainerFiller*>(f) ||
         dynamic_cast<const rSimRouting*>(f) || dynamic_cast<const rSimFlowProxy*>(f);
}

// What a save writes of a variable's value. A pointer's reference text
// names its object only while a save numbers the nodes, so the object
// itself is compared too.
struct rVarEditImage {
  std::string text;
  // Kept for its identity alone; it stays null for a variable that is no pointer, so there the
  // text decides.
  const void* target = nullptr;
  bool operator==(const rVarEditImage&) const = default;
};

rVarEditImage rVarEditImageOf(rVariable* v) {
  rVarEditImage image;
  // No variable gives the empty image, so two null variables compare equal.
  if (!v) return image;
  rMemoryStream text;
  v->WriteValue(&text);
  image.text = text.GetText();
  if (auto* pointer = dynamic_cast<rPointerVariable*>(v)) image.target = pointer->GetRawTarget();
  return image;
}

}  // namespace

// The first matching test wins, so their order is part of the result: a type that would also pass
// a later, more general test must stand before it. The numbers are shared with the switch in
// CreateVarEdit and have to change together with it. 0 means that no editor fits.
int rVariableEdit::EditorRow(const rVariable* v) {
  if (!v) return 0;
  if (rVarEditIsAny<rTEnumVariable<double>, rTEnumVariable<int>, rTEnumVariable<rString>>(v)) return 1;
  if (rVarEditIsAny<rTStepVariable<double>, rTStepVariable<int>, rTStepVariable<rString>>(v)) return 2;
  if (rVarEditIs<rTVariable<double>>(v)) return 3;
  if (rVarEditIs<rTVariable<int>>(v)) return 4;
  if (rVarEditIs<rTVariable<bool>>(v)) return 5;
  if (rVarEditIs<rMemoVariable>(v)) return 6;
  if (rVarEditIs<rTVariable<rString>>(v)) return 7;
  if (rVarEditIs<rTVariable<rUri>>(v)) return 8;
  if (rVarEditIs<rTVariable<rVector>>(v)) return 9;
  if (rVarEditIs<rTVariable<rMatrix>>(v)) return 10;
  if (rVarEditIs<rPointerVariable>(v)) return 11;
  if (rVarEditIs<rExpressionVariable>(v)) return 12;
  if (rVarEditIs<rMultiValueVariable>(v)) return 13;
  if (rVarEditIs<rTReferenceVariable<rSimInterface>>(v)) return 14;
  if (rVarEditIs<rTReferenceVariable<rDocumentLinks>>(v)) return 15;
  if (rVarEditIs<rTReferenceVariable<rSimController>>(v)) return 16;
  // This row depends on the present target as well as on the type: without a target, or with one
  // that has no flow ports, the search goes on with the rows below. The same variable can
  // therefore get another row once its reference changes.
  if (auto* r = dynamic_cast<const rTReferenceVariable<rFunctionality>*>(v))
    if (rVarEditHasFlowPorts(r->Get())) return 17;
  if (rVarEditIs<rMaterialVariable>(v)) return 18;
  if (rVarEditIs<rTReferenceVariable<rSimExportList>>(v)) return 19;
  if (rVarEditIs<rTReferenceVariable<rSimSignalMap>>(v)) return 20;
  if (rVarEditIs<rSimRouteVariable>(v)) return 21;
  if (rVarEditIs<rTReferenceVariable<rSimPatternContainer>>(v)) return 22;
  if (rVarEditIs<rTSimValueVariable<double>>(v)) return 23;
  if (rVarEditIs<rTVariable<short>>(v)) return 24;
  return 0;
}

// The variable serves only to choose the class; the editor comes back unbound and shows nothing of
// it until Associate is called. Callers must expect null.
rVariableEdit* rVariableEdit::CreateVarEdit(rVariable* variable, QWidget* owner) {
  // Rows whose editor is not built yet create nothing: the variable gets no
  // row, as one that no row takes.
  switch (EditorRow(variable)) {
    case 1:
      return new rEnumVarComboBox(owner);
    case 2:
      return new rStepVarComboBox(owner);
    case 3:
      return new rDoubleVarEdit(owner);
    case 4:
      return new rIntVarEdit(owner);
    case 5:
      return new rBoolVarCheckBox(owner);
    case 6:
      return new rMemoVarEdit(owner);
    case 7:
      return new rStringVarEdit(owner);
    case 8:
      return new rUriVarEdit(owner);
    case 9:
      return new rVectorVarEdit3(owner);
    case 10:
      return new rMatrixVarEdit6(owner);
    case 11:
      return new rPointerVarEdit(owner);
    case 12:
      return new rExpressionVarEdit(owner);
    case 13:
      return new rMultiVarEdit(owner);
    case 14:
      return new rInterfaceVarEdit(owner);
    case 15:
      return new rDocumentLinksVarEdit(owner);
    case 16:
      return new rJointVarEdit(owner);
    case 17:
      return new rConnectionVarEdit(owner);
    case 18:
      return new rMaterialVarEdit(owner);
    case 19:
      return new dIzuzFrameListEdit(owner);
    case 20:
      return new rSignalMapEdit(owner);
    case 21:
      return new rRuleResultComboBox(owner);
    case 22:
      return new rPatternVarEdit(owner);
    case 23:
      return new rValueRuleResultEdit(owner);
    case 24:
      return new rButtonVarButton(owner);
    // Rows 1 to 24 each have a case, so this is reached for row 0: a null variable or a type that
    // no test took.
    default:
      return nullptr;
  }
}

rVariableEdit::rVariableEdit(QWidget* owner) : QFrame(owner) {
  setFrameShape(QFrame::NoFrame);
  setLineWidth(0);
  setContentsMargins(0, 0, 0, 0);
}

// Cuts the event links first, so that a variable that outlives the editor no longer calls into it.
rVariableEdit::~rVariableEdit() { links_.DisconnectAll(); }

bool rVariableEdit::Associate(rVariable* variable) {
  // The old links go before the new variable is stored; otherwise the previous variable would
  // still drive this editor. Binding the same variable again does not double its links either.
  links_.DisconnectAll();
  variable_ = variable;
  if (variable_) {
    Connect(variable_->changeEvent, this, &rVariableEdit::varcbOnChanged, &links_);
    Connect(variable_->setupChangeEvent, this, &rVariableEdit::varcbOnSetupChanged, &links_);
  }
  // Runs for null too, so each editor's Initialize has to cope with having no variable.
  Initialize(variable_);
  return variable_ != nullptr;
}

void rVariableEdit::NotifyChange() {
  if (!useApplyCancel_) {
    ApplyChanges();
    return;
  }
  // In apply/cancel mode the variable stays untouched here; the edit waits for a call of
  // ApplyChanges.
  Raise(OnChangeRequest);
}

void rVariableEdit::ApplyChanges() {
  // Remembered because UpdateVariable may lead to another variable being bound to this editor.
  rVariable* edited = variable_;
  const rVarEditImage before = rVarEditImageOf(edited);
  // While this is set, varcbOnChanged does not refresh the editor from the value it is just
  // writing.
  applying_ = true;
  try {
    UpdateVariable();
  } catch (...) {
    // The flag must fall on a failure as well, or the editor would ignore later changes of its
    // variable. The exception goes on to the caller, with neither the modified mark nor OnEdited.
    applying_ = false;
    throw;
  }
  applying_ = false;
  // A write that made the owner bind another variable rebuilt what the
  // editor shows: that is a change too.
  if (variable_ != edited || rVarEditImageOf(edited) != before) MarkLayoutChanged(commandManager_);
  // Raised even when the value came out the same.
  Raise(OnEdited);
}

// Gives the component's saved text, for comparing two states of it. The result is empty for a null
// component, a failed write or a stream error. Existing node and class numbers of the component
// are lost, as both end at 0.
std::optional<std::string> rVariableEdit::ComponentImage(rSimNode* component) {
  if (!component) return std::nullopt;
  // The component's block as a save writes it, numbered on its own. Only
  // its own numbers are cleared, those of its nodes and of the classes they
  // use, before (so that its classes are numbered afresh each time) and
  // after: clearing all of them, as a save does, walks every node of the
  // layout.
  const auto clear = [component] {
    component->Walk(
        [](rSimNode* n, void*) {
          n->SetId(0);
          if (rSimNodeClass* cls = n->Class()) cls->SetClassId(0);
        },
        nullptr);
  };
  rMemoryStream text;
  bool written = false;
  clear();
  try {
    component->RenumberNodes();
    written = component->Write(&text) && text.GetError() == rStream::NoError;
  } catch (const rMessage&) {
    // A message thrown while writing counts as a failed write, so the clearing below still takes
    // place.
    written = false;
  }
  clear();
  if (!written) return std::nullopt;
  return text.GetText();
}

void rVariableEdit::MarkLayoutChanged(rCommander* commander) {
  // An editor without a commander marks nothing.
  if (commander) commander->GetManager().SetWorldModified();
}

void rVariableEdit::SetUseApplyCancel(bool on) {
  if (on == useApplyCancel_) return;
  // Leaving the mode writes what is pending first. The flag is still on during that write, so the
  // variable's events do not refresh the editor, and if the write throws, the mode stays on.
  if (!on) ApplyChanges();
  useApplyCancel_ = on;
}

void rVariableEdit::SetEditLabel(const rString& text) {
  if (text == editLabel_) return;
  editLabel_ = text;
  SetLabelText(editLabel_.c_str());
}

void rVariableEdit::SetNameWidth(int width) {
  if (width == nameWidth_) return;
  nameWidth_ = width;
  DimChange();
}

void rVariableEdit::SetValueWidth(int width) {
  if (width == valueWidth_) return;
  valueWidth_ = width;
  DimChange();
}

void rVariableEdit::SetEnabled(bool on) {
  // The first call is Qt's own and greys the widget; the second lets the derived editor adjust its
  // controls.
  setEnabled(on);
  Enable(on);
}

void rVariableEdit::varcbOnChanged(rVariable* variable) {
  // In apply/cancel mode a refresh would overwrite input not yet applied, so the editor keeps its
  // content. Listeners of OnValueChanged are told in either case.
  if (!useApplyCancel_ && !applying_) OnChanged(variable);
  Raise(OnValueChanged);
}

void rVariableEdit::varcbOnSetupChanged(rVariable* variable) {
  // Unlike a value change, a setup change is let through during the editor's own write, so
  // UpdateVariable can find its controls refilled by Initialize before it returns.
  if (!useApplyCancel_) OnSetup(variable);
  Raise(OnSetupChanged);
}

void rVariableEdit::OnSetup(rVariable*) {
  Initialize(variable_);
  // Refilling can alter the space the controls need, so the layout follows it.
  DimChange();
}
