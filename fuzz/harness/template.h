#pragma once
// Component templates: the data is the file "part.rsc" of the scratch folder
// that a creator of a cell names as its template. The creator reads it,
// makes parts from it for a simulated second into a container of the
// same component, and offers the template to a save as its own text; that
// text is read again as a template.
//
// Only data whose names cannot leave the scratch folder is read (see
// NamesStayInScratch): a template is a component file and may name others
// (Inline, templates of its own creators, program files), which then resolve
// inside the scratch folder, the current folder of the reading.
#include <string>
#include <string_view>

#include "foundation/rexception.h"
#include "foundation/rstream.h"
#include "messages.h"
#include "service/rmatreader.h"
#include "simulation/functionality/rresourcecreator.h"
#include "simulation/functionality/rsimcontainer.h"
#include "simulation/kinetra.h"
#include "simulation/resource/rsimresource.h"
#include "simulation/resource/rsimworld.h"
#include "support.h"

namespace zsfuzz {

inline void ReadTemplate(std::string_view data) {
  if (!NamesStayInScratch(data)) return;
  InScratch here;
  WriteScratchFile("part.rsc", data);
  std::string saved;
  try {
    Kinetra sim;
    auto* cell = new rSimResource;
    cell->SetName("Cell");
    sim.GetWorld()->AddLastChild(cell);
    auto* creator = new rResourceCreator;
    cell->AddFunctionality(creator);
    auto* store = new rSimContainer;
    cell->AddFunctionality(store);
    creator->Interval().SetValue(0.25);
    creator->Limit().SetValue(3);
    creator->SetConnection(0, store, 0);
    if (creator->SetTemplate(ScratchUri("part.rsc").c_str())) {
      // A second: parts enough, and little of the simulation's own work
      // (sensors sample, joints move) per input.
      sim.Run(1.0);
      // A bounded host loop: each call runs at most one batch of events.
      for (int i = 0; i < 1000 && sim.Simulate(); ++i) {
      }
      sim.Reset();
      rMemoryStream out;
      if (creator->SaveToStream(&out)) saved = out.GetText();
    }
  } catch (const rException& e) {
    Answer(e);  // a run that refuses what the template made of it
  }
  if (!saved.empty() && NamesStayInScratch(saved)) {
    WriteScratchFile("again.rsc", saved);
    Kinetra sim;
    delete rReadComponentTemplate(rString(ScratchUri("again.rsc")));
  }
  // Material names read from the data made materials in the manager.
  rMatReader::Clear();
}

}  // namespace zsfuzz
