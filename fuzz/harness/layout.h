#pragma once
// Layout and component text through the layout reader: reader selection by
// sample, the native text with its Info block and node blocks, and the
// post-load sequence, once into a world and once where a component is
// expected. The reading runs in the scratch folder, with the stream's address
// there, and reads only data whose names cannot leave it (NamesStayInScratch):
// an Inline, a creator's template or a program file named by the data
// resolves inside the scratch folder, never to a file of the machine.
#include <string>
#include <string_view>

#include "foundation/rexception.h"
#include "foundation/rstream.h"
#include "messages.h"
#include "scene/rinfoobject.h"
#include "service/rmatreader.h"
#include "simulation/kinetra.h"
#include "simulation/resource/rlayoutreader.h"
#include "simulation/resource/rsimnode.h"
#include "simulation/resource/rsimworld.h"
#include "support.h"

namespace zsfuzz {

inline void ReadLayout(std::string_view data) {
  if (!NamesStayInScratch(data)) return;
  InScratch here;
  for (bool inWorld : {true, false}) {
    Kinetra sim;
    rSimNode* parent = inWorld ? sim.GetWorld() : nullptr;
    rMemoryStream stream{std::string(data)};
    stream.SetUriText(rString(ScratchUri("layout.rsc")));
    Attached messages(&stream);
    rInfoObject info;
    try {
      rSimNode* node = rLayoutReader::Read(&stream, parent, &info);
      if (node && !parent) delete node;
    } catch (const rException&) {
      // The reader's answer to a bad file.
    }
  }
  // Material names read from the data made materials in the manager.
  rMatReader::Clear();
}

}  // namespace zsfuzz
