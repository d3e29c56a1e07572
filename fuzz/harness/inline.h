#pragma once
// "Inline" between files and between entries of a container. The data is cut
// at lines "%%" into up to four texts: "a.rsc", "b.rsc" and "c.rsc", each
// written as a file of the scratch folder and as an entry of the container
// "pack.nwm" there, and the container's "component.dat" (without a fourth
// text the record names "a.rsc"). Then "a.rsc" and the container are loaded
// through the layout reader, with the scratch folder as the current folder.
//
// Only data whose names cannot leave the scratch folder is read (see
// NamesStayInScratch): an Inline reaches "b.rsc" or "pack.nwm#c.rsc", never
// a file of the machine.
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <unistd.h>

#include "foundation/rarchive.h"
#include "foundation/rstream.h"
#include "foundation/ruri.h"
#include "files.h"
#include "service/rmatreader.h"
#include "simulation/kinetra.h"
#include "support.h"

namespace zsfuzz {

inline void ReadInlineFiles(std::string_view data) {
  if (!NamesStayInScratch(data)) return;
  static constexpr std::string_view cut = "\n%%\n";
  std::vector<std::string_view> parts;
  while (parts.size() < 3) {
    std::size_t at = data.find(cut);
    if (at == std::string_view::npos) break;
    parts.push_back(data.substr(0, at));
    data.remove_prefix(at + cut.size());
  }
  parts.push_back(data);

  static const char* const kNames[] = {"a.rsc", "b.rsc", "c.rsc"};
  std::string record =
      "<COMPONENT_DATA NWID=\"fuzz-inline\" REVISION=\"1\">\n"
      "<ITEM NAME=\"a\" DESCRIPTION=\"\" ICON=\"\" RESOURCE=\"a.rsc\"/>\n</COMPONENT_DATA>\n";
  if (parts.size() == 4) record = std::string(parts[3]);

  InScratch here;
  ::unlink("pack.nwm");
  {
    rArchiveModule::Instance batch;  // one commit for all entries
    for (std::size_t i = 0; i < 3; ++i) {
      std::string_view text = i < parts.size() ? parts[i] : std::string_view();
      WriteScratchFile(kNames[i], text);
      std::unique_ptr<rStream> s(rUri((ScratchUri("pack.nwm") + "#" + kNames[i]).c_str()).Open(15));
      s->WriteBytes(text.data(), text.size());
    }
    std::unique_ptr<rStream> s(rUri((ScratchUri("pack.nwm") + "#component.dat").c_str()).Open(15));
    s->WriteBytes(record.data(), record.size());
  }
  {
    Kinetra sim;
    LoadFile(sim, ScratchUri("a.rsc"));
    LoadFile(sim, ScratchUri("pack.nwm"));
  }
  rMatReader::Clear();
}

}  // namespace zsfuzz
