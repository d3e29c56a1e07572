/*
 * Feeds weighted vertex positions, carried through a node's transforms, into the deformation of
 * flexible meshes. SetMeshCount must size the table before meshes and weights are entered by
 * index; Update then walks the table, after a root deformer has reset its meshes.
 */
#include "simulation/functionality/rmeshdeformer.h"

#include "foundation/rassert.h"
#include "foundation/rmatrix.h"
#include "foundation/rstream.h"
#include "scene/rflexmesh.h"
#include "scene/rtransforms.h"
#include "simulation/resource/rsimnode.h"

rMeshDeformer::rMeshDeformer() { SetFlag(FlagOn); }

// The mesh table is not copied, so the copy's Update does nothing until SetMeshCount and the
// setters have filled it.
rMeshDeformer::rMeshDeformer(const rMeshDeformer& o) : rFunctionality(o), root_(o.root_) {}

rMeshDeformer::~rMeshDeformer() = default;

void rMeshDeformer::SetMeshCount(const int count) {
  // The table keeps its storage when cleared: let go of the meshes first.
  for (int i = 0; i < meshes_.Count(); ++i) {
    meshes_[i].mesh = nullptr;
    meshes_[i].vertices.Clear();
  }
  meshes_.Clear();
  for (int i = 0; i < count; ++i) meshes_.Add(rDeformMesh());
}

void rMeshDeformer::SetMeshPointer(const int i, rFlexMesh* mesh) {
  if (!rASSERT(InRange(i))) return;
  meshes_[i].mesh = mesh;
}

void rMeshDeformer::AddVertexWeight(const int i, const int vertex, const float weight) {
  if (!rASSERT(InRange(i))) return;
  meshes_[i].vertices.Add(rDeformVertex(vertex, weight));
}

void rMeshDeformer::Update(double) {
  if (meshes_.Count() == 0) return;
  rSimNode* node = GetNode();
  if (!node) return;
  if (root_) {
    for (int i = 0; i < meshes_.Count(); ++i) {
      rFlexMesh* mesh = meshes_[i].mesh.Get();
      // A root deformer needs every mesh set; an unset entry is reported
      // and left alone.
      if (rASSERT(mesh)) mesh->ResetDeformation();
    }
  }
  const rMatrix inverseWorld = node->Transform()->GetInverseWorldMatrix();
  const rMatrix local = node->Transform()->GetLocalMatrix();
  for (int i = 0; i < meshes_.Count(); ++i) {
    rFlexMesh* mesh = meshes_[i].mesh.Get();
    const rTQTable<rDeformVertex>& vertices = meshes_[i].vertices;
    if (!mesh || vertices.Count() == 0) continue;
    for (int k = 0; k < vertices.Count(); ++k) {
      const rDeformVertex& v = vertices[k];
      // The point goes through the inverse world matrix first, then the local one; where the two
      // matrices describe the same placement they cancel out and q is the point itself. A q of (4,
      // 0, 8) with weight 0.25 hands (1, 0, 2) to the mesh.
      rVector q = local.Transform(inverseWorld.Transform(mesh->GetPoint(v.vertex)));
      mesh->UpdatePointDeformation(v.vertex, q * double(v.weight));
    }
  }
}

// No token is taken here and none is written below, so this class does not restore meshes, weights
// or root_ from a stream.
bool rMeshDeformer::ReadToken(rStream* s, rString&) { return s->Assert(); }

bool rMeshDeformer::WriteContent(rStream* s) { return s->Assert(); }
