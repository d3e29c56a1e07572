/*
 * Updates a scene graph and walks it for drawing or picking. Update runs the root's update and
 * then signals updateEvent_. Render and BufferSelect share one depth-first Walker, whose select
 * flag chooses between the traverser's drawing and selecting calls. The walker pushes transforms,
 * groups and materials before it visits sets and children and pops them in reverse, so what lies
 * below a node is handled under that node's state. Cameras and lights are kept as plain pointers,
 * each listed once.
 */
#include "scene/rdsggraph.h"

#include <algorithm>

#include "scene/rdsgnode.h"
#include "scene/rdsgtraverser.h"
#include "scene/rmaterial.h"  // before the sets: their inline parts release materials
#include "scene/rflexmesh.h"
#include "scene/rfloorset.h"
#include "scene/rframe.h"
#include "scene/rgeocontainer.h"
#include "scene/rlayer.h"
#include "scene/rlineset.h"
#include "scene/rparticleset.h"
#include "scene/rpolymesh.h"
#include "scene/rtextset.h"
#include "scene/rtransforms.h"

bool rDsgGraph::Update(rDsgUpdateInfo& info) {
  bool any = false;
  if (root_) {
    rTransforms* top = info.TopTransforms();
    // Without a top transform the root is told that nothing above it changed.
    any = root_->Update(info, top && top->IsChanged());
  }
  // Signalled on each call, even when there is no root or nothing changed.
  updateEvent_.Signal(&info);
  return any;
}

// The search starts at the node itself, so its own transform wins over those of its ancestors.
// Null means none was found up to the top.
rTransforms* rDsgGraph::FindNodeTransform(rDsgNode* node) {
  for (rDsgNode* n = node; n; n = n->parent)
    if (rTransforms* t = n->GetTransforms()) return t;
  return nullptr;
}

namespace {
template <class T>
void AddOnce(std::vector<T*>& list, T* item) {
  // Null and items already listed are ignored, so one RemoveItem undoes any number of adds.
  if (item && std::find(list.begin(), list.end(), item) == list.end()) list.push_back(item);
}
template <class T>
void RemoveItem(std::vector<T*>& list, T* item) {
  list.erase(std::remove(list.begin(), list.end(), item), list.end());
}
}  // namespace

void rDsgGraph::AddCamera(rDsgCamera* c) { AddOnce(cameras_, c); }
void rDsgGraph::RemoveCamera(rDsgCamera* c) { RemoveItem(cameras_, c); }
void rDsgGraph::AddLight(rDsgLight* l) { AddOnce(lights_, l); }
void rDsgGraph::RemoveLight(rDsgLight* l) { RemoveItem(lights_, l); }

namespace {
// One walk of Render or BufferSelect.
struct Walker {
  rDsgTraverser* t;
  bool select;

  void Children(rDsgNode* n) {
    // The next sibling is read after the visit, so the traverser's callbacks must not unlink the
    // node being visited.
    for (rDsgNode* c = n->firstChild; c; c = c->next) Node(c);
  }

  void Node(rDsgNode* n) {
    rDsgElement* e = n->AsElement();
    // A node that is not an element has no sets to draw, but its transform still has to enclose
    // its children.
    if (!e) {
      rTransforms* tr = n->GetTransforms();
      if (tr) {
        select ? t->BeginSelectTransform(n) : t->BeginTransform(n);
        t->PushTransform(tr->GetWorldMatrix());
      }
      Children(n);
      if (tr) {
        t->PopTransform();
        select ? t->EndSelectTransform() : t->EndTransform();
      }
      return;
    }
    // Both visibility tests come before any begin or push, so a hidden element or group drops its
    // whole subtree and leaves nothing to balance.
    if (!e->IsShown()) return;
    rDsgGroup* g = e->AsGroup();
    if (g && !g->IsGroupShown()) return;
    // When the traverser declines, the sets, the children and the matching end call are all
    // skipped, so its begin must not leave anything open when it returns false.
    if (!(select ? t->BeginSelectElement(e) : t->BeginElement(e))) return;
    rTransforms* tr = e->GetTransforms();
    if (tr) t->PushTransform(tr->GetWorldMatrix());
    if (g) {
      t->PushGroup(g);
      // Pushed before the element's own sets are visited, so a group's material is in force for
      // them as well as for its children.
      t->PushMaterial(g->GetMaterial(), g->GetInheritance());
    }
    if (rGeoContainer* c = e->GetGeoContainer())
      for (int i = 0; i < c->Count(); ++i) Set(c->GetSet(i));
    Children(e);
    if (g) {
      t->PopMaterial();
      t->PopGroup();
    }
    if (tr) t->PopTransform();
    select ? t->EndSelectElement() : t->EndElement();
  }

  // A kind bit of 0 stands for a set that cannot be switched off by kind.
  bool Wanted(int kindBit) const { return kindBit == 0 || t->IsKindRendered(kindBit); }

  static bool DrawnInEveryPass(rGeoSet* s) {
    return dynamic_cast<rFrameSet*>(s) || dynamic_cast<rLineSet*>(s) || dynamic_cast<rPolyMesh*>(s);
  }

  void Use(rGeoSet* s) {
    // Picking sets no materials.
    if (!select) t->UseMaterial(s->GetMaterial(), s->GetInheritance());
  }

  void Set(rGeoSet* s) {
    if (!s || !s->GetEnable() || !s->TestFlags(rGeoSet::Shown)) return;
    // Frame sets, line sets and meshes are brought to the drawing in every
    // pass: the frames marked under the pointer, and the highlight boxes and
    // focused primitives of the others, show in the front pass whichever
    // pass the set belongs to; the traverser tells the two apart. A set of
    // another pass takes no material.
    const bool inPass = t->IsInPass(s);
    // Picking takes only sets of the current pass; drawing also lets the three types above through
    // from other passes.
    if (!inPass && (select || !DrawnInEveryPass(s))) return;
    // The floor and the flexible mesh come first: their kind numbers are
    // not the mesh's or the line set's.
    if (auto* floor = dynamic_cast<rFloorSet*>(s)) {
      if (!Wanted(rDsgTraverser::KindFloors)) return;
      if (select) {
        t->SelectFloor(floor);
      } else {
        t->RenderFloor(floor);
      }
    } else if (auto* flex = dynamic_cast<rFlexMesh*>(s)) {
      Use(s);
      // The cast gives both arms of the conditional the type void; whatever the select call
      // returns is dropped.
      select ? void(t->SelectFlexMesh(flex)) : t->RenderFlexMesh(flex);
    } else if (auto* mesh = dynamic_cast<rPolyMesh*>(s)) {
      if (!Wanted(rDsgTraverser::KindMeshes)) return;
      if (inPass) Use(s);
      select ? void(t->SelectPolyMesh(mesh)) : t->RenderPolyMesh(mesh);
    } else if (auto* lines = dynamic_cast<rLineSet*>(s)) {
      if (!Wanted(rDsgTraverser::KindLineSets)) return;
      if (inPass) Use(s);
      select ? void(t->SelectLineSet(lines)) : t->RenderLineSet(lines);
    } else if (auto* frames = dynamic_cast<rFrameSet*>(s)) {
      if (!Wanted(rDsgTraverser::KindFrameSets)) return;
      Use(s);
      select ? void(t->SelectFrames(frames)) : t->RenderFrames(frames);
    } else if (auto* text = dynamic_cast<rTextSet*>(s)) {
      // Flat and spatial texts share one class, so the kind number tells them apart.
      bool is3D = s->GetKind() == rGeoSet::Text3DSet;
      if (!Wanted(is3D ? rDsgTraverser::KindText3D : rDsgTraverser::KindText2D)) return;
      // Texts on a hidden layer (the interface markers' names, say) are
      // neither drawn nor picked.
      if (rLayer* layer = s->GetLayer(); layer && !layer->GetVisibility()) return;
      Use(s);
      if (is3D)
        select ? void(t->SelectText3D(text)) : t->RenderText3D(text);
      else
        select ? void(t->SelectText2D(text)) : t->RenderText2D(text);
    } else if (auto* particles = dynamic_cast<rParticleSet*>(s)) {
      if (select) {
        // Takes no argument, so the traverser is not told which particle set was reached.
        t->SelectParticles();
      } else {
        Use(s);
        t->RenderParticles(particles);
      }
    }
  }
};
}  // namespace

// A null start means the root. When start lies deeper, the transforms, groups and materials of its
// ancestors are not pushed. False means there was no traverser or nothing to walk, not that
// nothing was drawn.
bool rDsgGraph::Render(rDsgTraverser* traverser, rDsgNode* start) {
  rDsgNode* node = start ? start : root_;
  if (!traverser || !node) return false;
  Walker{traverser, false}.Node(node);
  return true;
}

bool rDsgGraph::BufferSelect(rDsgTraverser* traverser, rDsgNode* start) {
  rDsgNode* node = start ? start : root_;
  if (!traverser || !node) return false;
  Walker{traverser, true}.Node(node);
  return true;
}
