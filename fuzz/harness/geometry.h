#pragma once
// Geometry files with the files they name beside them (an OBJ's material
// library, a glTF's buffers): the first line of the data is the main file's
// extension ("obj", "gltf", "stl" ...), the rest is its bytes, and every
// line "==> NAME" starts a side file of that plain name (letters, digits,
// ".", "-" and "_") whose bytes follow. The files are written into a folder
// of their own in the scratch folder, the main file is read as the program
// reads a geometry, and the cache is flushed. The meshes of a file that read
// have finite points and faces of three corners or more, each corner a point
// of its mesh.
#include <cctype>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

#include "foundation/rexception.h"
#include "foundation/ruri.h"
#include "scene/rgeocontainer.h"
#include "scene/rmaterial.h"  // the meshes hold their material
#include "scene/rpolymesh.h"
#include "service/rgeoreader.h"
#include "support.h"

namespace zsfuzz {

namespace detail {

inline bool PlainFileName(std::string_view name) {
  if (name.empty() || name.size() > 40 || name == "." || name == "..") return false;
  for (char c : name)
    if (!std::isalnum(static_cast<unsigned char>(c)) && c != '.' && c != '-' && c != '_') return false;
  return true;
}

// Writes the main file and its side files; answers the main file's name,
// empty when the data names no usable extension.
inline std::string WriteGeometryFiles(std::string_view data, const std::string& folder) {
  const std::size_t line = data.find('\n');
  if (line == std::string_view::npos) return {};
  const std::string_view extension = data.substr(0, line);
  if (extension.empty() || extension.size() > 8 || !PlainFileName(extension)) return {};
  const std::string main = "model." + std::string(extension);
  std::string_view rest = data.substr(line + 1);
  std::string name = main;
  const std::string_view marker = "\n==> ";
  for (;;) {
    const std::size_t at = rest.find(marker);
    const std::string_view bytes = rest.substr(0, at);
    std::ofstream(folder + "/" + name, std::ios::binary).write(bytes.data(), std::streamsize(bytes.size()));
    if (at == std::string_view::npos) break;
    rest = rest.substr(at + marker.size());
    const std::size_t end = rest.find('\n');
    const std::string_view next = rest.substr(0, end);
    rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
    // A side file of an unusable name, or of the main file's, is left out
    // with its bytes.
    name = PlainFileName(next) && next != main ? std::string(next) : std::string("ignored.part");
  }
  return main;
}

inline void CheckMeshes(const rGeoContainer& meshes, std::string_view data) {
  for (int i = 0; i < meshes.Count(); ++i) {
    const auto* mesh = dynamic_cast<const rPolyMesh*>(meshes.GetSet(i));
    if (!mesh) continue;
    for (int p = 0; p < mesh->PointCount(); ++p) {
      const rVector& v = mesh->GetPoint(p)->position;
      if (!std::isfinite(v.x) || !std::isfinite(v.y) || !std::isfinite(v.z))
        RoundTripFailed("a geometry read with a point that is not finite", data.substr(0, 64), "");
    }
    for (int f = 0; f < mesh->PolygonCount(); ++f) {
      const rPolygon* polygon = mesh->GetPolygon(f);
      if (polygon->VertexCount() < 3)
        RoundTripFailed("a geometry read with a face of fewer than three corners", data.substr(0, 64), "");
      for (int c = 0; c < polygon->VertexCount(); ++c)
        if (!polygon->GetVertex(c)->GetPoint())
          RoundTripFailed("a geometry read with a corner that is no point", data.substr(0, 64), "");
    }
  }
}

}  // namespace detail

inline void ReadGeometry(std::string_view data) {
  const std::string folder = Scratch() + "/geometry";
  std::error_code ec;
  std::filesystem::remove_all(folder, ec);
  std::filesystem::create_directories(folder);
  const std::string main = detail::WriteGeometryFiles(data, folder);
  if (main.empty()) return;
  rGeoContainer meshes;
  try {
    rGeoReader::ReadFile(rUri(("file://" + folder + "/" + main).c_str()), meshes);
    detail::CheckMeshes(meshes, data);
  } catch (const rException&) {
    // the reader's answer to a file it refuses
  }
  rGeoReader::FlushManager();
}

}  // namespace zsfuzz
