#pragma once
// Material files (the material chunks of a 3D Studio file, the material
// library's format): the data is decoded as the file "lib.3ds" of the
// scratch folder, so texture names resolve there. A failed read leaves the
// list as it was; materials that read are written again, and what that
// writes reads back and writes the same bytes.
#include <string>
#include <string_view>

#include "foundation/rstring.h"
#include "foundation/ruri.h"
#include "rt/rtqtable.h"
#include "scene/rmaterial.h"
#include "service/rmatreader.h"
#include "support.h"

namespace zsfuzz {

namespace detail {

// The decoded materials, owned.
struct MaterialList {
  rTQTable<rMaterial*> list;
  MaterialList() = default;
  MaterialList(const MaterialList&) = delete;
  MaterialList& operator=(const MaterialList&) = delete;
  ~MaterialList() {
    for (int i = 0; i < list.Count(); ++i) delete list[i];
  }
};

}  // namespace detail

inline void ReadMaterialFile(std::string_view data) {
  const rMatReader* format = rMatReader::FindWriter(nullptr, "r3dsmat");
  if (!format) RoundTripFailed("no material file format", "r3dsmat", "");
  const rUri file(ScratchUri("lib.3ds").c_str());
  const std::string bytes(data);
  detail::MaterialList first;
  rString error;
  if (!format->Decode(bytes, file, first.list, &error)) {
    if (first.list.Count() != 0)
      RoundTripFailed("a material file that failed to read left materials in the list", data.substr(0, 64),
                      error.c_str());
    return;
  }
  std::string written;
  if (!format->Encode(first.list, file, written, &error)) return;  // a reason, not a crash
  detail::MaterialList second;
  if (!format->Decode(written, file, second.list, &error))
    RoundTripFailed("written materials do not read back", written, error.c_str());
  if (second.list.Count() != first.list.Count())
    RoundTripFailed("written materials read back as another number", std::to_string(first.list.Count()),
                    std::to_string(second.list.Count()));
  std::string again;
  if (!format->Encode(second.list, file, again, &error) || again != written)
    RoundTripFailed("materials read back write other bytes", written, again);
}

}  // namespace zsfuzz
