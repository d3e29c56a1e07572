#include "service/rgeoreader.h"

#include <assimp/Exporter.hpp>
#include <assimp/Importer.hpp>
#include <assimp/importerdesc.h>
#include <assimp/postprocess.h>
#include <assimp/scene.h>

#include <csignal>

#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cctype>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "foundation/rarchive.h"
#include "foundation/rbuildbudget.h"
#include "foundation/rexception.h"
#include "foundation/rhelperprocess.h"
#include "foundation/rmutex.h"
#include "foundation/rstream.h"
#include "foundation/rtexthook.h"
#include "foundation/ruri.h"
#include "scene/rbound.h"
#include "scene/rgeocontainer.h"
#include "scene/rmaterial.h"
#include "scene/rmessage.h"
#include "scene/rpolymesh.h"
#include "scene/rprogresscontext.h"
#include "service/rregiontriangulation.h"
#include "rgeowire.h"

namespace {

// ------------------------------------------------------------------ reading

// Why a read fails; turned into the one message of a refused file.
struct GeoRefusal {
  rString reason;
};

[[noreturn]] void Refuse(const rString& reason) { throw GeoRefusal{reason}; }

rString Decimal(long long n) { return rString(std::to_string(n).c_str()); }

// The refusal of what a read would build beyond the operation's memory
// budget (foundation/rbuildbudget.h).
[[noreturn]] void RefuseTooLarge() { Refuse(rBuildBudget::Reason()); }

// What appending n bytes to text allocates: a new block when it outgrows
// the one it has (the old one is still held while it is copied).
std::int64_t Growth(const std::string& text, std::size_t n) {
  if (text.size() + n <= text.capacity()) return 0;
  return std::int64_t(std::max(2 * text.capacity(), text.size() + n));
}

// The bytes of a file another party handed us: regular files and archive
// entries only, never more than the entry limit, however the file grows
// while it is read.
std::string ReadBounded(const rUri& uri) {
  std::unique_ptr<rStream> s(uri.OpenNamed(rUri::Binary));
  if (!s->Assert()) Refuse(s->GetErrorText().IsEmpty() ? rLocalText("cannot be opened") : s->GetErrorText());
  const std::int64_t limit = rArchiveModule::MaxEntrySize();
  std::string bytes;
  std::vector<char> buffer(std::size_t(1) << 16);
  for (;;) {
    const std::size_t n = s->ReadBytes(buffer.data(), buffer.size());
    if (n == 0) break;
    if (std::int64_t(bytes.size() + n) > limit)
      Refuse(rLocalText("larger than the limit of %1 bytes (\"Moxel.MaxEntrySize\")", Decimal(limit).c_str()));
    if (rBuildBudget::Exceeded(Growth(bytes, n))) RefuseTooLarge();
    bytes.append(buffer.data(), n);
  }
  if (s->GetError() != rStream::NoError && s->GetError() != rStream::EndOfStream) Refuse(s->GetErrorText());
  return bytes;
}

// Calls line(text) for each line of text, without its line end, until it
// answers false. Each of the bytes of ends ends a line.
template <class Line>
void ForEachLine(std::string_view text, std::string_view ends, Line line) {
  std::size_t at = 0;
  while (at < text.size()) {
    std::size_t end = text.find_first_of(ends, at);
    if (end == std::string_view::npos) end = text.size();
    if (!line(text.substr(at, end - at))) return;
    at = end + 1;
  }
}

}  // namespace

// The import library's OBJ material reader ends a line at "\r", "\n", a form
// feed and a NUL byte, and writes every statement into the material that the
// last "newmtl" began: one before any crashes it. The lines are split as it
// splits them, so that a statement hidden behind a form feed in a comment is
// seen as the statement it is to the library.
bool rGeoReader::MaterialLibraryOpensWithMaterial(std::string_view text) {
  static constexpr char kLineEnds[] = {'\r', '\n', '\f', '\0'};
  bool opens = true;  // nothing but comments: no material, nothing to write into
  ForEachLine(text, std::string_view(kLineEnds, sizeof kLineEnds), [&opens](std::string_view line) {
    const std::size_t first = line.find_first_not_of(" \t");
    if (first == std::string_view::npos || line[first] == '#') return true;
    line.remove_prefix(first);
    opens = line.size() > 6 && line.substr(0, 6) == "newmtl" && (line[6] == ' ' || line[6] == '\t');
    return false;
  });
  return opens;
}

namespace {

// What the import library may read besides the file itself: files it names
// beside it, relative to the file and only below its folder, read through
// the foundation with the same bounds. Nothing else of the machine is
// reachable from a file's content. The import helper asks here for every
// file the library opens.
class GeoFileSystem {
public:
  GeoFileSystem(const rUri& uri, std::string name, std::shared_ptr<const std::string> bytes)
      : uri_(uri), name_(std::move(name)), bytes_(std::move(bytes)) {}

  bool UsedSideFiles() const { return !side_.empty(); }
  // Lets go of the bytes read (the import has answered).
  void Close() {
    bytes_.reset();
    side_.clear();
  }

  // The bytes of the file the library names, or null when it may not be read.
  std::shared_ptr<const std::string> Find(const std::string& file) {
    const std::string f = rGeoWire::CleanName(file.c_str());
    if (f == name_) return bytes_;
    if (auto it = side_.find(f); it != side_.end()) return it->second;
    if (!Acceptable(f) || int(side_.size()) >= rGeoReader::MaxSideFiles) return nullptr;
    std::shared_ptr<const std::string> bytes;
    try {
      const rUri at(uri_, f.c_str());
      if (at.GetParseState() != rUri::Invalid && at.GetParseState() != rUri::Empty) {
        std::string read = ReadBounded(at);
        if (std::int64_t(sideBytes_ + read.size()) <= rArchiveModule::MaxEntrySize() &&
            !(rString(f.c_str()).Lower().EndsWith(".mtl") && !rGeoReader::MaterialLibraryOpensWithMaterial(read))) {
          sideBytes_ += read.size();
          bytes = std::make_shared<const std::string>(std::move(read));
        }
      }
    } catch (const GeoRefusal&) {
      // A side file that cannot be read is absent.
    }
    side_[f] = bytes;
    return bytes;
  }

private:
  // A name the file may use for a side file: relative, no scheme, no step up.
  static bool Acceptable(const std::string& f) {
    if (f.empty() || f[0] == '/' || f.find(':') != std::string::npos) return false;
    std::size_t start = 0;
    while (start <= f.size()) {
      std::size_t end = f.find('/', start);
      if (end == std::string::npos) end = f.size();
      if (f.compare(start, end - start, "..") == 0 && end - start == 2) return false;
      start = end + 1;
    }
    for (unsigned char c : f)
      if (c < 0x20) return false;
    return true;
  }
  rUri uri_;
  std::string name_;
  std::shared_ptr<const std::string> bytes_;
  std::map<std::string, std::shared_ptr<const std::string>> side_;
  std::size_t sideBytes_ = 0;
};

// The name the import library gets for the file: its last name (the
// extension tells the format), never a path.
std::string BareName(const rUri& uri) {
  std::string s = uri.HasFragment() ? uri.GetFragment().c_str() : uri.GetLocalPath().c_str();
  if (s.empty()) s = uri.GetPath().c_str();
  while (!s.empty() && s.back() == '/') s.pop_back();
  const std::size_t slash = s.rfind('/');
  if (slash != std::string::npos) s.erase(0, slash + 1);
  for (char& c : s)
    if (static_cast<unsigned char>(c) < 0x20 || c == '\\') c = '_';
  return s.empty() ? std::string("geometry") : s;
}

bool Finite(const aiVector3D& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

// Points of one mesh placement that stand at one place with one texture
// coordinate are one point.
struct GeoPointKey {
  double x, y, z;
  float u, v;
  bool operator==(const GeoPointKey& o) const {
    return x == o.x && y == o.y && z == o.z && u == o.u && v == o.v;
  }
};
struct GeoPointHash {
  std::size_t operator()(const GeoPointKey& k) const {
    std::size_t h = 0;
    auto mix = [&h](const void* p, std::size_t n) {
      h ^= std::hash<std::string_view>()(std::string_view(static_cast<const char*>(p), n)) + 0x9e3779b97f4a7c15ULL +
           (h << 6) + (h >> 2);
    };
    const double d[3] = {k.x + 0.0, k.y + 0.0, k.z + 0.0};  // -0 and 0 are one place
    mix(d, sizeof d);
    const float f[2] = {k.u + 0.0f, k.v + 0.0f};
    mix(f, sizeof f);
    return h;
  }
};

// A mesh as the import helper hands it back.
struct GeoWireMesh {
  std::string name;
  std::vector<aiVector3D> points;
  std::vector<aiVector3D> uvs;          // empty: none
  std::vector<std::uint32_t> counts;    // corners of each face
  std::vector<std::uint32_t> corners;   // of all faces, in a row
};

// A placement of a mesh in the file's node tree: the node's matrix with
// those above it applied.
struct GeoPlacement {
  std::uint32_t mesh = 0;
  aiMatrix4x4 matrix;
};

class GeoConverter {
public:
  // zUpFile: the importer turned the file's z-up axes to y-up at the root
  // (3D Studio files); our world is z-up, so that turn is undone.
  // meshes: null for a mesh the scene left empty.

  GeoConverter(const std::vector<std::unique_ptr<GeoWireMesh>>& meshes, bool zUpFile)
      : meshes_(meshes), zUpFile_(zUpFile) {}

  // copies: how many copies of the meshes the read keeps at once (the
  // cache's and the caller's, or the caller's alone).
  void Run(const std::vector<GeoPlacement>& placements, int copies, std::vector<std::unique_ptr<rPolyMesh>>& out) {
    const aiMatrix4x4 up(1, 0, 0, 0, 0, 0, -1, 0, 0, 1, 0, 0, 0, 0, 0, 1);
    // Every placement is a mesh of its own: what they take together, in
    // every copy the read keeps, is counted against the operation's memory
    // budget before any is made (a small file may place one mesh thousands
    // of times), and what is really held is checked again before each.
    std::vector<std::int64_t> bytes(meshes_.size(), -1);
    std::int64_t total = 0;
    const std::int64_t limit = rBuildBudget::Limit();
    auto refuse = [limit] {
      Refuse(rLocalText("its meshes as placed need more than %1 MB of memory", Decimal(limit >> 20).c_str()));
    };
    for (const GeoPlacement& p : placements) {
      if (p.mesh >= meshes_.size() || !meshes_[p.mesh]) Refuse(rLocalText("a node names a missing mesh"));
      if (bytes[p.mesh] < 0) bytes[p.mesh] = MeshBytes(*meshes_[p.mesh]);
      total += bytes[p.mesh];
      if (total > limit) refuse();
    }
    if (rBuildBudget::Exceeded(copies * total)) refuse();
    for (const GeoPlacement& p : placements) {
      if (rBuildBudget::Exceeded(bytes[p.mesh])) refuse();
      if (auto mesh = Convert(*meshes_[p.mesh], zUpFile_ ? up * p.matrix : p.matrix)) out.push_back(std::move(mesh));
    }
  }

private:
  // A heap block of n bytes as the allocator hands it out: its header
  // added, rounded up to its alignment, never below its smallest block.
  static std::int64_t Block(std::size_t n) { return std::max<std::int64_t>(32, std::int64_t((n + 8 + 15) & ~std::size_t(15))); }

  // What Convert allocates for one placement of the mesh, at most: its
  // points (those at one place with one texture coordinate as one), its
  // faces and their corners, an edge at every corner, and the lists that
  // hold them at twice their length (as they grow). Points that fall on one
  // place only once placed are counted apart.
  static std::int64_t MeshBytes(const GeoWireMesh& m) {
    if (m.points.empty() || m.counts.empty()) return 0;
    const aiVector3D* uv = m.uvs.empty() ? nullptr : m.uvs.data();
    std::unordered_map<GeoPointKey, std::uint32_t, GeoPointHash> places;
    std::vector<std::uint32_t> placeOf(m.points.size(), UINT32_MAX);
    std::vector<std::uint32_t> ring;
    std::int64_t points = 0, polygons = 0, corners = 0, bytes = Block(sizeof(rPolyMesh));
    std::size_t next = 0;
    for (const std::uint32_t count : m.counts) {
      const std::uint32_t* c = m.corners.data() + next;
      next += count;
      if (count < 3) continue;
      ring.clear();
      for (std::uint32_t k = 0; k < count; ++k) {
        const std::uint32_t i = c[k];
        if (i >= m.points.size()) return 0;  // refused when converted
        std::uint32_t& at = placeOf[i];
        if (at == UINT32_MAX) {
          const aiVector3D& p = m.points[i];
          const GeoPointKey key{double(p.x), double(p.y), double(p.z), uv ? float(uv[i].x) : 0.0f,
                                uv ? float(uv[i].y) : 0.0f};
          at = places.emplace(key, std::uint32_t(places.size())).first->second;
        }
        if (ring.empty() || ring.back() != at) ring.push_back(at);
      }
      while (ring.size() > 1 && ring.front() == ring.back()) ring.pop_back();
      if (ring.size() < 3) continue;
      ++polygons;
      corners += std::int64_t(ring.size());
      bytes += Block(ring.size() * sizeof(rVertex*));
    }
    if (polygons == 0) return 0;
    points = std::int64_t(places.size());
    bytes += points * (Block(sizeof(rPolyPoint)) + 2 * std::int64_t(sizeof(rPolyPoint*)));
    bytes += polygons * (Block(sizeof(rPolygon)) + 2 * std::int64_t(sizeof(rPolygon*)));
    bytes += corners * (Block(sizeof(rVertex)) + Block(sizeof(rEdge)) + Block(2 * sizeof(rVertex*)) +
                        2 * std::int64_t(sizeof(rEdge*)));
    return bytes;
  }

  std::unique_ptr<rPolyMesh> Convert(const GeoWireMesh& m, const aiMatrix4x4& placement) {
    if (m.points.empty() || m.counts.empty()) return nullptr;
    const aiVector3D* uv = m.uvs.empty() ? nullptr : m.uvs.data();
    auto mesh = std::make_unique<rPolyMesh>();
    mesh->SetName(rString(m.name.c_str()));
    std::unordered_map<GeoPointKey, rPolyPoint*, GeoPointHash> places;
    std::vector<rPolyPoint*> pointOf(m.points.size(), nullptr);
    std::vector<rPolyPoint*> ring;
    std::size_t next = 0;
    for (const std::uint32_t count : m.counts) {
      const std::uint32_t* corners = m.corners.data() + next;
      next += count;
      if (count < 3) continue;  // points and lines
      ring.clear();
      for (std::uint32_t k = 0; k < count; ++k) {
        const std::uint32_t i = corners[k];
        if (i >= m.points.size()) Refuse(rLocalText("a corner index lies outside its mesh"));
        rPolyPoint*& p = pointOf[i];
        if (!p) p = Place(*mesh, places, m.points[i], uv ? &uv[i] : nullptr, placement);
        if (ring.empty() || ring.back() != p) ring.push_back(p);
      }
      while (ring.size() > 1 && ring.front() == ring.back()) ring.pop_back();
      if (ring.size() < 3) continue;  // nothing left of the face
      if (++polygons_ > rGeoReader::MaxPolygons)
        Refuse(rLocalText("more than %1 polygons", Decimal(rGeoReader::MaxPolygons).c_str()));
      rPolygon* polygon = mesh->NewPolygon();
      for (rPolyPoint* p : ring) polygon->AddVertex(p);
    }
    if (mesh->PolygonCount() == 0) return nullptr;
    mesh->Update(true);
    return mesh;
  }

  rPolyPoint* Place(rPolyMesh& mesh, std::unordered_map<GeoPointKey, rPolyPoint*, GeoPointHash>& places,
                    const aiVector3D& at, const aiVector3D* uv, const aiMatrix4x4& placement) {
    if (!Finite(at) || (uv && !Finite(*uv))) Refuse(rLocalText("a coordinate is not a finite number"));
    const aiVector3D w = placement * at;
    if (!Finite(w)) Refuse(rLocalText("a coordinate is not a finite number"));
    const GeoPointKey key{double(w.x), double(w.y), double(w.z), uv ? float(uv->x) : 0.0f, uv ? float(uv->y) : 0.0f};
    if (auto it = places.find(key); it != places.end()) return it->second;
    if (++points_ > rGeoReader::MaxPoints)
      Refuse(rLocalText("more than %1 points", Decimal(rGeoReader::MaxPoints).c_str()));
    rPolyPoint* p = mesh.AddPoint(key.x, key.y, key.z);
    p->SetUV(key.u, key.v);
    places.emplace(key, p);
    return p;
  }

  const std::vector<std::unique_ptr<GeoWireMesh>>& meshes_;
  bool zUpFile_;
  long long points_ = 0;
  long long polygons_ = 0;
};

// The import library takes a file as a PLY when its first line begins with
// "ply" in any case, and its header ends at a line that begins with the word
// "end_header". Its line reader ends a line at "\r", "\n", a form feed or a
// NUL byte and takes that one byte; when the next line begins with such a
// byte too (a line ended in two of them, or a file that begins with one),
// it skips everything up to and past the next "\n", looking no further
// than the block of kPlyBlock bytes it holds, and past that block it reads
// nothing more of the file. It loops for ever on a header that never ends
// that way, so such a file is refused before it reaches the library, its
// lines split as the library splits them.
constexpr std::size_t kPlyBlock = std::size_t(1) << 20;

bool PlyHeaderNeverEnds(std::string_view text) {
  static constexpr char kLineEnds[] = {'\r', '\n', '\f', '\0'};
  const std::string_view ends(kLineEnds, sizeof kLineEnds);
  auto isEnd = [&ends](char c) { return ends.find(c) != std::string_view::npos; };
  std::size_t at = 0;
  // The next line as the library reads it; false when it reads none.
  auto nextLine = [&](std::string_view& line) {
    if (at >= text.size()) return false;
    if (isEnd(text[at])) {
      const std::size_t blockEnd = std::min(text.size(), (at / kPlyBlock + 1) * kPlyBlock);
      const std::size_t feed = text.find('\n', at);
      if (feed == std::string_view::npos || feed >= blockEnd) return false;
      at = feed + 1;
      if (at >= text.size()) return false;
    }
    std::size_t end = at;
    while (end < text.size() && !isEnd(text[end])) ++end;
    line = text.substr(at, end - at);
    at = end + 1;
    return true;
  };
  std::string_view line;
  if (!nextLine(line)) return false;
  auto is = [&line](std::size_t i, char lower) {
    return std::tolower(static_cast<unsigned char>(line[i])) == lower;
  };
  if (line.size() < 3 || !is(0, 'p') || !is(1, 'l') || !is(2, 'y')) return false;  // no PLY to the library
  constexpr std::string_view kEnd = "end_header";
  while (nextLine(line)) {
    if (line.substr(0, kEnd.size()) == kEnd &&
        (line.size() == kEnd.size() || line[kEnd.size()] == ' ' || line[kEnd.size()] == '\t'))
      return false;
  }
  return true;
}

// What the import helper may use (see rgeoreader.h): address space for the
// largest scene the reader takes, with the file and its side files twice
// over (as read, and as the library's own buffers); processor time for the
// library's slowest readers on a file of its size.
constexpr std::int64_t kImportBytesPerPoint = 128;
constexpr std::int64_t kImportBytesPerPolygon = 64;
constexpr std::int64_t kImportSeconds = 10;
constexpr std::int64_t kImportBytesPerSecond = std::int64_t(4) << 20;
// How long the caller waits on the helper at a time before its window
// repaints and takes its input.
constexpr int kImportTurnMs = 50;

std::int64_t ImportMemory() {
  return kImportBytesPerPoint * rGeoReader::MaxPoints + kImportBytesPerPolygon * rGeoReader::MaxPolygons +
         4 * rArchiveModule::MaxEntrySize();
}

std::int64_t ImportSeconds(std::size_t bytes) { return kImportSeconds + std::int64_t(bytes) / kImportBytesPerSecond; }

// Why the helper ended without an answer.
rString ImportEnded(int status, std::int64_t seconds, std::int64_t memory) {
  if (status == -SIGXCPU || status == -SIGKILL)
    return rLocalText("the import takes more than %1 s of processor time", Decimal(seconds).c_str());
  if (status == rGeoWire::kExitTooLarge)
    return rLocalText("the import needs more than %1 MB of memory", Decimal(memory >> 20).c_str());
  if (status < 0) return rLocalText("the import library failed on it (signal %1)", Decimal(-status).c_str());
  return rLocalText("the import library failed on it (exit code %1)", Decimal(status).c_str());
}

// The scene of an 'S' answer; false when it is not one.
bool ReadScene(rGeoWire::Reader& in, std::vector<std::unique_ptr<GeoWireMesh>>& meshes,
               std::vector<GeoPlacement>& placements) {
  std::uint32_t count = 0;
  if (!in.Get(&count) || !in.Holds(count, 1)) return false;
  meshes.resize(count);
  for (auto& m : meshes) {
    std::uint8_t present = 0;
    if (!in.Get(&present)) return false;
    if (!present) continue;
    m = std::make_unique<GeoWireMesh>();
    std::uint32_t points = 0, faces = 0;
    std::uint8_t uv = 0;
    if (!in.GetText(&m->name) || !in.Get(&points) || !in.Get(&uv) ||
        !in.Holds(points, sizeof(aiVector3D) * (uv ? 2 : 1)))
      return false;
    m->points.resize(points);
    in.Raw(m->points.data(), sizeof(aiVector3D) * points);
    if (uv) {
      m->uvs.resize(points);
      in.Raw(m->uvs.data(), sizeof(aiVector3D) * points);
    }
    if (!in.Get(&faces) || !in.Holds(faces, sizeof(std::uint32_t))) return false;
    m->counts.resize(faces);
    for (std::uint32_t& corners : m->counts) {
      if (!in.Get(&corners) || !in.Holds(corners, sizeof(std::uint32_t))) return false;
      const std::size_t at = m->corners.size();
      m->corners.resize(at + corners);
      in.Raw(m->corners.data() + at, sizeof(std::uint32_t) * corners);
    }
  }
  std::uint64_t placed = 0;
  if (!in.Get(&placed) || !in.Holds(placed, sizeof(std::uint32_t) + sizeof(aiMatrix4x4))) return false;
  placements.resize(placed);
  for (GeoPlacement& p : placements) {
    in.Get(&p.mesh);
    in.Get(&p.matrix);
  }
  return in.Ok() && in.Left() == 0;
}

// The meshes of a file, parsed from its bytes by the import helper; the side
// files it asks for read through fs.
void Parse(const rUri& uri, const std::string& name, std::shared_ptr<const std::string> bytes,
           std::vector<std::unique_ptr<rPolyMesh>>& out, bool& usedSideFiles) {
  if (bytes && PlyHeaderNeverEnds(*bytes)) Refuse(rLocalText("a PLY header without end_header"));
  GeoFileSystem fs(uri, name, bytes);
  const std::int64_t memory = ImportMemory();
  const std::int64_t seconds = ImportSeconds(bytes ? bytes->size() : 0);
  // The helper's turn may take its processor time and more on a busy
  // machine; it waits for nothing else.
  const int waitMs = int(std::min<std::int64_t>((4 * seconds + 30) * 1000, INT_MAX));
  const std::string path = rHelperProcess::Beside("zsgeometry");
  rHelperProcess helper;
  std::string why;
  if (!helper.Start(path, &why))
    Refuse(rLocalText("its importer %1 could not be started: %2", path.c_str(), why.c_str()));
  {
    rGeoWire::Writer request;
    request.Put(rGeoWire::kVersion);
    request.Put(memory);
    request.Put(seconds);
    request.PutText(name);
    // The file's bytes follow as a message of their own, uncopied. A helper
    // that ended at once says how when its answer is read.
    if (helper.Send(request.Bytes(), waitMs))
      helper.Send(bytes ? std::string_view(*bytes) : std::string_view(), waitMs);
  }
  // No answer is longer than the helper may hold.
  const std::uint32_t most = std::uint32_t(std::min<std::int64_t>(memory, rGeoWire::kMaxRequest));
  std::vector<std::unique_ptr<GeoWireMesh>> meshes;
  std::vector<GeoPlacement> placements;
  // The window goes on answering while the helper works: its wait is cut
  // into short turns, between which the current operation's progress is
  // reported again (which lets the window repaint and handle its input).
  rProgressContext::Instance progress(rLocalText("Importing %1", name.c_str()));
  auto receive = [&helper, most, waitMs](std::string* message) {
    const auto start = std::chrono::steady_clock::now();
    for (;;) {
      const auto spent = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
      const int left = int(std::max<std::int64_t>(0, waitMs - spent.count()));
      const rHelperProcess::Got got = helper.Receive(message, most, std::min(left, kImportTurnMs));
      if (got != rHelperProcess::TimedOut || left <= kImportTurnMs) return got;
      rProgressContext::HandleProgress(0);
    }
  };
  for (;;) {
    std::string message;
    const rHelperProcess::Got got = receive(&message);
    if (got == rHelperProcess::Ended) Refuse(ImportEnded(helper.Wait(5000), seconds, memory));
    if (got == rHelperProcess::TimedOut) {
      helper.Kill();
      Refuse(rLocalText("the import takes longer than %1 s", Decimal(waitMs / 1000).c_str()));
    }
    rGeoWire::Reader in(message);
    char kind = 0;
    std::string text;
    if (got == rHelperProcess::Message && in.Get(&kind)) {
      if (kind == 'S') {
        if (!ReadScene(in, meshes, placements)) break;
        helper.Wait(5000);
        usedSideFiles = fs.UsedSideFiles();
        // The answer and the files read are copied into the meshes read
        // back: held on, they would take their room twice while the
        // meshes are made.
        std::string().swap(message);
        bytes.reset();
        fs.Close();
        // A file read with side files is not cached: its meshes go to the
        // caller as they are, one copy; the others are kept in the cache
        // and copied for the caller.
        GeoConverter(meshes, rString(name.c_str()).Lower().EndsWith(".3ds"))
            .Run(placements, usedSideFiles ? 1 : 2, out);
        if (out.empty()) Refuse(rLocalText("holds no polygon"));
        return;
      }
      if (kind == 'F' && in.GetText(&text) && in.Left() == 0) {
        const std::shared_ptr<const std::string> file = fs.Find(text);
        rGeoWire::Writer answer;
        answer.Put(std::uint8_t(file != nullptr));
        answer.PutText(file ? std::string_view(*file) : std::string_view());
        helper.Send(answer.Bytes(), waitMs);
        continue;
      }
      if (in.GetText(&text) && in.Left() == 0) {
        if (kind == 'R') Refuse(rString(text.c_str()));
        if (kind == 'N') Refuse(rLocalText("no reader recognises the format"));
        if (kind == 'L') Refuse(rLocalText("the imported scene is too large to hand over"));
      }
    }
    break;
  }
  // An answer that is none: the helper went wrong.
  helper.Kill();
  Refuse(rLocalText("the import library failed on it"));
}

// ------------------------------------------------------------------ cache

struct GeoCacheEntry {
  std::size_t length = 0;
  std::size_t digest = 0;
  std::vector<std::unique_ptr<rPolyMesh>> meshes;
};

struct GeoCache {
  // Files kept at most; the oldest goes first.
  static constexpr std::size_t kMaxFiles = 16;
  rMutex mutex;
  std::map<rString, GeoCacheEntry> files;
  std::vector<rString> order;
};

GeoCache& Cache() {
  static GeoCache cache;
  return cache;
}

// Copies of the meshes, each counted against the operation's memory budget
// as it is made.
std::vector<std::unique_ptr<rPolyMesh>> Copies(const std::vector<std::unique_ptr<rPolyMesh>>& meshes) {
  std::vector<std::unique_ptr<rPolyMesh>> copies;
  copies.reserve(meshes.size());
  for (const auto& m : meshes) {
    copies.emplace_back(m->Clone());
    if (rBuildBudget::Exceeded()) RefuseTooLarge();
  }
  return copies;
}

void Append(std::vector<std::unique_ptr<rPolyMesh>>&& meshes, rGeoContainer& into) {
  for (auto& m : meshes) into.AddSet(m.release(), true);
}

}  // namespace

// ---------------------------------------------------------------- reading

void rGeoReader::ReadFile(const rUri& uri, rGeoContainer& into) {
  const rString key = uri.GetString();
  // Within the operation that reads the file (a layout load, an import), or
  // an operation of its own.
  rBuildBudget::Scope budget;
  try {
    const std::string name = BareName(uri);
    auto bytes = std::make_shared<const std::string>(ReadBounded(uri));
    const std::size_t length = bytes->size();
    const std::size_t digest = std::hash<std::string_view>()(*bytes);
    {
      GeoCache& c = Cache();
      rMutexLock lock(c.mutex);
      auto it = c.files.find(key);
      if (it != c.files.end() && it->second.length == length && it->second.digest == digest) {
        Append(Copies(it->second.meshes), into);
        return;
      }
    }
    std::vector<std::unique_ptr<rPolyMesh>> meshes;
    bool usedSideFiles = false;
    Parse(uri, name, std::move(bytes), meshes, usedSideFiles);
    if (usedSideFiles) {
      GeoCache& c = Cache();
      rMutexLock lock(c.mutex);
      if (auto it = c.files.find(key); it != c.files.end()) {
        c.files.erase(it);
        std::erase(c.order, key);
      }
      Append(std::move(meshes), into);
      return;
    }
    std::vector<std::unique_ptr<rPolyMesh>> copies = Copies(meshes);
    Append(std::move(copies), into);
    GeoCache& c = Cache();
    rMutexLock lock(c.mutex);
    auto it = c.files.find(key);
    if (it == c.files.end()) {
      if (c.order.size() >= GeoCache::kMaxFiles) {
        c.files.erase(c.order.front());
        c.order.erase(c.order.begin());
      }
      c.order.push_back(key);
      it = c.files.emplace(key, GeoCacheEntry{}).first;
    }
    it->second.length = length;
    it->second.digest = digest;
    it->second.meshes = std::move(meshes);
  } catch (const GeoRefusal& r) {
    throw rMessage(rLocalText("File not recognized as a geometry"), key + ": " + r.reason,
                   rMessage::Highlight | rMessage::Error);
  } catch (const std::bad_alloc&) {
    throw rMessage(rLocalText("File not recognized as a geometry"), key + ": " + rLocalText("out of memory"),
                   rMessage::Highlight | rMessage::Error);
  }
}

void rGeoReader::FlushManager() {
  GeoCache& c = Cache();
  rMutexLock lock(c.mutex);
  c.files.clear();
  c.order.clear();
}

int rGeoReader::GetCacheCount() {
  GeoCache& c = Cache();
  rMutexLock lock(c.mutex);
  return int(c.files.size());
}

// ---------------------------------------------------------------- filters

namespace {

// The names the dialog shows for the common formats, by the first extension
// of their reader; the other readers go by their own description.
struct GeoFormatName {
  const char* extension;
  const char* description;
};

constexpr GeoFormatName kGeoFormatNames[] = {
    {"stl", "STL"},          {"obj", "Wavefront OBJ"}, {"gltf", "glTF"},     {"ply", "Stanford PLY"},
    {"3ds", "3D Studio"},    {"dae", "COLLADA"},       {"fbx", "FBX"},       {"3mf", "3MF"},
    {"off", "OFF"},          {"x3d", "X3D"},           {"dxf", "DXF"},       {"lwo", "LightWave"},
};

struct GeoReadFormat {
  std::string description;
  std::vector<std::string> extensions;
};

// A reader's own description without the words that only say it reads.
std::string PlainDescription(std::string text) {
  if (const std::size_t web = text.find(" (http"); web != std::string::npos) text.erase(web);
  for (const char* tail : {" Importer", " Reader"})
    if (const std::size_t at = text.find(tail); at != std::string::npos) text.erase(at, std::strlen(tail));
  while (!text.empty() && text.back() == ' ') text.pop_back();
  return text;
}

std::string PatternList(const std::vector<std::string>& extensions) {
  std::string list;
  for (const std::string& e : extensions) list += (list.empty() ? "*." : ";*.") + e;
  return list;
}

// The formats of the import library's readers: the common ones first, in
// the order of the name table, then the others in the library's order; a
// reader whose extensions an earlier one lists already adds no entry.
std::vector<GeoReadFormat> ReadFormats() {
  std::vector<GeoReadFormat> readers;
  Assimp::Importer importer;
  for (std::size_t i = 0; i < importer.GetImporterCount(); ++i) {
    const aiImporterDesc* d = importer.GetImporterInfo(i);
    if (!d || !d->mFileExtensions) continue;
    GeoReadFormat f;
    std::istringstream words(d->mFileExtensions);
    for (std::string e; words >> e;) {
      for (char& c : e) c = char(std::tolower(static_cast<unsigned char>(c)));
      // A pattern character would widen the entry beyond the reader's files.
      if (e.find_first_of("*?;|()[] ") == std::string::npos) f.extensions.push_back(e);
    }
    if (f.extensions.empty()) continue;
    f.description = PlainDescription(d->mName ? d->mName : "");
    for (const GeoFormatName& n : kGeoFormatNames)
      if (f.extensions.front() == n.extension) f.description = n.description;
    if (f.description.empty()) f.description = f.extensions.front();
    readers.push_back(std::move(f));
  }
  auto rank = [](const GeoReadFormat& f) {
    int k = 0;
    for (const GeoFormatName& n : kGeoFormatNames) {
      if (f.extensions.front() == n.extension) return k;
      ++k;
    }
    return k;
  };
  std::stable_sort(readers.begin(), readers.end(),
                   [&rank](const GeoReadFormat& a, const GeoReadFormat& b) { return rank(a) < rank(b); });
  std::vector<GeoReadFormat> formats;
  std::set<std::string> listed;
  for (GeoReadFormat& f : readers) {
    bool adds = false;
    for (const std::string& e : f.extensions) adds = listed.insert(e).second || adds;
    if (adds) formats.push_back(std::move(f));
  }
  return formats;
}

}  // namespace

rString rGeoReader::GetAllFilters() {
  static const std::string text = [] {
    const std::vector<GeoReadFormat> formats = ReadFormats();
    if (formats.empty()) return std::string();
    std::vector<std::string> all;
    std::set<std::string> seen;
    for (const GeoReadFormat& f : formats)
      for (const std::string& e : f.extensions)
        if (seen.insert(e).second) all.push_back(e);
    std::string out = "Geometry Files (" + PatternList(all) + ")|" + PatternList(all);
    for (const GeoReadFormat& f : formats)
      out += "|" + f.description + " (" + PatternList(f.extensions) + ")|" + PatternList(f.extensions);
    return out;
  }();
  return rString(text.c_str());
}

// ---------------------------------------------------------------- writers

namespace {

struct GeoWriterEntry {
  const char* id;
  const char* description;
  const char* extension;
};

// The formats offered, in the order the dialog lists them: formats whose
// file stands alone (a writer has one stream; glTF with its buffer beside it
// or OBJ with its material library would leave a file that names a missing
// one).
constexpr GeoWriterEntry kGeoWriters[] = {
    {"stl", "STL", "stl"},
    {"stlb", "STL binary", "stl"},
    {"objnomtl", "Wavefront OBJ", "obj"},
    {"glb2", "glTF binary", "glb"},
    {"ply", "Stanford PLY", "ply"},
    {"collada", "COLLADA", "dae"},
    {"3ds", "3D Studio", "3ds"},
};

class GeoWriter : public rGeoReader {
public:
  GeoWriter(const char* id, const char* description, const char* extension)
      : rGeoReader(id, description, extension) {}
};

std::vector<std::unique_ptr<rGeoReader>>& Writers() {
  static std::vector<std::unique_ptr<rGeoReader>> writers = [] {
    std::vector<std::unique_ptr<rGeoReader>> w;
    Assimp::Exporter exporter;
    for (const GeoWriterEntry& entry : kGeoWriters)
      for (size_t i = 0; i < exporter.GetExportFormatCount(); ++i)
        if (const aiExportFormatDesc* d = exporter.GetExportFormatDescription(i); d && std::strcmp(d->id, entry.id) == 0) {
          w.push_back(std::make_unique<GeoWriter>(entry.id, entry.description, entry.extension));
          break;
        }
    return w;
  }();
  return writers;
}

// The triangles of a polygon (indices into its ring) running as it runs:
// the polygon laid into the plane across its Newell normal and cut into
// ears, so a concave face gives triangles inside it.
std::vector<std::array<int, 3>> FaceTriangles(const rPolygon& poly) {
  const int n = poly.VertexCount();
  if (n == 3) return {{0, 1, 2}};
  rVector normal(0.0);
  for (int i = 0; i < n; ++i) {
    const rVector& a = poly.GetVertex(i)->GetPoint()->position;
    const rVector& b = poly.GetVertex((i + 1) % n)->GetPoint()->position;
    normal = normal + rVector((a.y - b.y) * (a.z + b.z), (a.z - b.z) * (a.x + b.x), (a.x - b.x) * (a.y + b.y));
  }
  const double length = normal.Length();
  if (!(length > 0.0) || !std::isfinite(length)) return {};
  normal = normal * (1.0 / length);
  const rVector u0 = std::abs(normal.x) < 0.9 ? rVector(1, 0, 0).Cross(normal) : rVector(0, 1, 0).Cross(normal);
  const rVector u = u0 * (1.0 / u0.Length());
  const rVector v = normal.Cross(u);
  std::vector<rMeshOps::Point2> pts;
  std::vector<int> ring;
  double size = 0.0;
  for (int i = 0; i < n; ++i) {
    const rVector& p = poly.GetVertex(i)->GetPoint()->position;
    pts.push_back({p.Dot(u), p.Dot(v)});
    ring.push_back(i);
    size = std::max({size, std::abs(pts.back().x - pts.front().x), std::abs(pts.back().y - pts.front().y)});
  }
  try {
    return rMeshOps::TriangulateRegion(pts, ring, {}, std::max(size, 1e-300) * 1e-12);
  } catch (const rException&) {
    return {};  // coordinates the plane arithmetic cannot hold
  }
}

// An export scene of the container's polygon meshes, one node each under
// the root, with one plain material (the formats want one). With facets,
// each mesh is written as triangles with vertices of their own that carry
// the triangle's normal, for formats that give every facet a normal (a
// vertex shared by faces that turn different ways has no normal that
// agrees with all of them).
std::unique_ptr<aiScene> BuildScene(const rGeoContainer* container, bool facets) {
  auto scene = std::make_unique<aiScene>();
  scene->mRootNode = new aiNode("root");
  scene->mMaterials = new aiMaterial*[1];
  scene->mMaterials[0] = new aiMaterial();
  scene->mNumMaterials = 1;
  aiString materialName("default");
  scene->mMaterials[0]->AddProperty(&materialName, AI_MATKEY_NAME);
  std::vector<const rPolyMesh*> meshes;
  for (int i = 0; container && i < container->Count(); ++i)
    if (auto* m = dynamic_cast<const rPolyMesh*>(container->GetSet(i)); m && m->PolygonCount() > 0) meshes.push_back(m);
  if (meshes.empty()) return scene;
  scene->mMeshes = new aiMesh*[meshes.size()];
  scene->mRootNode->mChildren = new aiNode*[meshes.size()];
  for (std::size_t k = 0; k < meshes.size(); ++k) {
    const rPolyMesh& src = *meshes[k];
    auto* mesh = new aiMesh();
    scene->mMeshes[k] = mesh;
    scene->mNumMeshes = unsigned(k + 1);
    mesh->mName = aiString(src.GetName().IsEmpty() ? std::string("mesh") + std::to_string(k) : src.GetName().c_str());
    mesh->mMaterialIndex = 0;
    auto* node = new aiNode(mesh->mName.C_Str());
    node->mParent = scene->mRootNode;
    node->mMeshes = new unsigned[1]{unsigned(k)};
    node->mNumMeshes = 1;
    scene->mRootNode->mChildren[k] = node;
    scene->mRootNode->mNumChildren = unsigned(k + 1);
    if (facets) {
      std::vector<std::array<const rPolyPoint*, 3>> triangles;
      for (const rPolygon* poly : src.Polygons()) {
        if (poly->VertexCount() < 3) continue;
        for (const auto& t : FaceTriangles(*poly))
          triangles.push_back({poly->GetVertex(t[0])->GetPoint(), poly->GetVertex(t[1])->GetPoint(),
                               poly->GetVertex(t[2])->GetPoint()});
      }
      mesh->mNumVertices = unsigned(3 * triangles.size());
      mesh->mVertices = new aiVector3D[mesh->mNumVertices];
      mesh->mNormals = new aiVector3D[mesh->mNumVertices];
      mesh->mNumFaces = unsigned(triangles.size());
      mesh->mFaces = new aiFace[mesh->mNumFaces];
      for (std::size_t f = 0; f < triangles.size(); ++f) {
        const rVector &a = triangles[f][0]->position, &b = triangles[f][1]->position, &c = triangles[f][2]->position;
        rVector n = (b - a).Cross(c - a);
        const double length = n.Length();
        n = length > 0.0 && std::isfinite(length) ? n * (1.0 / length) : rVector(0.0);
        aiFace& face = mesh->mFaces[f];
        face.mNumIndices = 3;
        face.mIndices = new unsigned[3];
        for (unsigned c3 = 0; c3 < 3; ++c3) {
          const unsigned at = unsigned(3 * f) + c3;
          const rVector& p = triangles[f][c3]->position;
          mesh->mVertices[at] = aiVector3D(ai_real(p.x), ai_real(p.y), ai_real(p.z));
          mesh->mNormals[at] = aiVector3D(ai_real(n.x), ai_real(n.y), ai_real(n.z));
          face.mIndices[c3] = at;
        }
      }
      mesh->mPrimitiveTypes = aiPrimitiveType_TRIANGLE;
      continue;
    }
    std::unordered_map<const rPolyPoint*, unsigned> index;
    mesh->mNumVertices = unsigned(src.PointCount());
    mesh->mVertices = new aiVector3D[mesh->mNumVertices];
    for (unsigned i = 0; i < mesh->mNumVertices; ++i) {
      const rPolyPoint* p = src.GetPoint(int(i));
      mesh->mVertices[i] = aiVector3D(ai_real(p->position.x), ai_real(p->position.y), ai_real(p->position.z));
      index[p] = i;
    }
    mesh->mNumFaces = unsigned(src.PolygonCount());
    mesh->mFaces = new aiFace[mesh->mNumFaces];
    unsigned types = 0;
    for (unsigned f = 0; f < mesh->mNumFaces; ++f) {
      const rPolygon* poly = src.GetPolygon(int(f));
      aiFace& face = mesh->mFaces[f];
      face.mNumIndices = unsigned(poly->VertexCount());
      face.mIndices = new unsigned[face.mNumIndices];
      for (unsigned c = 0; c < face.mNumIndices; ++c) face.mIndices[c] = index[poly->GetVertex(int(c))->GetPoint()];
      types |= face.mNumIndices == 1   ? aiPrimitiveType_POINT
               : face.mNumIndices == 2 ? aiPrimitiveType_LINE
               : face.mNumIndices == 3 ? aiPrimitiveType_TRIANGLE
                                       : aiPrimitiveType_POLYGON;
    }
    mesh->mPrimitiveTypes = types;
  }
  return scene;
}

}  // namespace

rGeoReader::rGeoReader(const char* name, const char* description, const char* extension)
    : name_(name), extension_(extension) {
  filter_ = rString(description) + " (*." + extension + ")|*." + extension;
}

rGeoReader::~rGeoReader() = default;

bool rGeoReader::Write(rStream* s, rGeometry* geometry) {
  if (!s) return false;
  if (!s->Assert()) return false;
  const rGeoContainer* container = geometry ? geometry->GetContainer() : nullptr;
  rString failure;
  try {
    // STL gives every facet a normal.
    const bool facets = name_ == rString("stl") || name_ == rString("stlb");
    std::unique_ptr<aiScene> scene = BuildScene(container, facets);
    Assimp::Exporter exporter;
    const aiExportDataBlob* blob = exporter.ExportToBlob(scene.get(), name_.c_str());
    if (!blob) {
      const char* why = exporter.GetErrorString();
      failure = why && *why ? rString(why) : rLocalText("the format refused the geometry");
    } else {
      s->WriteBytes(blob->data, blob->size);
      s->Flush();
      return s->GetError() == rStream::NoError;
    }
  } catch (const std::exception& e) {
    failure = rString(e.what());
  }
  s->SetError(rStream::WriteError, rLocalText("Cannot write the geometry as %1: %2", filter_.c_str(), failure.c_str()));
  return false;
}

bool rGeoReader::WriteGeo(rStream* s, rGeometry* geometry) {
  if (!s) return false;
  for (const auto& w : Writers())
    if (w->GetName() == rString("3ds")) return w->Write(s, geometry);
  s->SetError(rStream::WriteError, rLocalText("3D Studio files cannot be written: the export library has no writer"));
  return false;
}

rString rGeoReader::GetAllWriterFilters() {
  rString text;
  for (const auto& w : Writers()) {
    if (!text.IsEmpty()) text += "|";
    text += w->GetFilter();
  }
  return text;
}

rGeoReader* rGeoReader::FindWriterForFilter(const char* filter) {
  if (!filter || !*filter) return nullptr;
  const rString f(filter);
  for (const auto& w : Writers())
    if (w->GetFilter() == f) return w.get();
  // The description alone ("STL (*.stl)").
  for (const auto& w : Writers()) {
    const rString& full = w->GetFilter();
    const int bar = full.Pos('|');
    if (bar > 0 && full.Substring(0, bar) == f) return w.get();
  }
  return nullptr;
}

int rGeoReader::GetWriterCount() { return int(Writers().size()); }

rGeoReader* rGeoReader::GetWriter(int i) {
  auto& w = Writers();
  return i >= 0 && i < int(w.size()) ? w[std::size_t(i)].get() : nullptr;
}
