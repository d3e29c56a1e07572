#include "ropenglmeshcache.h"

#include <GL/gl.h>

#include <QOpenGLContext>
#include <algorithm>
#include <unordered_map>

#include "scene/rmaterial.h"

rOpenGlGeo::~rOpenGlGeo() {
  if (displayList != -1 && QOpenGLContext::currentContext() == listContext_) DeleteList();
}

namespace {

// Union-find over the vertex uses of a mesh, by their place in polygon order.
struct UseGroups {
  std::vector<int> parent;
  int Find(int i) {
    while (parent[std::size_t(i)] != i) {
      parent[std::size_t(i)] = parent[std::size_t(parent[std::size_t(i)])];
      i = parent[std::size_t(i)];
    }
    return i;
  }
  void Join(int a, int b) {
    a = Find(a), b = Find(b);
    if (a != b) parent[std::size_t(std::max(a, b))] = std::min(a, b);
  }
};

}  // namespace

bool rOpenGlGeo::Build(rPolyMesh* mesh) {
  if (mesh->PolygonCount() == 0) return false;
  for (const rPolygon* p : mesh->Polygons())
    if (p->VertexCount() != 3) return false;
  mesh->RenumberPoints();

  // Smoothing groups: the uses of a point share one array vertex when the
  // polygons around it meet at smooth edges (or the uses already carry the
  // same normal). Across a sharp edge, an open or a non-manifold one, each
  // side keeps a vertex of its own, so a box's corner shows three faces lit
  // each by its own normal.
  std::unordered_map<const rVertex*, int> useIndex;
  std::vector<const rVertex*> uses;
  for (const rPolygon* p : mesh->Polygons())
    for (const rVertex* v : p->Vertices()) {
      useIndex.emplace(v, int(uses.size()));
      uses.push_back(v);
    }
  UseGroups groups;
  groups.parent.resize(uses.size());
  for (std::size_t i = 0; i < uses.size(); ++i) groups.parent[i] = int(i);
  auto join = [&](const rVertex* a, const rVertex* b) {
    if (!a || !b || a->GetPoint() != b->GetPoint()) return;
    const auto ia = useIndex.find(a), ib = useIndex.find(b);
    if (ia != useIndex.end() && ib != useIndex.end()) groups.Join(ia->second, ib->second);
  };
  std::unordered_map<const rPolyPoint*, std::vector<int>> usesOfPoint;
  for (std::size_t i = 0; i < uses.size(); ++i) {
    const rVertex* v = uses[i];
    const rVertex* mate = v->GetMate();
    if (mate && v->GetEdge() && v->GetEdge()->category == rEdge::Smooth) {
      // The mate runs the shared edge the other way: its next use is the
      // neighbour's use of this point, and the mate itself uses the next.
      join(v, mate->GetNext());
      join(v->GetNext(), mate);
    }
    std::vector<int>& same = usesOfPoint[v->GetPoint()];
    const float* n = v->GetNormal();
    for (int j : same) {
      const float* m = uses[std::size_t(j)]->GetNormal();
      if (n[0] == m[0] && n[1] == m[1] && n[2] == m[2]) {
        groups.Join(int(i), j);
        break;
      }
    }
    same.push_back(int(i));
  }

  // One array vertex per group, in the order the groups first appear; its
  // normal is the mean of its uses' normals.
  std::vector<int> vertexOfGroup(uses.size(), -1);
  std::vector<double> sums;
  positions.clear();
  texCoords.clear();
  indices.clear();
  indices.reserve(uses.size());
  for (std::size_t i = 0; i < uses.size(); ++i) {
    const int g = groups.Find(int(i));
    int& vertex = vertexOfGroup[std::size_t(g)];
    const rVertex* v = uses[i];
    const rPolyPoint* q = v->GetPoint();
    if (vertex < 0) {
      vertex = int(positions.size() / 3);
      positions.insert(positions.end(), {float(q->position.x), float(q->position.y), float(q->position.z)});
      texCoords.insert(texCoords.end(), {q->u, q->v});
      sums.insert(sums.end(), {0.0, 0.0, 0.0});
    }
    const float* n = v->GetNormal();
    for (int k = 0; k < 3; ++k) sums[std::size_t(vertex) * 3 + std::size_t(k)] += n[k];
    indices.push_back(unsigned(vertex));
  }
  pointCount = int(positions.size() / 3);
  polygonCount = mesh->PolygonCount();
  normals.resize(sums.size());
  for (std::size_t i = 0; i < sums.size(); i += 3) {
    rVector n(sums[i], sums[i + 1], sums[i + 2]);
    const double length = n.Length();
    if (length > 1e-12) n = n * (1.0 / length);
    normals[i] = float(n.x), normals[i + 1] = float(n.y), normals[i + 2] = float(n.z);
  }
  return true;
}

void rOpenGlGeo::DrawArrays() const {
  if (indices.empty()) return;
  glEnableClientState(GL_VERTEX_ARRAY);
  glEnableClientState(GL_NORMAL_ARRAY);
  glEnableClientState(GL_TEXTURE_COORD_ARRAY);
  glVertexPointer(3, GL_FLOAT, 0, positions.data());
  glNormalPointer(GL_FLOAT, 0, normals.data());
  glTexCoordPointer(2, GL_FLOAT, 0, texCoords.data());
  glDrawElements(GL_TRIANGLES, GLsizei(indices.size()), GL_UNSIGNED_INT, indices.data());
  glDisableClientState(GL_TEXTURE_COORD_ARRAY);
  glDisableClientState(GL_NORMAL_ARRAY);
  glDisableClientState(GL_VERTEX_ARRAY);
}

void rOpenGlGeo::Draw() {
  const void* current = QOpenGLContext::currentContext();
  if (displayList == -1 && current) {
    const GLuint list = glGenLists(1);
    if (list != 0) {
      glNewList(list, GL_COMPILE);
      DrawArrays();
      glEndList();
      displayList = int(list);
      listContext_ = current;
    }
  }
  if (displayList != -1 && current == listContext_)
    glCallList(GLuint(displayList));
  else
    DrawArrays();
}

void rOpenGlGeo::DeleteList() {
  if (displayList != -1) glDeleteLists(GLuint(displayList), 1);
  displayList = -1;
  listContext_ = nullptr;
}
