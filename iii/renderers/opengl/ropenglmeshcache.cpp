#include "ropenglmeshcache.h"

#include <GL/gl.h>

#include <QOpenGLContext>

#include "scene/rmaterial.h"

rOpenGlGeo::~rOpenGlGeo() {
  if (displayList != -1 && QOpenGLContext::currentContext() == listContext_) DeleteList();
}

bool rOpenGlGeo::Build(rPolyMesh* mesh) {
  if (mesh->PolygonCount() == 0) return false;
  for (const rPolygon* p : mesh->Polygons())
    if (p->VertexCount() > 3) return false;
  mesh->RenumberPoints();
  pointCount = mesh->PointCount();
  polygonCount = mesh->PolygonCount();
  positions.clear();
  texCoords.clear();
  indices.clear();
  positions.reserve(std::size_t(pointCount) * 3);
  texCoords.reserve(std::size_t(pointCount) * 2);
  normals.assign(std::size_t(pointCount) * 3, 0.0f);
  for (const rPolyPoint* q : mesh->Points()) {
    positions.push_back(float(q->position.x));
    positions.push_back(float(q->position.y));
    positions.push_back(float(q->position.z));
    texCoords.push_back(q->u);
    texCoords.push_back(q->v);
  }
  indices.reserve(std::size_t(polygonCount) * 3);
  for (const rPolygon* p : mesh->Polygons()) {
    for (const rVertex* v : p->Vertices()) {
      const auto i = unsigned(v->GetPoint()->index);
      indices.push_back(i);
      const float* n = v->GetNormal();
      normals[std::size_t(i) * 3] = n[0];
      normals[std::size_t(i) * 3 + 1] = n[1];
      normals[std::size_t(i) * 3 + 2] = n[2];
    }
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
