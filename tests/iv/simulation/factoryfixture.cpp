/*
 * Points the data home at a temporary folder and loads the plug-ins before a test, then restores
 * the variable afterwards. Message lookups scan the posted list in order, and a text stream
 * carries the collector's context until its destructor detaches it.
 */
#include "factoryfixture.h"

#include <cstdlib>
#include <filesystem>

#include "foundation/rdllloader.h"
#include "foundation/rmodule.h"

namespace fs = std::filesystem;

namespace factoryfx {

bool Messages::Has(const std::string& text) const {
  for (const Posted& p : posted)
    if (p.text == text) return true;
  return false;
}

const Posted* Messages::Find(const std::string& prefix) const {
  // The added newline limits a match to the start of a line: "Bad" finds "Load\nBad file" but not
  // "Not Bad".
  for (const Posted& p : posted)
    if (p.all.rfind(prefix, 0) == 0 || p.all.find("\n" + prefix) != std::string::npos) return &p;
  return nullptr;
}

void Plugins::SetUp() {
  const char* old = std::getenv("XDG_DATA_HOME");
  // Copied because setenv may invalidate getenv's pointer; null records an unset variable, which
  // TearDown must unset again rather than leave empty.
  oldXdg_ = old ? std::make_unique<std::string>(old) : nullptr;
  ::setenv("XDG_DATA_HOME", xdg_.Path().c_str(), 1);
  rModuleList* list = rModuleList::GetGlobal();
  list->SetPluginFolders({rString(zstest::PluginDir())});
  // Packages found once stay in the list; later scans skip them.
  list->LoadPlugins();
  list->WaitForPlugins();
}

void Plugins::TearDown() {
  rDllLoader::Flush();
  if (oldXdg_)
    ::setenv("XDG_DATA_HOME", oldXdg_->c_str(), 1);
  else
    ::unsetenv("XDG_DATA_HOME");
}

std::string Plugins::PluginFile(const char* name) {
  return fs::canonical(zstest::PluginDir() + "/" + name).string();
}

std::string Plugins::OutsideCopy(const char* name) {
  fs::path to = outside_.Path() / name;
  fs::copy_file(PluginFile(name), to, fs::copy_options::overwrite_existing);
  return fs::canonical(to).string();
}

TextStream::TextStream(const std::string& text, Messages* msgs) : stream(text) {
  if (msgs) msgs->context.AttachTo(&stream);
}

TextStream::~TextStream() { stream.SetContext("Messages", nullptr); }

}  // namespace factoryfx
