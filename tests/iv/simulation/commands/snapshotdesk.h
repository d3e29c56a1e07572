#pragma once
// What the save tests share: a stand-in renderer whose offscreen target
// records what it was asked to draw (the sets, the camera, the background)
// and what the screen looked like meanwhile (handles, highlights, the
// world's own geometry), and hands back a picture of a chosen size; and a
// desk with the save commands, a display graph of the world and that
// renderer registered.
#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>
#include <vector>

#include "componentdesk.h"
#include "foundation/renvironment.h"
#include "scene/rbitmap.h"
#include "scene/rdsgcamera.h"
#include "scene/rdsggraph.h"
#include "scene/rdsgtraverser.h"
#include "scene/rfont.h"
#include "scene/rgeocontainer.h"
#include "scene/rmaterial.h"
#include "scene/rpolymesh.h"
#include "scene/rrenderer.h"
#include "service/rhandlecontroller.h"
#include "simulation/commands/rsavecomponentcommand.h"
#include "simulation/commands/rsavelayoutcommand.h"
#include "simulation/resource/rsimresource.h"
#include "cubemesh.h"
#include "zipfixture.h"

namespace snapfx {

// What one drawing saw.
struct Drawing {
  std::set<const rGeoSet*> sets;  // every set drawn
  rMatrix worldToCamera;
  double fov = 0.0;
  float background[3] = {0, 0, 0};
  bool hadFont = false, hadMaterial = false;
  int fontWeight = 0;    // of the default 2D font
  bool handlesVisible = true;
  int hilighted = 0;     // elements carrying the component highlight while drawing
  int worldSets = -1;    // sets of the world's own geometry while drawing
};

struct Stage {
  std::vector<Drawing> drawings;
  bool noTarget = false;    // the renderer makes no target
  bool noPicture = false;   // the target gives no picture
  rCommandManager* manager = nullptr;
  rSimNode* world = nullptr;
};

inline int CountHilighted(rDsgNode* node) {
  int n = 0;
  if (rDsgElement* e = node->AsElement())
    if (e->TestFlag(rSimResourceSelection::HilightFlag)) ++n;
  for (rDsgNode* c = node->firstChild; c; c = c->next) n += CountHilighted(c);
  return n;
}

class StageTraverser : public rDsgTraverser {
public:
  explicit StageTraverser(Stage& stage) : stage_(stage) {}
  bool RenderBegin(rDsgGraph* graph, rDsgCamera* camera, rDsgNode* start) override {
    Drawing d;
    d.worldToCamera = camera->GetWorldToCamera();
    d.fov = camera->GetFieldOfView();
    for (int i = 0; i < 3; ++i) d.background[i] = GetBackgroundColor()[i];
    d.hadFont = GetDefaultFont2D() != nullptr;
    if (d.hadFont) d.fontWeight = GetDefaultFont2D()->GetWeight();
    d.hadMaterial = GetDefaultMaterial() != nullptr;
    if (stage_.manager) d.handlesVisible = stage_.manager->GetHandleController()->GetHandleVisibility();
    if (graph && graph->GetRootNode()) d.hilighted = CountHilighted(graph->GetRootNode());
    if (rGeoContainer* own = stage_.world ? stage_.world->Visualization()->GetGeoContainer() : nullptr)
      d.worldSets = own->Count();
    stage_.drawings.push_back(d);
    return rDsgTraverser::RenderBegin(graph, camera, start);
  }
  void RenderPolyMesh(rPolyMesh* mesh) override { stage_.drawings.back().sets.insert(mesh); }

private:
  Stage& stage_;
};

class StageTarget : public rOffscreenTarget {
public:
  StageTarget(Stage& stage, int w, int h) : stage_(stage), w_(w), h_(h) {}
  int GetWidth() const override { return w_; }
  int GetHeight() const override { return h_; }
  rDsgTraverser* CreateTraverser() override { return new StageTraverser(stage_); }
  rBitmap* GetBitmap() override { return stage_.noPicture ? nullptr : new rBitmap(w_, h_, 3); }

private:
  Stage& stage_;
  int w_, h_;
};

class StageRenderer : public rRenderer {
public:
  explicit StageRenderer(Stage& stage) : stage_(stage) { Register(this); }
  ~StageRenderer() override { Unregister(this); }
  rOffscreenTarget* CreateOffscreenTarget(int w, int h) override {
    return stage_.noTarget ? nullptr : new StageTarget(stage_, w, h);
  }

private:
  Stage& stage_;
};

// The selection desk with the save commands, the world's display graph and
// (when asked) the stand-in renderer.
struct SaveIconDesk : componentfx::SelectionDesk {
  explicit SaveIconDesk(bool withRenderer = true) {
    manager.RegisterCommand("simSaveLayout", &saveLayout);
    manager.RegisterCommand("simSaveComponent", &saveComponent);
    manager.RegisterCommand("simSaveComponentAs", &saveComponentAs);
    manager.RegisterCommand("simSaveUnregisteredComponent", &saveUnregistered);
    graph.SetRootNode(World()->Visualization());
    application.SetDisplayRoot(&graph);
    stage.manager = &manager;
    stage.world = World();
    if (withRenderer) renderer = std::make_unique<StageRenderer>(stage);
  }
  ~SaveIconDesk() { application.SetDisplayRoot(nullptr); }

  bool SaveLayout(const std::string& path) {
    lastError.clear();
    return manager.Execute("simSaveLayout", 3, new rTEventParam2<const rUri&, bool>(rUri::FromLocalPath(path.c_str()), false));
  }
  bool SaveComponent(const std::string& path, rSimResource* c, bool newId) {
    lastError.clear();
    return manager.Execute("simSaveComponent", 3,
                           new rTEventParam3<const rUri&, rSimResource*, bool>(rUri::FromLocalPath(path.c_str()), c, newId));
  }
  // A component with a cube of that size at (x, y, 0), turned about z.
  rSimResource* Cube(const char* name, double size, double x, double y, double turn = 0.0) {
    rSimResource* r = layoutfx::AddComponent(World(), name);
    rMatrix at;
    at.SetPosition(x, y, 0.0);
    at.RotateRelZ(turn);
    r->Transform()->SetLocalMatrix(at);
    r->GetGeometry()->AllocContainer()->AddSet(zstest::BoxMesh(rVector(size, 1.0, 1.0), rVector(0.0), true));
    World()->UpdateGraph(false);
    return r;
  }

  rSaveLayoutCommand saveLayout;
  rSaveComponentCommand saveComponent;
  rSaveComponentAsCommand saveComponentAs;
  rSaveUnregisteredComponentCommand saveUnregistered;
  rDsgGraph graph;
  Stage stage;
  std::unique_ptr<StageRenderer> renderer;
};

// Sets an environment key for one scope and puts the old value back.
struct ScopedEnvString {
  ScopedEnvString(const char* key, const char* value) : key(key) {
    rEnvironment* env = rEnvironment::GetGlobal();
    had = env->IsSet(key);
    old = rEnvironment::GetValue<rStoreString>(env, key);
    rEnvironment::SetValue(env, key, rStoreString(value), 0);
  }
  ~ScopedEnvString() {
    rEnvironment* env = rEnvironment::GetGlobal();
    if (had)
      rEnvironment::SetValue(env, key, rStoreString(old), 0);
    else
      env->SetEntry(key, nullptr, 0);
  }
  const char* key;
  bool had = false;
  rString old;
};

}  // namespace snapfx
