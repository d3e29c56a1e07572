// Feeds arbitrary bytes to the layout reader: reader selection by sample,
// the native text with its Info block and node blocks, and the post-load
// sequence, once into a world and once where a component is expected. Every
// failure must come back as a message; nothing may crash, hang or leak.
#include <cstddef>
#include <cstdint>
#include <string>

#include "foundation/rexception.h"
#include "foundation/rstream.h"
#include "scene/rinfoobject.h"
#include "scene/rmessage.h"
#include "simulation/kinetra.h"
#include "simulation/resource/rlayoutreader.h"
#include "simulation/resource/rsimnode.h"
#include "simulation/resource/rsimworld.h"

namespace {

// Messages of the reads are posted here and dropped.
rMessageContext* Quiet() {
  static rMessageContext* context = [] {
    auto* c = new rMessageContext("fuzz");
    c->MakeCurrent();
    return c;
  }();
  return context;
}

void ReadOnce(const std::string& text, rSimNode* parent) {
  rMemoryStream stream(text);
  Quiet()->AttachTo(&stream);
  rInfoObject info;
  try {
    rSimNode* node = rLayoutReader::Read(&stream, parent, &info);
    if (node && !parent) delete node;
  } catch (const rMessage&) {
  } catch (const rException&) {
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  Quiet();
  std::string text(reinterpret_cast<const char*>(data), size);
  Kinetra sim;
  ReadOnce(text, sim.GetWorld());
  ReadOnce(text, nullptr);
  return 0;
}
