#pragma once
// Connecting and releasing components through their interfaces by picking.
//
// rSimAttachCommand attaches the first selected component to another
// component: the nodes that carry a free interface matching a free own
// interface are marked with the material "AttachIndicatorMaterial"; with
// exactly one such pair the command connects it at once, otherwise the user
// picks one of the marked nodes. rSimDetachCommand releases the selected
// component from a component it is connected to, the same way.
//
// With nothing selected both run the component pick command registered as
// "actCmdSelect" (an rResourceSelectCommand) and start again; without that
// command they warn and end. Each run is one undo step: the memento keeps
// the placement (parent and local matrix) of both components and the pairs
// of interfaces, so undo and redo put back both the connections and the
// placements.
#include <utility>
#include <vector>

#include "rt/rtqtable.h"
#include "rt/rtsmartptr.h"
#include "rt/rtsmartrefptr.h"
#include "foundation/rmatrix.h"
#include "service/rcommand.h"

class rApplicationData;
class rMaterial;
class rResourceSelectCommand;
class rSimInterface;
class rSimNode;
class rSimResourceSelection;
class r3dWindowData;

// What an attach or a detach changed, and how to put it back: both
// components' placements and, per interface pair, whether the pair is to be
// connected.
class rSimInterfaceLinkMemento : public rCommandMemento {
public:
  struct Placement {
    rTSmartPtr<rSimNode> node;
    rTSmartPtr<rSimNode> parent;
    rMatrix local;
  };
  Placement selected, other;
  std::vector<std::pair<rSimInterface*, rSimInterface*>> pairs;
  bool connected = false;  // the state the pairs are put back into
};

// The shared run of both commands: selection, the select command, the
// candidate marking, the pick and the undo record.
class rSimInterfaceLinkCommand : public rCommand {
public:
  ~rSimInterfaceLinkCommand() override;

  bool UndoInvalidate() override { return false; }
  bool UndoSupported() override { return true; }
  // During a run: the state of the components and pairs this run acts on,
  // taken now; null before the run knows them. Outside a run (undo and
  // redo): a memento that the Undo following at once fills with the state
  // of the step it puts back, so that each step can be redone.
  rCommandMemento* CreateMemento() override;
  int Undo(rCommandMemento& memento) override;
  void Open() override;
  void Close() override;
  bool SupportsOverrideActivation() override { return false; }

  // The node the pointer picks (a component or link carrying a candidate,
  // or a node below one): null for none.
  rSimNode* PickNode(r3dWindowData* window, int x, int y);
  // A left press on a marked node (or a node inside one) picks its
  // candidate; other events and picks are ignored.
  void ProcEvent(rCommandEvent* event, rWindowData* window);
  // Puts back the material and inheritance every marked node had.
  void CleanIndicatedElement();

  // Inspection (tests, the program).
  int GetCandidateCount() const { return int(candidateNodes_.size()); }
  rSimNode* GetCandidateNode(int i) const { return candidateNodes_[size_t(i)]; }
  rSimInterface* GetCandidateInterface(int i) const { return candidates_[size_t(i)]; }
  int GetOwnInterfaceCount() const { return int(own_.size()); }
  rMaterial* GetIndicatorMaterial() const { return material_; }

protected:
  rSimInterfaceLinkCommand();
  // Common first state: selection and application data; true when the
  // selection holds a component.
  bool InitRun();
  // Runs the component pick command nested; warns and ends without one.
  void SelectComponent();
  // The first selected component (abort texts given by the caller).
  rSimNode* SelectedComponent();
  // Marks node as a candidate with interface i.
  void Indicate(rSimNode* node, rSimInterface* i);
  // Appends the own interfaces of the selected component (nodes of other
  // components are not entered).
  void VisitActiveResourceNodes(rSimNode* node);
  // Records the placements of the selected component and of the component
  // of peer, and the pair, as the undo record of this run.
  void Record(rSimInterface* own, rSimInterface* peer);
  // Refreshes the selection's markers, the plug-and-play handles and the
  // view after a change.
  void Finish();
  // Called after a pick of candidate k.
  virtual void Picked() = 0;

  rSimResourceSelection* selection_ = nullptr;
  rResourceSelectCommand* select_ = nullptr;
  rApplicationData* appData_ = nullptr;
  rMaterial* material_ = nullptr;
  rSimNode* selected_ = nullptr;
  std::vector<rSimInterface*> own_;
  std::vector<rSimNode*> candidateNodes_;
  std::vector<rSimInterface*> candidates_;  // parallel to candidateNodes_
  int picked_ = -1;
  // The undo record of this run.
  rTSmartPtr<rSimNode> recSelected_, recOther_;
  std::vector<std::pair<rSimInterface*, rSimInterface*>> recPairs_;
  // What the marked groups showed before, restored by CleanIndicatedElement.
  struct Saved {
    rSimNode* node;
    rTSmartRefPtr<rMaterial> material;
    int inheritance;
  };
  std::vector<Saved> saved_;
  // The memento handed out right before an Undo, filled in by it (never
  // read otherwise).
  rSimInterfaceLinkMemento* pendingRedo_ = nullptr;
};

class rSimAttachCommand : public rSimInterfaceLinkCommand {
public:
  using rResAttachMemento = rSimInterfaceLinkMemento;

  rSimAttachCommand();
  ~rSimAttachCommand() override;

  void StateInit();
  void StateSelectComponent();
  void StateTestInterfaceValidity();
  void StatePickInterfaceLink();
  void StateAttach();

  void BuildActiveResourceInterfaceList();
  void VisitInterfaceNodes(rSimNode* node);

protected:
  void Picked() override;

private:
  // Connects own to candidate; false (with a warning) when it failed.
  bool AttachPair(rSimInterface* own, rSimInterface* candidate);
  // The own interface that candidate matches when exactly one does, else
  // null; count receives how many do.
  rSimInterface* SingleMatch(rSimInterface* candidate, int& count);
};
