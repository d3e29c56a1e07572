#pragma once
// rSetResourceMaterialCommand ("simSetResourceMaterial"): the material of
// the selected components, as the property panel shows and sets it. While
// it runs it waits and ignores view input; the panel reads the material
// the selection shares (GetCurrentMaterialName, computed when the command
// opens) and applies one with ApplyMaterial.
//
// The material lives in an attribute of the component's class
// ("rSimApplyMaterialAttribute", inheritance 7: the component's geometry
// down to nested components), so it is written with the component and
// shared by components of the same class; a shared component is made
// unique first, so that only the selected one changes.
#include "foundation/rstring.h"
#include "service/rcommand.h"

class rCommandEvent;
class rMaterial;
class rWindowData;

class rSetResourceMaterialCommand : public rCommand {
public:
  rSetResourceMaterialCommand();
  ~rSetResourceMaterialCommand() override;

  void Open() override;
  void StartState();
  void EventProc(rCommandEvent* event, rWindowData* window);

  // The material all selected components that carry one share; "" when
  // they differ or none carries one (components without one do not count).
  const char* GetCurrentMaterialName() const { return name_.c_str(); }
  // Recomputes the name above from the selection.
  void UpdateCurrentMaterialName();
  // Applies material to every selected component, or takes the applied
  // material away with null; the world counts as modified and is drawn at
  // once.
  void ApplyMaterial(rMaterial* material);

private:
  rString name_;
};
