#pragma once
// What the plug-and-play tests share: the component selection desk with
// components that carry one interface of framed sections whose fields
// always match (and connect), and a view from 300 above the origin looking
// straight down, in which one world unit of the z = 0 plane spans one pixel.
#include <deque>
#include <string>
#include <vector>

#include "../commands/componentdesk.h"
#include "foundation/rmatrix.h"
#include "interfacefixture.h"
#include "scene/rframe.h"
#include "service/rfeatures.h"
#include "service/r3dwindowdata.h"
#include "simulation/interface/rsiminterface.h"
#include "simulation/resource/rsimresource.h"
#include "simulation/resource/rsimworld.h"

namespace plugfx {

// The frame features outlive the world that refers to them.
struct FrameStore {
  std::deque<rFrameFeature> frames;
};

// A matrix at (x, y, z) turned about Z by deg degrees.
inline rMatrix At(double x, double y, double z = 0.0, double deg = 0.0) {
  rMatrix m;
  m.RotateRelZ(deg);
  m.SetPosition(x, y, z);
  return m;
}

struct PlugDesk : FrameStore, componentfx::SelectionDesk {
  // A component at placement with one interface whose sections have the
  // given frames (relative to the component); with connects false its
  // fields refuse every connection.
  rSimResource* AddPlug(const char* name, const rMatrix& placement, const std::vector<rMatrix>& sectionFrames,
                        double angleTolerance = 360.0, bool connects = true) {
    rSimResource* c = layoutfx::AddComponent(World(), name);
    c->Transform()->SetLocalMatrix(placement);
    auto* face = new rSimInterface;
    face->SetName("Plug");
    face->SetAngleTolerance(angleTolerance);
    c->AddFunctionality(face);
    for (std::size_t i = 0; i < sectionFrames.size(); ++i) {
      auto* s = new rSimInterfaceSection;
      s->SetName(("S" + std::to_string(i)).c_str());
      s->AddField(new ifx::ScriptedField(name, nullptr, connects));
      frames.emplace_back();
      frames.back().GetFrame()->SetMatrix(sectionFrames[i]);
      s->SetFrameFeature(&frames.back());
      face->AddSection(s);
    }
    return c;
  }
  static rSimInterface* PlugOf(rSimNode* c) { return c->IterateInterfaces(nullptr); }
  static rSimInterfaceSection* SectionOf(rSimNode* c, int i = 0) { return PlugOf(c)->GetSection(i); }
  // Resolves every behaviour and brings the world matrices up to date.
  void Ready() {
    for (rSimNode* c = World()->GetFirstChild(); c; c = c->GetNextSibling()) c->ResolveFunctions();
    World()->UpdateGraph(false);
  }
  // The world matrix of a section's frame.
  static rMatrix FrameWorld(rSimNode* c, int i = 0) {
    return componentfx::WorldOf(c) * SectionOf(c, i)->GetFrame()->GetMatrix();
  }
};

// 300 above the origin, looking down (screen right +X, screen up +Y), 800 x
// 600 pixels, 90 degrees: at depth 300 one world unit is one pixel.
inline void LookDownFrom300(r3dWindowData& view, rDsgGraph& graph) {
  componentfx::LookDown(view, graph, 300.0, 100000.0);
}

}  // namespace plugfx
