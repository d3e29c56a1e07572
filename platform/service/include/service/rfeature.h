#pragma once
// The feature tree: the parametric description of a node class's geometry.
// Each feature has a name, an id, a type number and its parameters, kept as
// expression variables in the feature's own variable space; that space looks
// up names it does not hold in a base space (the component's variables), so
// parameters such as "Length" may read "Width * 2" or "L1 + 10".
//
// Evaluation walks the tree from the root feature with an rFeatureEvaluation:
// transforms and frames push their matrix, switches pick one branch, and
// geometry and primitive features place meshes into the root feature's
// geometry. The generated sets remember their feature (GetFeatureObject) and
// their source set (GetLinkedSet).
//
// The text form (read by rFeatureLoader, written by Write):
//
//   Feature "rTransformFeature"
//   {
//   Name "Base"
//   Id 1
//   Transform "Tx(100).Rz(J1)"
//   Feature "rPrimitiveBoxFeature"
//   { ... }
//   }
#include <vector>

#include "foundation/rmatrix.h"
#include "foundation/rstring.h"
#include "rt/rtcmdevent.h"
#include "rt/rtnode.h"
#include "scene/rvariablespace.h"

class rStream;
class rGeoContainer;
class rGeoSet;
class rRootFeature;
class rVariable;

// The state of one evaluation pass: a stack of placement matrices (starting
// with the identity), a stack of integers (starting with 0) and a mode (2,
// the full evaluation).
class rFeatureEvaluation {
public:
  rFeatureEvaluation();

  // The current placement: the product of the pushed local transforms.
  const rMatrix& GetTransform() const { return transforms_.back(); }
  // Pushes current * local.
  void PushTransform(const rMatrix& local);
  // Pops the last push; the bottom identity is never popped.
  void PopTransform();
  int GetTransformDepth() const { return int(transforms_.size()); }

  int GetInt() const { return ints_.back(); }
  void PushInt(int v) { ints_.push_back(v); }
  void PopInt();
  int GetIntDepth() const { return int(ints_.size()); }

  int GetMode() const { return mode_; }
  void SetMode(int mode) { mode_ = mode; }

private:
  std::vector<rMatrix> transforms_;
  std::vector<int> ints_;
  int mode_ = 2;
};

class rFeatureNode : public rTNode<rFeatureNode> {
public:
  // Type numbers (GetType).
  enum Type { GeoType = 1, PrimitiveType = 2, TransformType = 3, SwitchType = 4, FrameType = 5,
              PlaneType = 6, OperationType = 7, RootType = 0 };
  // What a synchronisation signal tells the views (spelled so).
  enum NodeSyncronization { Rebuild = 0, Changed = 1, Moved = 2, Deleted = 4 };
  using SyncEvent = rTCmdEvent3<NodeSyncronization, rFeatureNode*, rFeatureNode*>;

  rFeatureNode();
  // Copies name, id and the parameters (with their texts), not the children,
  // the links, the base space or the generated geometry.
  rFeatureNode(const rFeatureNode& o);
  rFeatureNode& operator=(const rFeatureNode&) = delete;
  // Deletes the generated geometry and the subtree; the root is told.
  ~rFeatureNode() override;

  // --- identity ---
  // The class name written after "Feature" ("rTransformFeature", ...).
  virtual const char* GetClassName() const = 0;
  virtual int GetType() const = 0;
  const rString& GetName() const { return name_; }
  void SetName(const rString& name) { name_ = name; }
  int GetId() const { return id_; }
  void SetId(int id) { id_ = id; }

  // --- tree ---
  rFeatureNode* GetParent() const { return parent; }
  rFeatureNode* GetFirstChild() const { return firstChild; }
  rFeatureNode* GetNextSibling() const { return next; }
  int GetChildCount() const;
  // The child at i (0-based, in order), or null.
  rFeatureNode* GetChild(int i) const;
  // Moves node (with its subtree) to the end of this feature's children;
  // signals Moved. A node that is this feature or one of its ancestors is
  // refused (false).
  bool AddLastChild(rFeatureNode* node);
  // Moves node to the front of this feature's children; refused as above.
  bool AddFirstChild(rFeatureNode* node);
  // Re-parenting: moves this feature under newParent (last child).
  bool Reparent(rFeatureNode* newParent) { return newParent && newParent->AddLastChild(this); }
  // A deep copy: this feature and its subtree, unlinked.
  rFeatureNode* Clone() const;
  // The root feature above (or this one), or null for a loose subtree.
  rRootFeature* GetRootFeature();
  // True when this feature is node or one of node's ancestors.
  bool IsAncestorOf(const rFeatureNode* node) const;

  // --- variables ---
  rFilterVarSpace& GetVariableSpace() { return space_; }
  const rFilterVarSpace& GetVariableSpace() const { return space_; }
  // Binds this feature and its subtree to the base space (null unbinds).
  void TraverseSetVariableSpace(rVariableSpace* base);
  // The parameter names of the class in writing order.
  virtual const char* const* GetParameterNames() const;
  // The expression text of a parameter, or empty when the class has none.
  rString GetParameter(const char* name) const;
  // Sets the expression text of a parameter; false when the class has no
  // such parameter.
  bool SetParameter(const char* name, const rString& text);
  // The parameter's variable (an rExpressionVariable), or null.
  rVariable* GetParameterVariable(const char* name) const;
  // Values of parameters; an expression that fails gives the default, and
  // the message is posted once per failure.
  double GetDoubleParameter(const char* name, double def = 0.0) const;
  int GetIntParameter(const char* name, int def = 0) const;
  rMatrix GetMatrixParameter(const char* name) const;

  // --- evaluation ---
  // Evaluates this feature and its subtree into the root feature's geometry
  // and leaves this feature's placement pushed on ev; false when the
  // feature cannot be evaluated. EvaluateFeaturesEnd pops it again.
  virtual bool EvaluateFeaturesBegin(rFeatureEvaluation* ev, bool flag);
  virtual bool EvaluateFeaturesEnd(rFeatureEvaluation* ev, bool flag);
  // Re-evaluates this feature's subtree in place (its old geometry is
  // removed first), under its full path transformation. ev may be null.
  // A feature below an operation that uses its children's geometry
  // (UsesChildGeometry) updates that operation instead, the topmost one.
  virtual bool LocalUpdate(rFeatureEvaluation* ev);
  // True for an operation that makes its geometry from its children's.
  virtual bool UsesChildGeometry() const { return false; }
  // With direct evaluation on, a parameter change re-evaluates the feature
  // at once (LocalUpdate). Off by default; set once at start-up.
  static void SetDirectEvaluation(bool on);
  static bool GetDirectEvaluation();

  // The placement of this feature's geometry: the product of the local
  // transforms of the root feature's descendants down to this one.
  rMatrix GetFullPathTransformation();
  // This feature's own local transform (identity unless it places things).
  virtual rMatrix GetLocalTransform() const;
  // True when the subtree's geometry may be edited in place without a
  // re-evaluation (no branch selection that may change). container, when
  // given, receives the container the geometry lives in.
  virtual bool GeometryOptimizationPossible(rFeatureEvaluation* ev, rGeoContainer** container = nullptr);
  // Removes the geometry this feature generated (and, recursively, that of
  // its subtree) from the root feature's geometry.
  void DeleteFeatureVisualization(bool recursive);

  // --- GUI state ---
  bool GetNodeSelected() const { return selected_; }
  void SetNodeSelected(bool s) { selected_ = s; }
  void* GetItem() const { return item_; }
  void SetItem(void* item) { item_ = item; }

  // --- synchronisation: fired on the root feature's event ---
  SyncEvent* GetSyncronizationEvent();
  void SignalSyncronization(NodeSyncronization kind, rFeatureNode* node, rFeatureNode* other);

  // --- text form ---
  // Writes "Feature "<class>" { ... }" with the subtree; answers whether the
  // stream has no error.
  bool Write(rStream* s) const;
  // One class-specific key of the block (the common keys and parameters are
  // handled by the loader); answers whether the key was known. A failed
  // read shows in the stream's state or throws rMessage.
  virtual bool ReadToken(const rString& key, rStream* s);
  // The class-specific keys, written after the parameters.
  virtual bool WriteContent(rStream* s) const;

protected:
  // A new feature of the same class with this one's own data (not the
  // children); Clone adds copies of the children.
  virtual rFeatureNode* CloneSelf() const = 0;
  // The work of one feature; children are evaluated in between.
  virtual bool LocalEvaluateBegin(rFeatureEvaluation* ev, bool flag);
  virtual void LocalEvaluateEnd(rFeatureEvaluation* ev, bool flag);
  // The children evaluated, in order (a switch answers one of them).
  virtual void GetActiveChildren(std::vector<rFeatureNode*>& out);
  // Adds a parameter variable with its default text (used by constructors).
  void AddParameter(const char* name, const char* defaultText);
  // A transformed copy of set for the root geometry, owned by it, tagged
  // with this feature and linked to set.
  rGeoSet* EmitSet(rFeatureEvaluation* ev, const rGeoSet& set);
  // Takes over a set made by the feature (placed by ev) into the root geometry.
  rGeoSet* EmitNewSet(rFeatureEvaluation* ev, rGeoSet* set);

private:
  friend class rRootFeature;
  static void OnParameterChanged(void* owner, rVariable* v);
  bool Attach(rFeatureNode* node, bool last);

  rString name_;
  int id_ = 0;
  rFilterVarSpace space_;
  bool selected_ = false;
  bool isRoot_ = false;
  void* item_ = nullptr;
};

// The fixed root of a class's feature tree: its children are the tree
// proper; evaluation places the geometry into the root's geometry container
// (the node's geometry), which the root does not own.
class rRootFeature : public rFeatureNode {
public:
  rRootFeature();
  ~rRootFeature() override;

  const char* GetClassName() const override { return "rRootFeature"; }
  int GetType() const override { return RootType; }

  void SetGeometry(rGeoContainer* geometry);
  rGeoContainer* GetGeometry() const { return geometry_; }

  SyncEvent& GetEvent() { return syncEvent_; }
  // Kinds signalled while the root itself dies are suppressed.
  bool IsDying() const { return dying_; }

protected:
  rFeatureNode* CloneSelf() const override;
  bool LocalEvaluateBegin(rFeatureEvaluation* ev, bool flag) override;
  void LocalEvaluateEnd(rFeatureEvaluation* ev, bool flag) override;

private:
  friend class rFeatureNode;
  rGeoContainer* geometry_ = nullptr;
  SyncEvent syncEvent_;
  bool dying_ = false;
  // Features deleted since the last evaluation: their sets are removed then.
  std::vector<const void*> deadFeatures_;
};

// Reads and writes feature blocks, and makes features by class name.
class rFeatureLoader {
public:
  using Creator = rFeatureNode* (*)();

  // Reads one feature block: the caller has consumed the keyword; the
  // reader starts at the quoted class name. The new feature (with its
  // subtree) is appended to parent when one is given. On failure the
  // answer is null, nothing is added, the reason is GetLastError() and it is
  // posted as an error on the stream's message context.
  static rFeatureNode* Load(rStream* s, const char* keyword, rFeatureNode* parent);
  // Writes the feature with its subtree.
  static bool Write(rStream* s, const rFeatureNode* feature);

  // A new feature of that class, or null.
  static rFeatureNode* Create(const char* className);
  // The first registration of a name wins.
  static bool Register(const char* className, Creator creator);
  // The reason of the calling thread's last failed Load.
  static rString GetLastError();
};

// The text of a placement in the transform language of features and node
// pivots: "Tx(x).Ty(y).Tz(z).Rz(r).Ry(p).Rx(w)", (x, y, z) the position and
// (w, p, r) the WPR angles (rMatrix::GetWPR, solution 0), each number the
// shortest text that reads back to the same double, so a placement written
// and read again loses nothing however often it is dragged.
rString rTransformText(const rMatrix& m);
