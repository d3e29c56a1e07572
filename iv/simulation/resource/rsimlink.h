#pragma once
// Links: the moving members of a component's node tree (arm segments,
// rollers, jaws). A link places its children by a local transform computed
// from matrix expressions over its component's variables:
//
//   rSimLink       T = O                 (a fixed link)
//   rSimKinLink    T = O · J             (a joint)
//   rSimPivotLink  T = P⁻¹ · O · J · P   (a joint acting about a pivot frame)
//
// with O the offset, J the joint and P the pivot expression ("Offset",
// "Joint", "Pivot", node variables of the link). An expression without a
// value stands for the default matrix. Recalculate (run when the tree is
// evaluated) caches O and P; each update step (UpdateNode) evaluates only J
// and multiplies the cached matrices, so a changed joint variable moves the
// link at the next update, a changed offset or pivot at the next evaluation.
//
// Block keys, after the node's entries and behaviour blocks, before the
// child blocks (the older keys are still read):
//
//   Offset "<expression>"          (older: OffsetExpression "<statements>")
//   JointTransform "<expression>"  (older: JointExpression "<statements>")
//   PivotOffset "<expression>"     (older: PivotExpression "<statements>")
//
// A link writes no Location: its transform always comes from the
// expressions.
#include "foundation/rmatrix.h"
#include "rt/rtexpressionvariable.h"
#include "rt/rtsmartrefptr.h"
#include "simulation/resource/rsimnode.h"
#include "simulation/resource/rsimnodeclass.h"

// Built once, in the library (i/base).
extern template class rTExpressionVariable<rMatrix>;

class rSimLink;

// A link's offset, joint or pivot expression. It compiles its text from the
// parsed forms of the link's class, so that the same link of many components
// of one class parses each text once; each link still binds the variables of
// its own component.
class rSimLinkExpression : public rTExpressionVariable<rMatrix> {
public:
  rSimLinkExpression(rSimLink* link, const char* name) : rTExpressionVariable<rMatrix>(name, ""), link_(link) {}
  // The text of o, for the link that holds the copy.
  rSimLinkExpression(rSimLink* link, const rSimLinkExpression& o) : rTExpressionVariable<rMatrix>(o), link_(link) {}
  rSimLinkExpression(const rSimLinkExpression&) = delete;
  rSimLinkExpression& operator=(const rSimLinkExpression&) = delete;

  rSharedExpressions* GetSharedForms() const override;

private:
  rSimLink* link_;
};

class rSimLink : public rSimNode {
public:
  // An empty offset expression and a new class of its own (not registered
  // with the class manager: only components register theirs).
  rSimLink();
  // Shares the source's class; copies the offset text and matrix; no
  // component.
  rSimLink(const rSimLink& o);
  // Takes the source's name, offset text and class, and a copy of its
  // geometry.
  rSimLink& operator=(const rSimLink& o);
  ~rSimLink() override;

  // --- rSimNode ---
  rSimNodeClass* Class() override;
  int GetNodeType() override { return LinkType; }
  const char* GetName(rSimNodeClass* cls = nullptr) override;
  // Null is ignored; a child link is given this link's component.
  void AddChild(rSimNode* child) override;
  void AddLastChild(rSimNode* child) override;
  // Recalculate, then the link's feature evaluation.
  bool Evaluate(rFeatureEvaluation* evaluation, bool flag) override;
  // The behaviours' Evaluate in list order, Recalculate, then the children.
  void EvaluateFunctionalityTree() override;
  // A copy with a class of its own.
  rSimNode* Clone() override;
  // A copy that shares the class (force is not looked at).
  rSimNode* SharedClone(bool force) override;
  // True while the link is its class's only holder; an empty class
  // reference throws rSmartPtrException.
  bool IsUnique() override;
  void MakeUnique(bool remap) override;
  bool ReadToken(rStream* s, rString& key, rSimNodeClass** cls) override;
  bool WriteContent(rStream* s, rSimNodeClass* cls) override;
  bool AddFunctionality(rFunctionality* f) override;
  rFunctionality* RemoveFunctionality(rFunctionality* f) override;
  // Binds the link's variables to the component's space and remembers it.
  void SetResource(rSimResource* resource) override;
  rSimResource* GetResource() override { return resource_; }
  // True when the link's component is held by a behaviour.
  bool IsContained() override;
  // Takes the place of old when old is a link (false, and nothing changes,
  // otherwise): its class, expressions, name, behaviours and children.
  bool MigrateFromNode(rSimNode* old) override;

  // --- the link's own operations ---
  // The class's feature tree, bound to the component's variables, built
  // into the node's geometry; the evaluation argument is not used.
  virtual bool EvaluateFeatureTree(rFeatureEvaluation* evaluation, bool flag);
  // 0 for a plain or kinematic link, 2 for a pivot link.
  virtual int GetLinkType() { return 0; }
  // Caches the offset (and pivot) value and sets the local transform.
  virtual void Recalculate();

  rTExpressionVariable<rMatrix>* GetOffset() { return &offset_; }
  const rMatrix& GetOffsetMatrix() const { return offsetMatrix_; }
  rSimLinkClass* GetLinkClass() const { return class_.Get(); }

protected:
  // The value of an expression, or the default matrix when it has none.
  static rMatrix ValueOf(rTExpressionVariable<rMatrix>& v);
  // Sets the local transform and marks it changed.
  void SetLocal(const rMatrix& m);
  // Reads the older (1) or current (2) form of an expression key into v.
  static bool ReadExpression(rStream* s, int form, rTExpressionVariable<rMatrix>& v);
  static void WriteExpression(rStream* s, const char* key, rTExpressionVariable<rMatrix>& v);

  rMatrix offsetMatrix_{1.0};

private:
  void Register();

  rSimResource* resource_ = nullptr;
  rTSmartRefPtr<rSimLinkClass> class_;
  rSimLinkExpression offset_{this, "Offset"};
};

class rSimKinLink : public rSimLink {
public:
  rSimKinLink();
  rSimKinLink(const rSimKinLink& o);
  // Shares the link's class and offset; an empty joint.
  explicit rSimKinLink(const rSimLink& o);
  ~rSimKinLink() override;

  // Once finalized: T = cached offset · J.
  void UpdateNode(double t, UpdateOptions o) override;
  rSimNode* Clone() override;
  rSimNode* SharedClone(bool force) override;
  bool ReadToken(rStream* s, rString& key, rSimNodeClass** cls) override;
  bool WriteContent(rStream* s, rSimNodeClass* cls) override;
  bool MigrateFromNode(rSimNode* old) override;
  void Recalculate() override;

  virtual int GetJointType() { return 1; }

  rTExpressionVariable<rMatrix>* GetJoint() { return &joint_; }

private:
  rSimLinkExpression joint_{this, "Joint"};
};

class rSimPivotLink : public rSimKinLink {
public:
  rSimPivotLink();
  // Shares the class; offset, joint and pivot texts copied; the cached pivot
  // is the identity until the next Recalculate.
  rSimPivotLink(const rSimPivotLink& o);
  explicit rSimPivotLink(const rSimKinLink& o);
  explicit rSimPivotLink(const rSimLink& o);
  ~rSimPivotLink() override;

  // Always, finalized or not: T = P⁻¹ · O · J · P with the cached O and P.
  void UpdateNode(double t, UpdateOptions o) override;
  rSimNode* Clone() override;
  rSimNode* SharedClone(bool force) override;
  bool ReadToken(rStream* s, rString& key, rSimNodeClass** cls) override;
  bool WriteContent(rStream* s, rSimNodeClass* cls) override;
  bool MigrateFromNode(rSimNode* old) override;
  int GetLinkType() override { return 2; }
  void Recalculate() override;

  rTExpressionVariable<rMatrix>* GetPivot() { return &pivot_; }
  const rMatrix& GetPivotMatrix() const { return pivotMatrix_; }

private:
  rMatrix pivotMatrix_{1.0};
  rSimLinkExpression pivot_{this, "Pivot"};
};
