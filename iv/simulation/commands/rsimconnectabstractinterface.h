#pragma once
// rSimConnectAbstractInterface ("simConnectAbstractInterface"): adds and
// removes relations between the abstract interfaces of the active
// component (the first selected one) and those of components the user
// picks one after another. A pick toggles the one relation that matches:
// connects the pair when it is not connected, disconnects it when it is.
// Lines from the active component to every related component show the
// relations while the command runs. It cannot be undone.
#include "rt/rtqtable.h"
#include "rt/rtsmartrefptr.h"
#include "service/rcommand.h"
#include "simulation/commands/rsimmarkerpool.h"

class rApplicationData;
class rDsgGroup;
class rLineSet;
class rMaterial;
class rResourceSelectCommand;
class rSimInterface;
class rSimInterfaceSection;
class rSimNode;
class rSimResource;
class rSimResourceSelection;

class rSimConnectAbstractInterface : public rCommand {
public:
  // One relation line: the section it shows and its drawing (a line from
  // the active component's bound centre to the related one's).
  class rConnectionHilight {
  public:
    rConnectionHilight() = default;
    ~rConnectionHilight();
    rConnectionHilight(const rConnectionHilight&) = delete;
    rConnectionHilight& operator=(const rConnectionHilight&) = delete;

    rSimInterfaceSection* section = nullptr;
    rDsgGroup* element = nullptr;
    rLineSet* line = nullptr;
  };

  rSimConnectAbstractInterface();
  ~rSimConnectAbstractInterface() override;

  bool UndoInvalidate() override { return true; }
  void Open() override;
  void Close() override;

  void StateInit();
  void StateSelectComponent();
  void StateInitRelations();
  void StatePickRelation();
  void StateAddRelation();

  void PickInput(rCommandEvent* event, rWindowData* window);

  // Toggles the relation to the component of the select command's last
  // pick; the second form to picked (a component or group).
  void ProcessPick();
  void ProcessPick(rSimNode* picked);
  // The abstract interfaces of node's subtree (with a filter: those the
  // filter matches, the filter itself left out); answers how many.
  int FindPossibleAbstractInterfaces(rTQTable<rSimInterface*>& list, rSimNode* node, rSimInterface* filter);
  void VisitInterfaceNodes(rTQTable<rSimInterface*>& list, rSimNode* node, rSimInterface* filter);
  // Draws the lines of a's connected sections.
  void UpdateRelations(rSimInterface* a);

  rSimResource* GetActiveComponent() const { return active_; }
  int GetRelationLineCount() const { return lines_.Count(); }
  rConnectionHilight* GetRelationLine(int i) const { return lines_.Get(i); }

private:
  void Init();
  rConnectionHilight* NewConnectionHilight();
  void FlushConnections();
  void RedrawRelations();

  rSimMarkerPool<rConnectionHilight> lines_;
  rTSmartRefPtr<rMaterial> lineMaterial_;
  rApplicationData* appData_ = nullptr;
  rSimResourceSelection* selection_ = nullptr;
  rResourceSelectCommand* select_ = nullptr;
  rSimResource* active_ = nullptr;
  bool skipActive_ = false;
  rTQTable<rSimInterface*> activeInterfaces_;
};
