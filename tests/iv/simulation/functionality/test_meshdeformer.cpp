// The mesh deformer: the weighted offsets it adds from its node's matrices,
// the reset by a root deformer, meshes that were never set or have died, and
// what it keeps (nothing) in the block.
#include <gtest/gtest.h>

#include <memory>

#include "../specialfixture.h"
#include "foundation/rassert.h"
#include "scene/rflexmesh.h"
#include "scene/rtransforms.h"
#include "simulation/functionality/rmeshdeformer.h"
#include "simulation/resource/rsimlink.h"

using specialfx::Cell;

namespace {

// A cell whose component carries a link holding the deformer, and a mesh of
// two points.
struct DeformCell : Cell {
  DeformCell() {
    link = new rSimLink;
    component->AddLastChild(link);
    deformer = new rMeshDeformer;
    link->AddFunctionality(deformer);
    mesh = std::make_unique<rFlexMesh>();
    mesh->AddPoint(rVector(1, 2, 3));
    mesh->AddPoint(rVector(-1, 0, 4));
    deformer->SetMeshCount(1);
    deformer->SetMeshPointer(0, mesh.get());
  }
  // Moves the component, brings the matrices up to date and updates the
  // deformer.
  void MoveTo(const rVector& p) {
    rMatrix m;
    m.SetWPR(0, 0, 90);
    m.SetPosition(p);
    component->Transform()->SetLocalMatrix(m);
    component->UpdateGraph(false);
    deformer->Update(0.0);
  }
  rVector Deformed(int i) const {
    const double* d = mesh->GetDeformedPoint(i);
    return rVector(d[0], d[1], d[2]);
  }

  rSimLink* link;
  rMeshDeformer* deformer;
  std::unique_ptr<rFlexMesh> mesh;
};

void ExpectNear(const rVector& a, const rVector& b, const char* what) {
  EXPECT_NEAR(a.x, b.x, 1e-9) << what;
  EXPECT_NEAR(a.y, b.y, 1e-9) << what;
  EXPECT_NEAR(a.z, b.z, 1e-9) << what;
}

}  // namespace

TEST(MeshDeformer, ARootDeformerSetsTheWeightedPointThroughItsNodesMatrices) {
  DeformCell c;
  c.deformer->SetRootDeformer(true);
  c.deformer->AddVertexWeight(0, 0, 0.5f);
  c.deformer->AddVertexWeight(0, 1, 0.0f);
  for (const rVector& at : {rVector(10, 0, 0), rVector(0, -3, 7)}) {
    c.MoveTo(at);
    const rTransforms* t = c.link->Transform();
    rVector expected = t->GetLocalMatrix().Transform(t->GetInverseWorldMatrix().Transform(rVector(1, 2, 3))) * 0.5;
    ExpectNear(c.Deformed(0), expected, "the bound vertex follows the node");
    ExpectNear(c.Deformed(1), rVector(0, 0, 0), "a weight of 0 adds nothing to the reset point");
  }
  // The component turned a quarter about z and moved to (0, -3, 7); the link
  // sits on it without offset, so the point is taken back into the
  // component's frame: (1, 2, 3) - (0, -3, 7) = (1, 5, -4), turned back.
  ExpectNear(c.Deformed(0), rVector(5, -1, -4) * 0.5, "by hand");
}

TEST(MeshDeformer, ADeformerThatIsNotRootAddsToWhatIsThere) {
  DeformCell c;
  c.deformer->AddVertexWeight(0, 0, 1.0f);
  c.MoveTo(rVector(0, 0, 0));
  c.MoveTo(rVector(0, 0, 0));
  // Until a reset the deformed points start at the rest points: each update
  // adds the offset again.
  rVector once = c.link->Transform()->GetLocalMatrix().Transform(
      c.link->Transform()->GetInverseWorldMatrix().Transform(rVector(1, 2, 3)));
  ExpectNear(c.Deformed(0), rVector(1, 2, 3) + once * 2.0, "never reset");
  ExpectNear(c.Deformed(1), rVector(-1, 0, 4), "an unbound vertex stays");
}

TEST(MeshDeformer, EntriesWithoutAMeshAreSkipped) {
  DeformCell c;
  c.deformer->SetMeshCount(3);  // the mesh is forgotten
  c.deformer->SetMeshPointer(2, c.mesh.get());
  c.deformer->AddVertexWeight(0, 0, 1.0f);  // on an entry without a mesh
  c.deformer->AddVertexWeight(2, 1, 1.0f);
  c.MoveTo(rVector(0, 0, 0));
  ExpectNear(c.Deformed(0), rVector(1, 2, 3), "entry 0 has no mesh");

  // A root deformer reports an entry without a mesh and leaves it alone.
  c.deformer->SetRootDeformer(true);
  EXPECT_THROW(c.deformer->Update(0.0), rAssertFailure);

  // A mesh that dies clears its entry.
  c.deformer->SetRootDeformer(false);
  c.mesh.reset();
  EXPECT_EQ(c.deformer->GetMesh(2).mesh.Get(), nullptr);
  c.deformer->Update(0.0);
}

TEST(MeshDeformer, EntryIndicesAreCheckedAndCountsBelowOneEmptyTheList) {
  rMeshDeformer d;
  d.SetMeshCount(2);
  EXPECT_EQ(d.GetMeshCount(), 2);
  for (int bad : {-1, 2}) {
    EXPECT_THROW(d.SetMeshPointer(bad, nullptr), rAssertFailure) << bad;
    EXPECT_THROW(d.AddVertexWeight(bad, 0, 1.0f), rAssertFailure) << bad;
  }
  for (int count : {0, -4}) {
    d.SetMeshCount(count);
    EXPECT_EQ(d.GetMeshCount(), 0) << count;
  }
  d.Update(0.0);  // no entries, no node: nothing happens
}

TEST(MeshDeformer, NothingButTheRootFlagIsCopiedAndNothingIsStored) {
  DeformCell c;
  c.deformer->SetRootDeformer(true);
  c.deformer->AddVertexWeight(0, 0, 1.0f);
  std::unique_ptr<rFunctionality> copy(c.deformer->Clone());
  auto* d = dynamic_cast<rMeshDeformer*>(copy.get());
  ASSERT_NE(d, nullptr);
  EXPECT_TRUE(d->GetRootDeformer());
  EXPECT_EQ(d->GetMeshCount(), 0);

  c.deformer->SetId(5);
  c.deformer->SetName("Skin");
  const std::string text = specialfx::Write(*c.deformer);
  EXPECT_EQ(text, "Functionality \"rMeshDeformer\"\n{\n}\n") << "not even the base keys";
  rMemoryStream s("{\nId 9\nName \"Other\"\n}\n");
  rMeshDeformer read;
  EXPECT_TRUE(read.Read(&s));
  EXPECT_EQ(specialfx::Write(read), text);
  EXPECT_EQ(specialfx::Load(text, c.component), nullptr) << "not made by name";
}
