#pragma once
// Component wizard files: the data is written as "wizard.xml" in the scratch
// folder and read as the wizard reader reads it (without a command manager:
// the template is not loaded). A wizard that read writes a text that reads
// again and writes the same; a web file path the wizard lets through stays
// below the wizard's folder; and its web files, copied into a folder of the
// scratch folder (a new one each run, as the wizard window makes), land only
// there.
//
// Copying writes files, so it runs only for data without "..", ":" and
// backslashes: where the guard failed, such a path could still write only
// inside the scratch folder.
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <string_view>

#include "foundation/renvironment.h"
#include "foundation/rexception.h"
#include "foundation/rstorable.h"
#include "foundation/rstream.h"
#include "foundation/ruri.h"
#include "foundation/rxmltree.h"
#include "messages.h"
#include "support.h"
#include "wizard/rwizard.h"

namespace zsfuzz {

namespace detail {

inline std::unique_ptr<rWizard> ReadWizardFile(const std::string& name) {
  std::unique_ptr<rStream> in(rUri(ScratchUri(name).c_str()).Open(0));
  if (!in || !in->Assert()) return nullptr;
  Attached messages(in.get());
  return LoadWizard(in.get(), nullptr);
}

inline std::map<std::string, std::uintmax_t> FilesBesideCopy(const std::string& copy) {
  std::map<std::string, std::uintmax_t> files;
  std::error_code ec;
  for (auto it = std::filesystem::recursive_directory_iterator(Scratch(), ec);
       !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
    const std::string path = it->path().string();
    if (path.rfind(copy, 0) == 0) continue;
    if (it->is_regular_file(ec)) files[path] = it->file_size(ec);
  }
  return files;
}

}  // namespace detail

inline void ReadWizard(std::string_view data) {
  WriteScratchFile("wizard.xml", data);
  std::unique_ptr<rWizard> wizard;
  try {
    wizard = detail::ReadWizardFile("wizard.xml");
  } catch (const rException& e) {
    Answer(e);
    return;
  }
  if (!wizard) return;

  std::unique_ptr<rXMLTree::Element> written(wizard->Serialize());
  const std::string text = written->ToString().Str();
  WriteScratchFile("again.xml", text);
  std::unique_ptr<rWizard> again;
  try {
    again = detail::ReadWizardFile("again.xml");
  } catch (const rException& e) {
    RoundTripFailed("a written wizard does not read back", text, e.GetError().Str());
  }
  if (!again) RoundTripFailed("a written wizard reads back as nothing", text, "");
  std::unique_ptr<rXMLTree::Element> rewritten(again->Serialize());
  if (rewritten->ToString().Str() != text)
    RoundTripFailed("a wizard read back writes another text", text, rewritten->ToString().Str());

  for (int i = 0; i < wizard->webFiles.Count(); ++i) {
    const rString& path = wizard->webFiles[i];
    if (!WizardWebPathRefusal(path).IsEmpty()) continue;
    std::string slashes = path.Str();
    for (char& c : slashes)
      if (c == '\\') c = '/';
    const std::filesystem::path normal = std::filesystem::path(slashes).lexically_normal();
    if (normal.empty() || normal.is_absolute() || *normal.begin() == "..")
      RoundTripFailed("a web file path that leaves the wizard's folder is let through", path.Str(), normal.string());
  }

  if (data.find("..") != std::string_view::npos || data.find_first_of(":\\") != std::string_view::npos) return;
  // The run's own folder, made in the scratch folder as the window makes it
  // in "Moxel.TempPath".
  rEnvironment::SetValue(rEnvironment::GetGlobal(), "Moxel.TempPath", rStoreString(Scratch().c_str()), 0);
  rWizardFolder folder;
  rString reason;
  if (!folder.Make(&reason)) RoundTripFailed("no folder for a wizard's web files", reason.Str(), Scratch());
  const std::string copy = folder.GetPath().Str();
  const auto before = detail::FilesBesideCopy(copy);
  CopyWizardWebFiles(*wizard, folder, Messages());
  if (detail::FilesBesideCopy(copy) != before)
    RoundTripFailed("copying a wizard's web files wrote outside its folder", data.substr(0, 64), copy);
  folder.Remove();
}

}  // namespace zsfuzz
