#pragma once
// Component packages: the data is written as "package.nwp" in the scratch
// folder and its description ("package.dat" inside) is read by the package
// reader as File > Open reads a package, the install window answering "not
// now"; then every entry it found usable is installed, as the window's
// install does, into a catalogue folder of the scratch folder.
//
// Installing writes files, so only archives whose entry names cannot climb
// (no "..", no leading "/", no backslash) are installed: where the reader's
// own guards failed, such an archive could still write only inside the
// scratch folder. The oracle: an entry the reader marks usable has a
// catalogue path that stays below the catalogue, and the installation adds
// or changes no file of the scratch folder outside the catalogue.
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <string_view>

#include <zip.h>

#include "foundation/rexception.h"
#include "foundation/rstream.h"
#include "foundation/ruri.h"
#include "messages.h"
#include "rt/rtcmdevent.h"
#include "simulation/commands/rpackagereader.h"
#include "support.h"

namespace zsfuzz {

namespace detail {

// Whether the data is a zip archive whose entry names all stay in their folder.
inline bool EntryNamesStay(std::string_view bytes) {
  zip_error_t error;
  zip_error_init(&error);
  zip_source_t* source = zip_source_buffer_create(bytes.data(), bytes.size(), 0, &error);
  zip_t* archive = source ? zip_open_from_source(source, ZIP_RDONLY, &error) : nullptr;
  zip_error_fini(&error);
  if (!archive) {
    if (source) zip_source_free(source);
    return false;
  }
  bool stay = true;
  const zip_int64_t count = zip_get_num_entries(archive, 0);
  for (zip_int64_t i = 0; i < count && stay; ++i) {
    const char* name = zip_get_name(archive, zip_uint64_t(i), ZIP_FL_ENC_RAW);
    const std::string_view n = name ? name : "";
    stay = !n.empty() && n[0] != '/' && n.find('\\') == std::string_view::npos &&
           n.find("..") == std::string_view::npos && n.find(':') == std::string_view::npos;
  }
  zip_discard(archive);  // also frees the source
  return stay;
}

// Every regular file below folder with its size and time, by path; the
// catalogue folder left out.
inline std::map<std::string, std::uintmax_t> FilesOutside(const std::string& folder, const std::string& catalogue) {
  std::map<std::string, std::uintmax_t> files;
  std::error_code ec;
  for (auto it = std::filesystem::recursive_directory_iterator(folder, ec);
       !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
    const std::string path = it->path().string();
    if (path.rfind(catalogue, 0) == 0) continue;
    if (it->is_regular_file(ec)) files[path] = it->file_size(ec);
  }
  return files;
}

struct PackageWindow {
  void OnRead(const rUri&, rPackageReader::EntryTable&, bool& accept, rUri&) { accept = false; }
};

}  // namespace detail

inline void ReadPackage(std::string_view data) {
  rPackageReader* reader = rPackageReader::Instance();
  // Connected for this reading only: a test program's own windows answer
  // the same event.
  detail::PackageWindow window;
  rEventClient client;
  Connect(reader->GetReadEvent(), &window, &detail::PackageWindow::OnRead, &client);

  WriteScratchFile("package.nwp", data);
  rUri description(ScratchUri("package.nwp").c_str());
  description.SetFragment("package.dat");
  std::unique_ptr<rStream> in(description.Open(rUri::Binary));
  if (!in || !in->Assert()) return;
  try {
    Attached messages(in.get());
    reader->ReadLayout(in.get(), nullptr, nullptr);
  } catch (const rException& e) {
    Answer(e);
    return;
  }
  rPackageReader::EntryTable entries = reader->GetEntries();
  for (rPackageReader::Entry& e : entries) {
    if (!e.valid) continue;
    const std::filesystem::path path = std::filesystem::path(e.cataloguePath.Str()).lexically_normal();
    if (e.cataloguePath.IsEmpty() || path.is_absolute() || path.empty() || *path.begin() == "..")
      RoundTripFailed("a package entry whose catalogue path leaves the catalogue is usable", e.cataloguePath.Str(),
                      e.location.GetString().Str());
    e.selected = true;
  }
  if (!detail::EntryNamesStay(data)) return;

  const std::string catalogue = Scratch() + "/catalogue";
  std::error_code ec;
  std::filesystem::remove_all(catalogue, ec);
  std::filesystem::create_directories(catalogue);
  const auto before = detail::FilesOutside(Scratch(), catalogue);
  rPackageReader::Install(rUri(ScratchUri("package.nwp").c_str()), entries, rUri(("file://" + catalogue + "/").c_str()));
  const auto after = detail::FilesOutside(Scratch(), catalogue);
  if (after != before) {
    std::string changed;
    for (const auto& [path, size] : after)
      if (!before.count(path) || before.at(path) != size) changed += path + "\n";
    RoundTripFailed("installing a package wrote outside its catalogue", data.substr(0, 64), changed);
  }
}

}  // namespace zsfuzz
