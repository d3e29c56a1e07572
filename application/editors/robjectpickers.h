#pragma once
// Drop-down lists that pick one object of a component: a behaviour
// (rFunctionalityCombobox), a node (rSimNodeCombobox) or a geometry feature
// (rFeatureCombobox). The interface field panels and the connection editor
// choose their behaviours, nodes and frames with them.
//
// Using a picker:
//   auto* picker = new rFunctionalityCombobox(parent);
//   picker->SetSimulationComponent(component);   // does not refill
//   picker->SetCurrentFunctionality(f, false);   // selects f's entry if listed
//   picker->AddFunctionalityOfType<rContainerFunctionality>(false);  // replace
//   picker->AddFunctionalityOfType<rSimFlowProxy>(true, self);        // append,
//                                                // leaving out self
//   picker->OnFunctionalityChanged = [](QObject* sender) { ... };     // user pick
//   rFunctionality* f = picker->GetCurrentFunctionality();           // none for "*NULL*"
//
// Filling: a replacing fill (append false) clears the list and starts it with
// "*NULL*" (none); an appending fill adds behind what is listed, so several
// classes can share one list behind a single "*NULL*". The objects come from
// the component's own nodes, the component first, in pre-order, never from a
// nested component; a node's behaviours in the node's list order; a node's
// frame features from the feature tree of its class, depth first, the tree's
// root left out. Unnamed objects are shown as "Functionality <id>" (a
// behaviour) or "No Name" (a node or feature), translated; their stored name
// stays empty. A fill selects the entry of the current object when it lists
// it; a picker without a current object selects "*NULL*"; a current object
// the replacing fill does not list leaves no entry selected.
//
// The current object: set by SetCurrent... and by the user's pick (Change,
// wired to the list's activation; "*NULL*" or no entry gives none), then
// OnFunctionalityChanged / OnSimNodeChanged / OnFeatureChanged and OnChange
// are raised, in that order, with the picker as sender. SetCurrentFunctionality
// selects a listed entry at once; SetCurrentNode and SetCurrentFeature only
// remember the object: the selection follows at the next fill.
//
// Lifetime: the component, the current object and the object of every entry
// are weak links, cleared when their object dies. The entries stay until the
// next fill; picking the entry of an object that died since gives none.
//
// GUI thread only. Events are std::function members; an unassigned one is
// skipped.
#include <QComboBox>
#include <QStringList>
#include <deque>
#include <functional>

#include "rt/rtsmartptr.h"

class rFeatureNode;
class rFrameFeature;
class rFunctionality;
class rSimNode;
class rSimResource;

// What the three pickers share: the component, the current object and one
// weak link per list entry.
class rObjectCombobox : public QComboBox {
  Q_OBJECT
public:
  using NotifyEvent = std::function<void(QObject* sender)>;

  // The list's own text of the entry that stands for none.
  static const char* NullText() { return "*NULL*"; }

  explicit rObjectCombobox(QWidget* owner = nullptr);
  ~rObjectCombobox() override;

  // The component whose objects a fill lists (none allowed); no refill.
  void SetSimulationComponent(rSimResource* component);
  // The component, or none when unset or dead.
  rSimResource* GetSimulationComponent() const;

  // The user picked an entry: the current object becomes the entry's (none
  // for "*NULL*", no entry or an index past the list), then the picker's
  // changed event and OnChange are raised.
  void Change();

  // The list's own change notification, raised after the typed event.
  NotifyEvent OnChange;

protected:
  // Replacing fills start here: an empty list holding "*NULL*" alone, no
  // entry selected.
  void StartReplacingFill();
  // Appends the entries gathered by a fill in one step and selects the
  // entry at select, an index into texts (-1: leave the selection).
  void AppendEntries(const QStringList& texts, const std::deque<rSmartPtrTarget*>& objects, int select);
  // The last step of a fill: with no current object, "*NULL*" is selected.
  void SelectNullWithoutCurrent();
  // The object of entry i, or none (past the list, "*NULL*", dead).
  rSmartPtrTarget* EntryObject(int i) const;
  rSmartPtrTarget* Current() const { return current_.Target(); }
  void SetCurrent(rSmartPtrTarget* object) { current_ = object; }
  // The typed changed event of the picker.
  virtual void RaiseChanged() = 0;

private:
  rTSmartPtr<rSimResource> component_;
  rTSmartPtr<rSmartPtrTarget> current_;
  // Entry i's object; entry 0, "*NULL*", holds none.
  std::deque<rTSmartPtr<rSmartPtrTarget>> entries_;
};

// The behaviours of a component, by class.
class rFunctionalityCombobox : public rObjectCombobox {
  Q_OBJECT
public:
  using ClassTest = bool (*)(rFunctionality*);

  explicit rFunctionalityCombobox(QWidget* owner = nullptr);
  ~rFunctionalityCombobox() override;

  // The current behaviour becomes f (none allowed) and its entry, if listed,
  // is selected ("*NULL*" for none); an unlisted one leaves the selection.
  // The bool is accepted for callers that pass it; it changes nothing.
  void SetCurrentFunctionality(rFunctionality* f, bool notify = false);
  // The current behaviour when set and alive, else none.
  rFunctionality* GetCurrentFunctionality() const;

  // Lists the component's behaviours of class T (or derived from it), all
  // but leftOut (none allowed).
  template <class T>
  void AddFunctionalityOfType(const bool append, T* leftOut = nullptr) {
    AddFunctionalities(append, [](rFunctionality* f) { return dynamic_cast<T*>(f) != nullptr; }, leftOut);
  }
  // The same with the class given as a test.
  void AddFunctionalities(bool append, ClassTest test, rFunctionality* leftOut);

  // The behaviour of entry i: none for "*NULL*", past the list, or dead.
  rFunctionality* GetFunctionalityAt(int i) const;
  // The text an entry shows for f: its name, or "Functionality <id>".
  static QString DisplayText(rFunctionality* f);

  NotifyEvent OnFunctionalityChanged;

protected:
  void RaiseChanged() override;
};

// The nodes of a component.
class rSimNodeCombobox : public rObjectCombobox {
  Q_OBJECT
public:
  using ClassTest = bool (*)(rSimNode*);

  explicit rSimNodeCombobox(QWidget* owner = nullptr);
  ~rSimNodeCombobox() override;

  // Remembers the node (none allowed); the next fill selects it.
  void SetCurrentNode(rSimNode* node);
  rSimNode* GetCurrentNode() const;

  // Lists the component's nodes of class T, the component itself first.
  template <class T = rSimNode>
  void AddSimNodeOfType(const bool append) {
    AddSimNodes(append, [](rSimNode* n) { return dynamic_cast<T*>(n) != nullptr; });
  }
  void AddSimNodes(bool append, ClassTest test);

  rSimNode* GetNodeAt(int i) const;
  // The node's own name (an unnamed node is not given one), or "No Name".
  static QString DisplayText(rSimNode* node);

  NotifyEvent OnSimNodeChanged;

protected:
  void RaiseChanged() override;
};

// The frame features of a component's nodes.
class rFeatureCombobox : public rObjectCombobox {
  Q_OBJECT
public:
  using ClassTest = bool (*)(rFeatureNode*);

  explicit rFeatureCombobox(QWidget* owner = nullptr);
  ~rFeatureCombobox() override;

  // Remembers the feature (none allowed); the next fill selects it.
  void SetCurrentFeature(rFeatureNode* feature);
  rFeatureNode* GetCurrentFeature() const;

  // Lists the features of class T of every node's feature tree.
  template <class T = rFrameFeature>
  void AddFeatureOfType(const bool append) {
    AddFeatures(append, [](rFeatureNode* f) { return dynamic_cast<T*>(f) != nullptr; });
  }
  void AddFeatures(bool append, ClassTest test);
  // Appends the features of class T of one subtree (its root only when it
  // has a parent) and selects the current feature's entry when it is among
  // them. The walk is a loop, not a recursion: a tree read from a file may
  // be very deep.
  template <class T = rFrameFeature>
  void AddFeatureToCombobox(rFeatureNode* feature) {
    AddFeatureTree(feature, [](rFeatureNode* f) { return dynamic_cast<T*>(f) != nullptr; });
  }
  void AddFeatureTree(rFeatureNode* feature, ClassTest test);

  rFeatureNode* GetFeatureAt(int i) const;
  // The feature's name, or "No Name".
  static QString DisplayText(rFeatureNode* feature);

  NotifyEvent OnFeatureChanged;

protected:
  void RaiseChanged() override;

private:
  // Gathers the subtree's entries; select becomes the index of the current
  // feature's entry when met.
  void GatherFeatures(rFeatureNode* root, ClassTest test, QStringList& texts, std::deque<rSmartPtrTarget*>& objects,
                      int& select);
};
