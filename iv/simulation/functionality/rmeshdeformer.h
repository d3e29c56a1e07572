#pragma once
// rMeshDeformer: bends deformable meshes (rFlexMesh) by the motion of the
// node that holds it. Every vertex bound to the deformer gets, on each update
// of the node, a weighted offset: the vertex's rest point taken through the
// node's inverse world matrix and then its local matrix, times the weight.
// Several deformers may act on one mesh; the one flagged as root clears the
// mesh's deformation first (nodes update from the root down, so a root
// deformer above the others of the same mesh clears it before they add).
//
// A deformer is set up only through its operations by the code that creates
// it: it is not made by name and keeps nothing in the token format (its
// block holds no keys, not even the base keys), so a saved and loaded
// component has no meshes or weights on its deformers.
#include "rt/rtqtable.h"
#include "rt/rtsmartptr.h"
#include "simulation/functionality/rfunctionality.h"

class rFlexMesh;

class rMeshDeformer : public rFunctionality {
public:
  struct rDeformVertex {
    rDeformVertex() = default;
    rDeformVertex(int index, float weight) : vertex(index), weight(weight) {}
    int vertex = 0;
    float weight = 0.0f;
  };
  struct rDeformMesh {
    // Cleared when the mesh dies: its entry is then skipped.
    rTSmartPtr<rFlexMesh> mesh;
    rTQTable<rDeformVertex> vertices;
  };

  // No meshes, not root, switched on.
  rMeshDeformer();
  // The root flag only: meshes and weights belong to the original.
  rMeshDeformer(const rMeshDeformer& o);
  ~rMeshDeformer() override;

  // Empties the list and appends count empty entries (none for 0 or less).
  void SetMeshCount(const int count);
  int GetMeshCount() const { return meshes_.Count(); }
  // Entry i now bends mesh; an index outside the entries is an assertion.
  void SetMeshPointer(const int i, rFlexMesh* mesh);
  // Binds a vertex of entry i's mesh with a weight; same index check.
  void AddVertexWeight(const int i, const int vertex, const float weight);
  void SetRootDeformer(const bool root) { root_ = root; }
  bool GetRootDeformer() const { return root_; }
  const rDeformMesh& GetMesh(int i) const { return meshes_[i]; }

  void Update(double time) override;
  rFunctionality* Clone() override { return new rMeshDeformer(*this); }
  // Reads nothing, writes nothing.
  bool ReadToken(rStream* s, rString& key) override;
  bool WriteContent(rStream* s) override;

private:
  bool InRange(int i) const { return i >= 0 && i < meshes_.Count(); }

  rTQTable<rDeformMesh> meshes_;
  bool root_ = false;
};
