#pragma once
// Polygon meshes: points, polygons made of vertex uses, and the edges between
// them.
//
// - A point (rPolyPoint) has a position, texture coordinates and its number
//   in the mesh's point list.
// - A polygon (rPolygon) is a ring of vertex uses (rVertex), each naming one
//   point; the front side is the one from which the ring runs counter-
//   clockwise, and the polygon normal points to it.
// - An edge (rEdge) joins two points and lists the vertex uses that run along
//   it. The mate of a use is the use of the neighbouring polygon that runs
//   along the same edge the other way; an open edge has no mate.
//
// After building or changing a mesh call Update(true); it sets the normals,
// the ring links, the edges and the mates, and marks the set changed.
#include <cstdint>
#include <vector>

#include "foundation/rvector.h"
#include "rt/rtsmartrefptr.h"
#include "scene/rgeoset.h"

class rEdge;
#include "scene/rmaterial.h"
class rMatrix;
class rPolyMesh;
class rPolygon;

// Primitive flags shared by points, edges, polygons, lines and line points.
enum rPrimitiveFlags : unsigned char { rPrimFocused = 1, rPrimSelected = 2 };

class rPolyPoint {
public:
  rVector position;
  float u = 0.0f;
  float v = 0.0f;
  // Number in the mesh's list; 0 .. n-1 in list order after RenumberPoints.
  int index = 0;
  unsigned char flags = 0;

  bool TestFlag(unsigned char f) const { return (flags & f) != 0; }
  void SetUV(float tu, float tv) { u = tu; v = tv; }
};

// One use of a point by a polygon.
class rVertex {
public:
  rPolyPoint* GetPoint() const { return point_; }
  rPolygon* GetPolygon() const { return polygon_; }
  // The next use around the polygon (the first again after the last).
  rVertex* GetNext() const { return next_; }
  // The edge from this use's point to the next use's point (after Update(true)).
  rEdge* GetEdge() const { return edge_; }
  // The neighbouring polygon's use of the same edge, or null at an open edge.
  rVertex* GetMate() const { return mate_; }
  // The shading normal (unit length; the polygon normal unless a smoother
  // set another).
  const float* GetNormal() const { return normal_; }
  void SetNormal(const rVector& n);

private:
  friend class rPolygon;
  friend class rPolyMesh;
  rVertex(rPolygon* polygon, rPolyPoint* point) : point_(point), polygon_(polygon) {}

  rPolyPoint* point_;
  rPolygon* polygon_;
  rVertex* next_ = nullptr;
  rEdge* edge_ = nullptr;
  rVertex* mate_ = nullptr;
  float normal_[3] = {0.0f, 0.0f, 1.0f};
};

class rEdge {
public:
  // 0 smooth inner edge, 1 open (one polygon), 2 sharp (the polygons meet at
  // more than the crease angle), 3 shared by more than two polygons.
  enum Category : unsigned char { Smooth = 0, Open = 1, Sharp = 2, NonManifold = 3 };

  unsigned char category = Smooth;
  unsigned char flags = 0;
  rPolyPoint* p0 = nullptr;
  rPolyPoint* p1 = nullptr;
  // Every use that runs along the edge, either way.
  std::vector<rVertex*> uses;

  bool TestFlag(unsigned char f) const { return (flags & f) != 0; }
};

class rPolygon {
public:
  rPolygon(const rPolygon&) = delete;
  rPolygon& operator=(const rPolygon&) = delete;

  rPolyMesh* GetMesh() const { return mesh_; }

  // Appends a use of the point (which must belong to the same mesh).
  rVertex* AddVertex(rPolyPoint* point);
  int VertexCount() const { return static_cast<int>(vertices_.size()); }
  rVertex* GetVertex(int i) const {
    return i >= 0 && i < VertexCount() ? vertices_[static_cast<std::size_t>(i)] : nullptr;
  }
  const std::vector<rVertex*>& Vertices() const { return vertices_; }

  // The unit normal (Newell's method over the ring), null for a degenerate
  // polygon. Set by Update.
  const rVector& GetNormal() const { return normal_; }
  // Recomputes the normal, links the ring and gives every use the normal.
  void Update();

  // The ray origin + t·dir (t >= 0) meets the polygon, from either side.
  // On a hit, point and t (when given) receive the intersection.
  bool IntersectsRay(const rVector& origin, const rVector& dir, rVector* point = nullptr,
                     double* t = nullptr) const;

  // The polygon's own material (counted), or null for the set's.
  rMaterial* GetMaterial() const { return material_.Get(); }
  void SetMaterial(rMaterial* m);

  unsigned char flags = 0;
  bool TestFlag(unsigned char f) const { return (flags & f) != 0; }

private:
  friend class rPolyMesh;
  explicit rPolygon(rPolyMesh* mesh) : mesh_(mesh) {}
  ~rPolygon();
  void ComputeNormal();

  rPolyMesh* mesh_;
  std::vector<rVertex*> vertices_;
  rVector normal_ = rVector(0.0);
  rTSmartRefPtr<rMaterial> material_;
};

// What a renderer keeps per mesh (vertex arrays and the like). The mesh owns
// it; it records the mesh revision it was built for.
class rMeshCache {
public:
  virtual ~rMeshCache();
  std::uint32_t revision = 0;
};

class rPolyMesh : public rGeoSet {
public:
  rPolyMesh();
  // A deep copy of points, polygons, materials and texture coordinates, with
  // its edges built; no cache.
  rPolyMesh(const rPolyMesh& other);
  ~rPolyMesh() override;
  rPolyMesh* Clone() const override { return new rPolyMesh(*this); }
  // A copy of the mesh.
  rPolyMesh* CreatePolyMesh() const override { return Clone(); }

  // Points
  rPolyPoint* AddPoint(const rVector& position);
  rPolyPoint* AddPoint(double x, double y, double z) { return AddPoint(rVector(x, y, z)); }
  int PointCount() const { return static_cast<int>(points_.size()); }
  rPolyPoint* GetPoint(int i) const {
    return i >= 0 && i < PointCount() ? points_[static_cast<std::size_t>(i)] : nullptr;
  }
  const std::vector<rPolyPoint*>& Points() const { return points_; }
  // Deletes a point no polygon uses; false (and nothing changes) otherwise.
  bool RemovePoint(rPolyPoint* point);
  // Numbers the points 0 .. n-1 in list order.
  void RenumberPoints();

  // Polygons
  rPolygon* NewPolygon();
  int PolygonCount() const { return static_cast<int>(polygons_.size()); }
  rPolygon* GetPolygon(int i) const {
    return i >= 0 && i < PolygonCount() ? polygons_[static_cast<std::size_t>(i)] : nullptr;
  }
  const std::vector<rPolygon*>& Polygons() const { return polygons_; }
  // Deletes the polygon; false when it is not of this mesh. Call Update(true)
  // afterwards.
  bool RemovePolygon(rPolygon* polygon);

  // Replaces every polygon of more than three corners by triangles of the
  // same orientation, material and flags (ear clipping, so concave polygons
  // come out right), then updates the mesh. Answers the number of triangles
  // made.
  int Triangulate();

  // Recomputes the polygon normals and marks the set changed; topology true
  // also rebuilds the edges and the mates.
  void Update(bool topology);
  const std::vector<rEdge*>& Edges() const { return edges_; }

  // Whether back faces are drawn (no back-face culling). False for a new mesh.
  bool GetUseBackface() const { return useBackface_; }
  void SetUseBackface(bool on) { useBackface_ = on; }

  // The renderer's cache: owned, replaced (the old one deleted) by SetCache,
  // which stamps it with the present revision.
  rMeshCache* GetCache() const { return cache_; }
  void SetCache(rMeshCache* cache);
  bool IsCacheCurrent() const { return cache_ && cache_->revision == GetRevision(); }

  // Points by m, normals by its rotation part; polygon normals recomputed.
  void Transform(const rMatrix& m) override;

  // Edges whose polygons meet at more than this angle (degrees) are Sharp.
  static constexpr double kCreaseAngle = 30.0;

protected:
  void ComputeBBox(rBBox& box) const override;

private:
  void ClearEdges();
  void BuildEdges();

  std::vector<rPolyPoint*> points_;
  std::vector<rPolygon*> polygons_;
  std::vector<rEdge*> edges_;
  bool useBackface_ = false;
  rMeshCache* cache_ = nullptr;
};
