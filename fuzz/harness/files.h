#pragma once
// Loading files through the layout reader, as the load command does: by
// address, into the world of a top object of its own, with the record of a
// container. Used by the inline and container readings.
#include <string>

#include "foundation/rexception.h"
#include "foundation/ruri.h"
#include "messages.h"
#include "rt/rtsmartrefptr.h"
#include "scene/rinfoobject.h"
#include "service/rcomponentdata.h"
#include "simulation/kinetra.h"
#include "simulation/resource/rlayoutreader.h"
#include "simulation/resource/rsimworld.h"

namespace zsfuzz {

inline void LoadFile(Kinetra& sim, const std::string& uri) {
  rTSmartRefPtr<rComponentData> record;
  rInfoObject info;
  try {
    rLayoutReader::Read(rUri(uri.c_str()), sim.GetWorld(), &info, rLayoutReader::ShareClasses, Messages(), &record);
  } catch (const rException& e) {
    Answer(e);  // the reader's answer to a bad file
  }
}

}  // namespace zsfuzz
