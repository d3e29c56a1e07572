/*
 * Keeps a triangle mesh whose points are stored twice, once as given and once as a deformed copy,
 * from which the box and the exported polygon mesh are made. The deformed copy is a flat array of
 * four doubles per point, x, y, z and 1, and the triangles are a flat array of three point
 * indices. Points must come before the triangles that use them. A deformation is built by clearing
 * the copy with ResetDeformation and then summing into it with UpdatePointDeformation.
 */
#include "scene/rflexmesh.h"

#include <memory>

#include "foundation/rmatrix.h"
#include "scene/rmaterial.h"
#include "scene/rpolymesh.h"

rFlexMesh::rFlexMesh() : rGeoSet(kKind) {}

rFlexMesh::rFlexMesh(const rPolyMesh& mesh) : rGeoSet(kKind) {
  // Triangulate a copy: the source keeps its polygons.
  std::unique_ptr<rPolyMesh> copy(mesh.Clone());
  copy->Triangulate();
  // The index of a point is read below as its place in points_, so the numbering has to follow the
  // order of Points().
  copy->RenumberPoints();
  points_.reserve(static_cast<std::size_t>(copy->PointCount()));
  for (const rPolyPoint* p : copy->Points()) AddPoint(p->position);
  for (const rPolygon* poly : copy->Polygons()) {
    // Triangulation leaves degenerate rings of fewer corners as they were.
    if (poly->VertexCount() != 3) continue;
    AddTriangle(poly->GetVertex(0)->GetPoint()->index, poly->GetVertex(1)->GetPoint()->index,
                poly->GetVertex(2)->GetPoint()->index);
  }
}

rFlexMesh::rFlexMesh(const rFlexMesh& o)
    : rGeoSet(o), points_(o.points_), deformed_(o.deformed_), triangles_(o.triangles_) {}

rFlexMesh::~rFlexMesh() = default;

int rFlexMesh::AddPoint(const rVector& position) {
  points_.push_back(position);
  deformed_.insert(deformed_.end(), {position.x, position.y, position.z, 1.0});
  SetChanged();
  return GetPointCount() - 1;
}

bool rFlexMesh::AddTriangle(int a, int b, int c) {
  if (!InRange(a) || !InRange(b) || !InRange(c)) return false;
  triangles_.insert(triangles_.end(),
                    {static_cast<unsigned int>(a), static_cast<unsigned int>(b), static_cast<unsigned int>(c)});
  SetChanged();
  return true;
}

rVector rFlexMesh::GetPoint(int i) const { return InRange(i) ? points_[static_cast<std::size_t>(i)] : rVector(0.0); }

const double* rFlexMesh::GetDeformedPoint(int i) const {
  // Point i starts at double 4 * i, so point 2 is at offset 8. A later AddPoint may move the array
  // and leave this pointer dangling.
  return InRange(i) ? deformed_.data() + 4 * static_cast<std::size_t>(i) : nullptr;
}

const unsigned int* rFlexMesh::GetTriangleBuffer() const { return triangles_.empty() ? nullptr : triangles_.data(); }

// Clears to zero and not back to points_, so whole positions have to be summed in afterwards;
// until then the box shrinks to the origin.
void rFlexMesh::ResetDeformation() {
  for (std::size_t i = 0; i < deformed_.size(); i += 4) {
    deformed_[i] = deformed_[i + 1] = deformed_[i + 2] = 0.0;
    deformed_[i + 3] = 1.0;
  }
  SetChanged();
}

// Adds to what is there: after a reset, an x of 1 followed by an x of 0.5 leaves 1.5.
bool rFlexMesh::UpdatePointDeformation(int i, const rVector& d) {
  if (!InRange(i)) return false;
  double* p = deformed_.data() + 4 * static_cast<std::size_t>(i);
  p[0] += d.x;
  p[1] += d.y;
  p[2] += d.z;
  SetChanged();
  return true;
}

void rFlexMesh::Transform(const rMatrix& m) {
  for (std::size_t i = 0; i < points_.size(); ++i) {
    points_[i] = m.Transform(points_[i]);
    double* p = deformed_.data() + 4 * i;
    rVector q = m.Transform(rVector(p[0], p[1], p[2]));
    p[0] = q.x;
    p[1] = q.y;
    p[2] = q.z;
  }
  SetChanged();
}

void rFlexMesh::ComputeBBox(rBBox& box) const {
  for (std::size_t i = 0; i < deformed_.size(); i += 4) box.Add(rVector(deformed_[i], deformed_[i + 1], deformed_[i + 2]));
}

// The caller owns the new mesh. It takes the deformed positions, not those in points_.
rPolyMesh* rFlexMesh::CreatePolyMesh() const {
  auto* mesh = new rPolyMesh();
  mesh->SetName(GetName());
  mesh->SetMaterial(GetMaterial());
  std::vector<rPolyPoint*> points;
  points.reserve(static_cast<std::size_t>(GetPointCount()));
  for (std::size_t i = 0; i < deformed_.size(); i += 4)
    points.push_back(mesh->AddPoint(deformed_[i], deformed_[i + 1], deformed_[i + 2]));
  for (std::size_t i = 0; i + 2 < triangles_.size(); i += 3) {
    rPolygon* p = mesh->NewPolygon();
    for (std::size_t k = 0; k < 3; ++k) p->AddVertex(points[triangles_[i + k]]);
  }
  mesh->Update(true);
  return mesh;
}
