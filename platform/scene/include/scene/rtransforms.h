#pragma once
// The transform record of a display node: the local matrix (relative to the
// parent), the world matrix, and a changed flag. The inverse of the world
// matrix is computed when asked: few nodes ever need it, and every node of a
// layout carries this record.
//
// Editing the local matrix (EditLocalMatrix, SetLocalMatrix) or linking the
// owner under a new parent (SetChanged) marks the record; the next Update
// recomputes world = parentWorld · local, clears the flag and fires the change
// event. Update reports whether the world matrix was recomputed, and callers
// pass that answer down as the children's parentChanged, so one pass touches
// only the branches below a change.
#include "foundation/rmatrix.h"
#include "rt/rtcmdevent.h"

class rTransforms {
public:
  // Identity matrices; not changed.
  rTransforms();
  // Copies the matrices and the flag; the copy has its own, empty event.
  rTransforms(const rTransforms& o);
  rTransforms& operator=(const rTransforms& o);

  // Back to identity matrices and a clear flag (a fresh starting transform).
  void Reset();

  const rMatrix& GetLocalMatrix() const { return local_; }
  // The local matrix for writing; marks the record for recomputation.
  rMatrix& EditLocalMatrix() {
    changed_ = true;
    return local_;
  }
  void SetLocalMatrix(const rMatrix& m) { EditLocalMatrix() = m; }
  const rMatrix& GetWorldMatrix() const { return world_; }
  rMatrix GetInverseWorldMatrix() const;

  bool IsChanged() const { return changed_; }
  void SetChanged(bool changed = true) { changed_ = changed; }

  // Recomputes the world matrix from the parent's when this
  // record changed, when the parent's world changed, or when force is set;
  // otherwise nothing happens. Answers whether it recomputed. The change event
  // fires after a recomputation.
  bool Update(bool parentChanged, const rMatrix& parentWorld, bool force);

  // Fired with this record after its world matrix was recomputed.
  rTCmdEvent1<rTransforms*>& GetChangeEvent() { return changeEvent_; }

private:
  rMatrix local_;
  rMatrix world_;
  bool changed_ = false;
  rTCmdEvent1<rTransforms*> changeEvent_;
};
