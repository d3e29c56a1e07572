#pragma once
// rSimResource: one placed component of the simulation tree. It is the root of
// the component's own node tree (links and plain nodes below it; nested
// components below those belong to themselves), holds the component's shared
// class data, owns its variable space, is its own material-flow event (the
// whole component can be handed between behaviours as a part), signals
// changes of its tree to listeners and resolves references into itself by
// name or id through four resolvers.
//
// "Own nodes" of a component: the component node and every node below it
// that is not itself a component. Every walk, resolver and behaviour
// iteration here covers the own nodes only; a nested component is skipped
// as a whole.
#include "rt/rtcmdevent.h"
#include "rt/rtleveliterator.h"
#include "rt/rtsmartrefptr.h"
#include "rt/rttreeiterator.h"
#include "scene/rdllobject.h"
#include "scene/rpointerresolver.h"
#include "scene/rvariablespace.h"
#include "simulation/functionality/rsimevent.h"
#include "simulation/resource/rsimnode.h"

class rFeatureEvaluation;
class rFeatureNode;
class rFunctionality;
class rGeoSet;
class rSimEngine;
class rSimNodeMemento;
class rSimResourceClass;
class rStream;
class rVariable;

class rSimResource : public rSimNode, public rSimEvent, public rDllObject {
public:
  // The pre-order walk over the component's own nodes.
  using NodeIterator = rSimNode::ResIterator;
  // A walk callback (rSimNode::Walk): adds a node that is a component to the
  // std::vector<rSimResource*> that components points at.
  static void CollectInto(rSimNode* node, void* components);
  // The pre-order walk over one node class's features, root feature first.
  using ClassFeatureIterator = rTTreeIterator<rFeatureNode, rTStdTreeAdapter<rFeatureNode>>;

  // Every behaviour of the component's own nodes: nodes in pre-order, each
  // node's behaviours in list order. Past the last and before the first
  // behaviour it stands at one end (no behaviour, no node).
  class FunctionalityIterator {
  public:
    using value_type = rFunctionality;

    FunctionalityIterator() = default;
    // At the first behaviour of the component (the end when it has none).
    explicit FunctionalityIterator(rSimResource* resource);
    FunctionalityIterator(const FunctionalityIterator&) = default;
    FunctionalityIterator& operator=(const FunctionalityIterator&) = default;

    rFunctionality& operator*() const { return *current_; }
    rFunctionality* operator->() const { return current_; }
    FunctionalityIterator& operator++();
    FunctionalityIterator& operator--();
    FunctionalityIterator operator++(int);
    FunctionalityIterator operator--(int);
    FunctionalityIterator& operator+=(int n);
    FunctionalityIterator& operator-=(int n);
    FunctionalityIterator operator+(int n) const;
    FunctionalityIterator operator-(int n) const;
    rFunctionality& operator[](int n) const;
    // Distances are not supported: always -1.
    int operator-(const FunctionalityIterator&) const { return -1; }
    bool operator==(const FunctionalityIterator& o) const;
    bool operator!=(const FunctionalityIterator& o) const { return !(*this == o); }
    // There is no order between positions: always false.
    bool operator<(const FunctionalityIterator&) const { return false; }
    bool operator>(const FunctionalityIterator&) const { return false; }
    bool operator<=(const FunctionalityIterator&) const { return false; }
    bool operator>=(const FunctionalityIterator&) const { return false; }

    bool Valid() const;
    int GetPos() const { return -1; }
    bool AtEnd() const { return nodes_.GetCurrent() == nullptr; }

    rFunctionality* GetFunctionality() const { return current_; }
    rSimNode* GetNode() const { return nodes_.GetCurrent(); }

  private:
    void Forward();
    void Backward();

    rFunctionality* current_ = nullptr;
    NodeIterator nodes_;
  };

  // The features of the classes of the own nodes: for each own node in walk
  // order, its class's features (rSimNode::FeatureBegin: root feature first,
  // then pre-order). A class shared by two own nodes is visited once for
  // each; a node without a class has none.
  using FeatureIterator = rTLevelIterator<NodeIterator, ClassFeatureIterator, ClassFeatureIterator (rSimNode::*)()>;

  // --- resolvers: references into the component by name or id ---
  class NodeResolver : public rPointerResolver {
  public:
    explicit NodeResolver(rSimResource* resource) : rPointerResolver(false), resource_(resource) {}
    ~NodeResolver() override;
    void* ResolveName(const char* name) override;
    void* ResolveID(unsigned id) override;
    rString GetName(void* object) override;
    unsigned GetID(void* object) override;
    Iterator Begin() override;
    Iterator End() override;

  private:
    rSimResource* resource_;
  };

  class FeatureResolver : public rPointerResolver {
  public:
    explicit FeatureResolver(rSimResource* resource) : rPointerResolver(false), resource_(resource) {}
    ~FeatureResolver() override;
    void* ResolveName(const char* name) override;
    void* ResolveID(unsigned id) override;
    rString GetName(void* object) override;
    unsigned GetID(void* object) override;
    Iterator Begin() override;
    Iterator End() override;

  private:
    rSimResource* resource_;
  };

  class FunctionalityResolver : public rPointerResolver {
  public:
    explicit FunctionalityResolver(rSimResource* resource) : rPointerResolver(false), resource_(resource) {}
    ~FunctionalityResolver() override;
    void* ResolveName(const char* name) override;
    void* ResolveID(unsigned id) override;
    rString GetName(void* object) override;
    unsigned GetID(void* object) override;
    Iterator Begin() override;
    Iterator End() override;

  private:
    rSimResource* resource_;
  };

  class VariableResolver : public rPointerResolver {
  public:
    // Counts and indexes the component's variable space for the array walk.
    struct VarSpaceArrayAdapter {
      static int Count(rVariableSpace& space);
      static rVariable& At(rVariableSpace& space, int index);
    };

    explicit VariableResolver(rSimResource* resource) : rPointerResolver(false), resource_(resource) {}
    ~VariableResolver() override;
    void* ResolveName(const char* name) override;
    // Ids are 1-based positions in the variable space; 0 is none.
    void* ResolveID(unsigned id) override;
    rString GetName(void* object) override;
    // The 1-based position, or all bits set for a variable of another space.
    unsigned GetID(void* object) override;
    Iterator Begin() override;
    Iterator End() override;

  private:
    rSimResource* resource_;
  };

  using SyncEvent = rTCmdEvent3<rSimNode::NodeSyncronization, rSimNode*, rSimNode*>;
  using FunctionalityTest = bool (*)(rFunctionality* f, void* user);

  // A new component with a class of its own, registered with the class
  // manager.
  rSimResource();
  // Shares the other's class; copies its variable space and its
  // format-upgraded flag; the node, behaviour and feature resolvers are valid.
  rSimResource(const rSimResource& o);
  // Shares the other's class and takes a copy of its geometry; nothing else.
  rSimResource& operator=(const rSimResource& o);
  ~rSimResource() override;

  // --- rSimNode ---
  void Renumber() override;
  void SetInternalState() override;
  void RestoreInternalState() override;
  void ClearInternalState() override;
  void SetModifiedInternal() override;
  rSimNodeClass* Class() override;
  int GetNodeType() override;
  const char* GetName(rSimNodeClass* cls = nullptr) override;
  void Open(rSimEngine* engine) override;
  void AddChild(rSimNode* child) override;
  void AddLastChild(rSimNode* child) override;
  void ResolveFunctions() override;
  bool Evaluate(rFeatureEvaluation* evaluation, bool flag) override;
  void FinalizeFunctions() override;
  rSimNode* Clone() override;
  rSimNode* SharedClone(bool force) override;
  bool IsUnique() override;
  void MakeUnique(bool remap) override;
  bool Read(rStream* s) override;
  bool Write(rStream* s) override;
  bool ReadToken(rStream* s, rString& key, rSimNodeClass** cls) override;
  bool WriteContent(rStream* s, rSimNodeClass* cls) override;
  bool AddFunctionality(rFunctionality* f) override;
  rFunctionality* RemoveFunctionality(rFunctionality* f) override;
  void SetResource(rSimResource* resource) override;
  rSimResource* GetResource() override;
  bool IsContained() override;

  // True while the component has a recorded internal state (a memento): a
  // static component destroyed during a run is brought back at reset.
  virtual bool IsStatic();

  // --- component operations ---
  rSimResourceClass* GetResourceClass() const { return class_.Get(); }
  // The next behaviour id (from 1), counting up.
  int FindUniqueFunctionalityId();
  // A component or link with that name anywhere in the whole tree / among
  // this component and the components and links reachable from it through
  // components and links only. Null for a null name.
  rSimNode* FindWorldNode(const char* name);
  rSimNode* FindResourceNode(const char* name);
  // Interface behaviours of this component and the nested ones, and those of
  // them that are connected.
  int InterfaceCount();
  int ConnectedInterfaceCount();
  rFeatureNode* FindFrameFeature(const char* name);
  rFeatureNode* FindNamedFeature(const char* name);
  rFeatureNode* FindGeoFeature(const rGeoSet* set);
  // The first behaviour, in iteration order, that passes test.
  rFunctionality* FindFunctionalityByTest(FunctionalityTest test, void* user);

  // --- tree-change signalling ---
  void BeginSyncronizationBatch();
  // Ends the batch and signals kind 0: listeners rebuild their whole view.
  void EndSyncronizationBatch();
  SyncEvent* GetNodeSyncronizationEvent() { return &syncEvent_; }
  void SignalSyncronization(rSimNode::NodeSyncronization kind, rSimNode* node, rSimNode* other);

  bool IsFormatUpgraded() const { return formatUpgraded_; }
  void SetFormatUpgraded() { formatUpgraded_ = true; }
  bool IsTemplate() const { return template_; }
  void SetTemplate(bool on) { template_ = on; }

  // --- variables ---
  rVariableSpace* GetVariableSpace() { return &variables_; }
  int OnVariableValueChanged(rVariable* v);
  static void VariableSpaceCallback(void* owner, rVariable* v);

  // --- iterations over the own nodes ---
  NodeIterator Begin();
  NodeIterator End();
  FunctionalityIterator FuncBegin();
  FunctionalityIterator FuncEnd();
  FeatureIterator FeatureBegin();
  FeatureIterator FeatureEnd();

  NodeResolver* GetNodeResolver() { return &nodeResolver_; }
  FeatureResolver* GetFeatureResolver() { return &featureResolver_; }
  FunctionalityResolver* GetFunctionalityResolver() { return &functionalityResolver_; }
  VariableResolver* GetVariableResolver() { return &variableResolver_; }

  rSimNodeMemento* GetMemento() const { return memento_; }

private:
  void SetResolversValid();

  bool template_ = false;
  int nextFunctionalityId_ = 1;
  rTSmartRefPtr<rSimResourceClass> class_;
  rSimNodeMemento* memento_ = nullptr;
  NodeResolver nodeResolver_{this};
  FeatureResolver featureResolver_{this};
  FunctionalityResolver functionalityResolver_{this};
  VariableResolver variableResolver_{this};
  bool batch_ = false;
  bool formatUpgraded_ = false;
  SyncEvent syncEvent_;
  rVariableSpace variables_;
};
