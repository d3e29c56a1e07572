#pragma once
// A deformable triangle mesh: fixed rest points and triangles, and a
// deformed copy of the points that deformers (behaviours bending the mesh by
// the motion of nodes) rewrite on every update. The renderer draws the
// deformed points; the bounding box follows them.
//
// Deformation accumulates: ResetDeformation puts every deformed point at the
// origin, and each UpdatePointDeformation adds one deformer's weighted share,
// so a vertex ends at the weighted sum of where its deformers put it (its
// weights add up to 1). Until the first reset the deformed points are the
// rest points.
//
// Weak links (rTSmartPtr<rFlexMesh>) may watch a mesh; they are cleared when
// it dies.
#include <cstdint>
#include <vector>

#include "foundation/rsmarttarget.h"
#include "foundation/rvector.h"
#include "scene/rgeoset.h"

class rPolyMesh;

class rFlexMesh : public rGeoSet {
public:
  // The kind a flexible mesh reports (GetKind), next to those of rGeoSet.
  static constexpr int kKind = 7;
  // Flag bit that keeps a flexible mesh from being culled (its place of
  // rGeoSet::NeverCulled).
  static constexpr std::uint32_t NeverCulledFlex = 0x8;

  rFlexMesh();
  // The points and the polygons of mesh, triangulated (concave polygons
  // come out right); the deformed points are the rest points.
  explicit rFlexMesh(const rPolyMesh& mesh);
  // Rest points, triangles and the present deformation.
  rFlexMesh(const rFlexMesh& other);
  ~rFlexMesh() override;
  rFlexMesh* Clone() const override { return new rFlexMesh(*this); }
  // The triangles over the deformed points (the surface as drawn).
  rPolyMesh* CreatePolyMesh() const override;

  // Appends a rest point (its deformed point is the same) and answers its
  // index.
  int AddPoint(const rVector& position);
  // Appends the triangle of three point indices; false (and nothing added)
  // when one is not a point of the mesh.
  bool AddTriangle(int a, int b, int c);

  int GetPointCount() const { return static_cast<int>(points_.size()); }
  // The number of triangles.
  int GetPolygonCount() const { return static_cast<int>(triangles_.size() / 3); }

  // The rest position of point i; the origin for an index outside the mesh.
  rVector GetPoint(int i) const;
  // The deformed point i as four doubles (x, y, z, 1); the points lie one
  // after another, so GetDeformedPoint(0) is the whole array. Null for an
  // index outside the mesh.
  const double* GetDeformedPoint(int i = 0) const;
  // Three point indices per triangle, in order; null for a mesh without
  // triangles.
  const unsigned int* GetTriangleBuffer() const;

  // Starts a new deformation: every deformed point goes to the origin.
  void ResetDeformation();
  // Adds d to the deformed point i; false (and nothing changes) for an index
  // outside the mesh.
  bool UpdatePointDeformation(int i, const rVector& d);

  // Rest and deformed points by m.
  void Transform(const rMatrix& m) override;

protected:
  // The box of the deformed points.
  void ComputeBBox(rBBox& box) const override;

private:
  bool InRange(int i) const { return i >= 0 && i < GetPointCount(); }

  std::vector<rVector> points_;
  // Four doubles per point, as the renderer's vertex array takes them.
  std::vector<double> deformed_;
  std::vector<unsigned int> triangles_;
};
