#pragma once
// Module package descriptions: the data is the description "libfuzz.module.xml"
// beside an (empty) library "libfuzz.so" in a trusted folder of the scratch
// folder, found by a scan of a module list of its own. Every module made is
// described again. The library itself is never loaded: a description makes
// modules without it.
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/rdllloader.h"
#include "foundation/rmodule.h"
#include "foundation/rxmltree.h"
#include "support.h"

namespace zsfuzz {

inline void ReadModuleDescription(std::string_view data) {
  const std::string folder = Scratch() + "/plugins";
  static const bool made = [&] {
    std::filesystem::create_directories(folder);
    WriteScratchFile("plugins/libfuzz.so", "");
    return true;
  }();
  (void)made;
  WriteScratchFile("plugins/libfuzz.module.xml", data);

  // The trust list is the process's: put back what was there.
  std::vector<rString> trusted = rDllLoader::GetTrustedFolders();
  rModuleList::GetGlobal()->SetPluginFolders({rString(folder)});
  {
    rModuleList list;
    list.LoadPlugins();
    list.WaitForPlugins();
    for (int type = 0; type < rModule::TypeCount; ++type)
      for (rModule* m : list.GetModules(type)) {
        std::unique_ptr<rXMLTree::Element> described(m->Serialize());
        if (described) described->ToString();
      }
    list.GetScanErrors();
  }
  rModuleList::GetGlobal()->SetPluginFolders(trusted);
}

}  // namespace zsfuzz
