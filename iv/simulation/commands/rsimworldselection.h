#pragma once
// rSimWorldSelection: the selection class of the world, found in the command
// manager's pool by rSimWorldSelection::ClassID ("SimWorldSelection"). It has
// no items; commands use it for the world node and what belongs to the
// current layout: its project information, its component record, its
// address, and the events that announce components entering and leaving the
// world.
#include "foundation/ruri.h"
#include "rt/rtcmdevent.h"
#include "rt/rtsmartrefptr.h"
#include "rt/rtvariable.h"
#include "scene/rinfoobject.h"
#include "service/rcomponentdata.h"
#include "service/rselection.h"

class rSimNode;
class rSimResource;

class rSimWorldSelection : public rSelection {
public:
  static const char* const ClassID;  // "SimWorldSelection"

  // world may be null and set later.
  explicit rSimWorldSelection(rSimNode* world = nullptr);
  ~rSimWorldSelection() override;
  const char* GetClass() const override { return ClassID; }

  rSimNode* GetWorldRootNode() const { return world_; }
  void SetWorldRootNode(rSimNode* world) { world_ = world; }

  // The project information of the current layout.
  rInfoObject* GetInfoObject() { return &info_; }
  // The component record of the current layout (null for a layout without one).
  rTSmartRefPtr<rComponentData>& GetComponentData() { return data_; }
  // The address of the current layout; empty for a layout never saved.
  rTVariable<rUri>& GetLayoutUri() { return layoutUri_; }

  // A component entered the world; a component left it; the third is kept
  // for the program.
  rTCmdEvent1<rSimResource*>& GetResourceAddedEvent() { return added_; }
  rTCmdEvent1<rSimResource*>& GetResourceRemovedEvent() { return removed_; }
  rTCmdEvent1<rSimResource*>& GetResourceChangedEvent() { return changed_; }

private:
  rTCmdEvent1<rSimResource*> added_;
  rTCmdEvent1<rSimResource*> removed_;
  rTCmdEvent1<rSimResource*> changed_;
  rSimNode* world_;
  rTSmartRefPtr<rComponentData> data_;
  rTVariable<rUri> layoutUri_;
  rInfoObject info_;
};
