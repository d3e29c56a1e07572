/*
 * Pairs two fields across an interface so that the joints of one side's controller can serve the
 * other side's controller. The controller reference and the list of the base export field go
 * together: SetController and Resolve set both. Connect and UnConnect work on that list, first
 * through the base class, then by marking or clearing the exporter on the joints, and last by
 * letting both controllers rebuild their joint nodes. A rebuild before the marking would work from
 * the previous exporter state.
 */
#include "simulation/control/rsimjointexportfield.h"

#include "foundation/rassert.h"
#include "foundation/rstream.h"
#include "rt/rtpointervariable.h"
#include "scene/rpointerresolver.h"
#include "simulation/control/rsimcontroller.h"
#include "simulation/control/rsimjointinfo.h"
#include "simulation/interface/rsiminterface.h"

// The variable is built with the address of holder, so holder is declared first and the two live
// in one heap object whose address does not change.
struct rSimJointExportField::ControllerRef {
  ControllerRef() : variable("Controller", &holder, nullptr) {}
  rTSmartPtr<rSimController> holder;
  rTPointerVariable<rSimController, rFunctionality> variable;
};

rSimJointExportField::rSimJointExportField() : controller_(new ControllerRef) {}

rSimJointExportField::rSimJointExportField(rSimController* controller, bool exporting)
    : controller_(new ControllerRef) {
  SetExport(exporting);
  SetController(controller);
}

// Takes over only the reference variable; Resolve later sets the list from the controller that the
// reference yields then.
rSimJointExportField::rSimJointExportField(rSimJointExportField& source)
    : rSimExportField(source), controller_(new ControllerRef) {
  controller_->variable.CopyFromPtrVar(&source.controller_->variable);
}

rSimJointExportField::~rSimJointExportField() {
  // Unconnect while this kind's own UnConnect still runs.
  Unconnect();
}

void rSimJointExportField::SetController(rSimController* controller) {
  controller_->variable.Set(controller);
  SetList(controller);
}

rSimController* rSimJointExportField::GetController() const { return controller_->variable.Get(); }

void rSimJointExportField::Resolve() {
  rSimInterface* owner = GetOwner();
  if (!rASSERT(owner)) return;
  // The resolver goes in before GetController is asked, so that a reference given by name can be
  // looked up in time for SetList.
  controller_->variable.SetSourceResolver(owner->GetFunctionalityResolver());
  SetList(GetController());
}

bool rSimJointExportField::Match(rSimInterfaceField* other) {
  auto* b = dynamic_cast<rSimJointExportField*>(other);
  return b && GetList() && b->GetList() && GetExport() != b->GetExport();
}

// When this field does not export, the peer is returned without a look at its own flag; Match is
// where exactly one exporter is demanded.
rSimJointExportField* rSimJointExportField::Exporter(rSimInterfaceField* other) {
  if (GetExport()) return this;
  return dynamic_cast<rSimJointExportField*>(other);
}

void rSimJointExportField::MarkExporter(rSimJointExportField* exporter, bool on) {
  rSimExportList* list = exporter->GetList();
  if (!list) return;
  for (int i = 0; i < list->Count(); ++i) {
    auto* joint = dynamic_cast<rSimJointInfo*>(list->GetItem(i));
    // Joints on the list whose Owner is some other list keep the exporter they have.
    if (joint && joint->Owner() == list) joint->SetExporter(on ? exporter : nullptr);
  }
}

bool rSimJointExportField::Connect(rSimInterfaceField* other) {
  rSimJointExportField* exporter = Exporter(other);
  if (!exporter) return false;
  auto* b = dynamic_cast<rSimJointExportField*>(other);
  // The base class connects first, so a refused connection leaves the joints unmarked.
  if (!b || !rSimExportField::Connect(other)) return false;
  MarkExporter(exporter, true);
  if (rSimController* c = GetController()) c->FindJointNodes();
  if (rSimController* c = b->GetController()) c->FindJointNodes();
  return true;
}

bool rSimJointExportField::UnConnect(rSimInterfaceField* other) {
  rSimJointExportField* exporter = Exporter(other);
  if (!exporter) return false;
  auto* b = dynamic_cast<rSimJointExportField*>(other);
  if (!b || !rSimExportField::UnConnect(other)) return false;
  // The marks are cleared before the two rebuilds below, which would otherwise still find the
  // joints lent.
  MarkExporter(exporter, false);
  if (rSimController* c = GetController()) c->FindJointNodes();
  if (rSimController* c = b->GetController()) c->FindJointNodes();
  return true;
}

rSimInterfaceField* rSimJointExportField::Clone() { return new rSimJointExportField(*this); }

rSimInterfaceField* rSimJointExportField::ReferenceClone() {
  auto* copy = new rSimJointExportField(*this);
  copy->SetSection(GetSection());
  // Sets the live controller, and with it the list, so this copy need not wait for Resolve as one
  // made by Clone does.
  copy->SetController(GetController());
  return copy;
}

bool rSimJointExportField::WriteContent(rStream* s) {
  if (!rSimInterfaceField::WriteContent(s)) return false;
  if (!rASSERT(GetOwner())) return false;
  *s << "Export " << (GetExport() ? "1\n" : "0\n");
  // A controller that is set, or a name that still waits for the component
  // to name it in; one that names nothing there is not written back.
  const rPointerResolver* names = controller_->variable.GetResolver();
  if (GetController() || (controller_->variable.IsPending() && !(names && names->IsValid()))) {
    *s << "Controller ";
    controller_->variable.WriteValue(s);
    *s << "\n";
  }
  return s->Assert();
}

bool rSimJointExportField::ReadToken(rStream* s, rString& key) {
  switch (key.KeyIndex("Export:Controller")) {
    case 1:
      return rSimExportField::ReadToken(s, key);
    case 2:
      return controller_->variable.ReadValue(s) && s->Assert();
    default:
      return rSimInterfaceField::ReadToken(s, key);
  }
}
