#pragma once
// rSimJointExportField: the export field that lends joints from one
// controller to another across a connected interface. Its list is the joint
// list of the controller named by "Controller". The exporting field is this
// one when its Export flag is on, else the peer; after connecting, every
// joint the exporting controller owns knows the exporting field, and both
// controllers rebuild their joint node tables (also after unconnecting).
//
// Two joint export fields match when both have a controller and exactly one
// of them exports. Block: "Export 1|0", then "Controller <reference>" when a
// controller is set.
#include <memory>

#include "simulation/interface/rsimexportfield.h"

class rSimController;

class rSimJointExportField : public rSimExportField {
public:
  rSimJointExportField();
  // A field working on controller's joints (null: none yet).
  explicit rSimJointExportField(rSimController* controller, bool exporting = true);
  rSimJointExportField(rSimJointExportField& source);
  ~rSimJointExportField() override;

  void Resolve() override;
  bool Match(rSimInterfaceField* other) override;
  bool Connect(rSimInterfaceField* other) override;
  using rSimExportField::UnConnect;
  bool UnConnect(rSimInterfaceField* other) override;
  rSimInterfaceField* Clone() override;
  rSimInterfaceField* ReferenceClone() override;
  bool WriteContent(rStream* s) override;
  bool ReadToken(rStream* s, rString& key) override;

  void SetController(rSimController* controller);
  rSimController* GetController() const;

private:
  // The exporting field of a pair with other; null when there is none.
  rSimJointExportField* Exporter(rSimInterfaceField* other);
  void MarkExporter(rSimJointExportField* exporter, bool on);

  struct ControllerRef;
  std::unique_ptr<ControllerRef> controller_;
};
