// Material files: the "r3dsmat" format (the material chunks of a 3D Studio
// file), reading and writing by address, and the application's library.
#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <set>
#include <vector>

#include "foundation/rarchive.h"
#include "foundation/rdirectory.h"
#include "foundation/rstream.h"
#include "foundation/rtexthook.h"
#include "foundation/ruri.h"
#include "scene/rbitmap.h"
#include "scene/rmaterial.h"
#include "scene/rmessage.h"
#include "service/rbitmapreader.h"
#include "service/rmatreader.h"

namespace {

// Chunk identifiers.
enum : std::uint16_t {
  kMain = 0x4D4D,
  kVersion = 0x0002,
  kEditor = 0x3D3D,
  kMeshVersion = 0x3D3E,
  kMaterial = 0xAFFF,
  kMatName = 0xA000,
  kMatAmbient = 0xA010,
  kMatDiffuse = 0xA020,
  kMatSpecular = 0xA030,
  kMatShininess = 0xA040,
  kMatShinStrength = 0xA041,
  kMatTransparency = 0xA050,
  kMatShading = 0xA100,
  kMatTexture = 0xA200,
  kMatReflection = 0xA220,
  kMapFile = 0xA300,
  kMapTiling = 0xA351,
  kColourFloat = 0x0010,
  kColour24 = 0x0011,
  kLinColour24 = 0x0012,
  kLinColourFloat = 0x0013,
  kPercentInt = 0x0030,
  kPercentFloat = 0x0031,
};

constexpr std::size_t kHeader = 6;
// A material name or texture file name longer than this is no name.
constexpr std::size_t kMaxName = 1024;

rString Hex(unsigned v) {
  char b[16];
  std::snprintf(b, sizeof b, "0x%04X", v);
  return rString(b);
}

rString Decimal(long long v) { return rString(std::to_string(v)); }

// A value read from a file: not a number or infinite counts as 0, and the
// result is held within lo…hi.
float Bounded(float v, float lo, float hi) {
  if (!std::isfinite(v)) return lo < 0.0f && hi > 0.0f ? 0.0f : lo;
  return std::clamp(v, lo, hi);
}

// ------------------------------------------------------------------ reading

struct Refusal {
  rString reason;
};

class ChunkReader {
 public:
  ChunkReader(const std::string& bytes, std::size_t begin, std::size_t end) : b_(bytes), pos_(begin), end_(end) {}
  bool AtEnd() const { return pos_ >= end_; }
  // The next chunk: its id and the range of its data; the reader moves past
  // it. A chunk that is shorter than its header or runs past its parent is
  // refused.
  void Next(std::uint16_t& id, std::size_t& begin, std::size_t& end) {
    if (end_ - pos_ < kHeader)
      throw Refusal{rLocalText("Material reader: a chunk header is cut off at byte %1", Decimal(pos_).c_str())};
    id = U16(pos_);
    const std::uint32_t length = U32(pos_ + 2);
    if (length < kHeader || length > end_ - pos_)
      throw Refusal{rLocalText("Material reader: chunk %1 at byte %2 has a length that does not fit its parent",
                               Hex(id).c_str(), Decimal(pos_).c_str())};
    begin = pos_ + kHeader;
    end = pos_ + length;
    pos_ = end;
  }
  std::uint16_t U16(std::size_t at) const {
    return std::uint16_t(std::uint8_t(b_[at]) | (std::uint8_t(b_[at + 1]) << 8));
  }
  std::uint32_t U32(std::size_t at) const { return std::uint32_t(U16(at)) | (std::uint32_t(U16(at + 2)) << 16); }
  float F32(std::size_t at) const {
    const std::uint32_t u = U32(at);
    float f;
    std::memcpy(&f, &u, sizeof f);
    return f;
  }
  // A NUL-ended text within begin…end (the end of the chunk ends it too).
  rString Text(std::size_t begin, std::size_t end) const {
    std::size_t n = 0;
    while (begin + n < end && b_[begin + n] != '\0') ++n;
    if (n > kMaxName)
      throw Refusal{rLocalText("Material reader: a name at byte %1 is longer than %2 characters",
                               Decimal(begin).c_str(), Decimal(kMaxName).c_str())};
    return rString(b_.data() + begin, n);
  }
  const std::string& Bytes() const { return b_; }

 private:
  const std::string& b_;
  std::size_t pos_;
  std::size_t end_;
};

// A colour chunk's value; false when it holds no colour. A float colour
// wins over a 24-bit one (it is the exact value; the 24-bit one is there
// for other programs).
bool ReadColour(const ChunkReader& parent, std::size_t begin, std::size_t end, float rgb[3]) {
  ChunkReader r(parent.Bytes(), begin, end);
  bool found = false, exact = false;
  while (!r.AtEnd()) {
    std::uint16_t id;
    std::size_t b, e;
    r.Next(id, b, e);
    if ((id == kColourFloat || id == kLinColourFloat) && e - b >= 12) {
      if (exact && id == kLinColourFloat) continue;
      for (int i = 0; i < 3; ++i) rgb[i] = Bounded(r.F32(b + 4 * std::size_t(i)), 0.0f, 1.0f);
      found = exact = true;
    } else if ((id == kColour24 || id == kLinColour24) && e - b >= 3 && !exact) {
      if (found && id == kLinColour24) continue;
      for (int i = 0; i < 3; ++i) rgb[i] = float(std::uint8_t(r.Bytes()[b + std::size_t(i)])) / 255.0f;
      found = true;
    }
  }
  return found;
}

// A percentage chunk's value as 0…1; false when it holds none. A float
// percentage wins over an integer one.
bool ReadPercent(const ChunkReader& parent, std::size_t begin, std::size_t end, float& value) {
  ChunkReader r(parent.Bytes(), begin, end);
  bool found = false, exact = false;
  while (!r.AtEnd()) {
    std::uint16_t id;
    std::size_t b, e;
    r.Next(id, b, e);
    if (id == kPercentFloat && e - b >= 4) {
      value = Bounded(r.F32(b), 0.0f, 100.0f) / 100.0f;
      found = exact = true;
    } else if (id == kPercentInt && e - b >= 2 && !exact) {
      value = Bounded(float(std::int16_t(r.U16(b))), 0.0f, 100.0f) / 100.0f;
      found = true;
    }
  }
  return found;
}

// The texture named by a file: relative names lie beside the material file;
// an absolute local path or a "file:" address is taken as it is; any other
// scheme is refused (a library must not reach the network).
bool TextureUri(const rString& name, const rUri& file, rUri& out) {
  if (name.IsEmpty()) return false;
  if (name[0] == '/') {
    out = rUri::FromLocalPath(name);
    return true;
  }
  const rUri as(name);
  if (as.GetParseState() == rUri::Absolute) {
    if (as.GetScheme() != "file") return false;
    out = as;
    return true;
  }
  out = rUri(file, name.c_str());
  return out.GetParseState() == rUri::Absolute || out.GetParseState() == rUri::AbsoluteWithFragment;
}

// A name that TextureUri resolves against the material file.
bool IsRelativeName(const rString& name) {
  return !name.IsEmpty() && name[0] != '/' && rUri(name).GetParseState() != rUri::Absolute;
}

// The textures of one read by the name its materials give: a texture many
// materials name is asked for once. The bitmaps are shared through the
// reader's texture cache, so the same file read again (by another read, or
// under another name) is the same bitmap, alive while a material holds it.
using TextureCache = std::map<std::string, std::shared_ptr<rBitmap>>;

std::shared_ptr<rBitmap> ReadTexture(const rString& name, const rUri& file, TextureCache& cache) {
  if (auto it = cache.find(name.Str()); it != cache.end()) return it->second;
  rUri uri;
  const bool named = TextureUri(name, file, uri);
  std::shared_ptr<rBitmap> bitmap = named ? rBitmapReader::ReadTexture(uri) : nullptr;
  // A picture named relatively that is not beside the material file is
  // looked for in the bitmap library.
  if (!bitmap && named && IsRelativeName(name)) {
    if (std::shared_ptr<rBitmap> kept = rBitmapReader::ReadLibraryTexture(name)) {
      cache[name.Str()] = kept;
      return kept;
    }
  }
  if (!bitmap) {
    // A texture that cannot be read keeps its name, so that saving the
    // library again does not lose it; it draws as no texture.
    bitmap = std::make_shared<rBitmap>();
    bitmap->SetSourceUri(named ? uri.GetString() : name);
  }
  cache[name.Str()] = bitmap;
  return bitmap;
}

void ReadMap(const ChunkReader& parent, std::size_t begin, std::size_t end, bool reflection, rMaterial& m,
             const rUri& file, TextureCache& cache) {
  ChunkReader r(parent.Bytes(), begin, end);
  rString name;
  while (!r.AtEnd()) {
    std::uint16_t id;
    std::size_t b, e;
    r.Next(id, b, e);
    if (id == kMapFile) name = r.Text(b, e);
  }
  // A texture map wins over a reflection map; only one texture is kept. A
  // reflection map without a file is the environment projection of a
  // material that has no texture.
  if (reflection) {
    if (m.GetTexture1()) return;
    m.SetEnvironmentProjection(true);
    if (!name.IsEmpty()) m.ShareTexture1(ReadTexture(name, file, cache));
    return;
  }
  if (name.IsEmpty()) return;
  m.ShareTexture1(ReadTexture(name, file, cache));
  m.SetEnvironmentProjection(false);
}

rMaterial* ReadMaterial(const ChunkReader& parent, std::size_t begin, std::size_t end, const rUri& file,
                        TextureCache& cache) {
  auto m = std::make_unique<rMaterial>();
  ChunkReader r(parent.Bytes(), begin, end);
  float transparency = 0.0f;
  while (!r.AtEnd()) {
    std::uint16_t id;
    std::size_t b, e;
    r.Next(id, b, e);
    float rgb[3];
    float v = 0.0f;
    switch (id) {
      case kMatName: m->SetName(r.Text(b, e).c_str()); break;
      case kMatAmbient:
        if (ReadColour(r, b, e, rgb)) m->SetAmbient(rgb[0], rgb[1], rgb[2]);
        break;
      case kMatDiffuse:
        if (ReadColour(r, b, e, rgb)) m->SetDiffuse(rgb[0], rgb[1], rgb[2]);
        break;
      case kMatSpecular:
        if (ReadColour(r, b, e, rgb)) m->SetSpecular(rgb[0], rgb[1], rgb[2]);
        break;
      case kMatShininess:
        if (ReadPercent(r, b, e, v)) m->SetShininess(v);
        break;
      case kMatTransparency:
        if (ReadPercent(r, b, e, v)) transparency = v;
        break;
      case kMatTexture: ReadMap(r, b, e, false, *m, file, cache); break;
      case kMatReflection: ReadMap(r, b, e, true, *m, file, cache); break;
      default: break;  // chunks of other programs
    }
  }
  // The opacity goes into the diffuse alpha, so it comes after the colours.
  m->SetOpacity(1.0f - transparency);
  m->SetTransparencyMode(transparency > 0.0f ? 1 : 0);
  m->SetTransparent(transparency > 0.0f);
  // A material without a name cannot be asked for by anyone.
  if (m->GetName().IsEmpty()) return nullptr;
  return m.release();
}

void ReadEditor(const ChunkReader& parent, std::size_t begin, std::size_t end, const rUri& file,
                std::vector<std::unique_ptr<rMaterial>>& out, TextureCache& cache) {
  ChunkReader r(parent.Bytes(), begin, end);
  while (!r.AtEnd()) {
    std::uint16_t id;
    std::size_t b, e;
    r.Next(id, b, e);
    if (id == kMaterial)
      if (rMaterial* m = ReadMaterial(r, b, e, file, cache)) out.emplace_back(m);
  }
}

// ------------------------------------------------------------------ writing

class ChunkWriter {
 public:
  explicit ChunkWriter(std::string& out) : out_(out) {}
  // Opens a chunk; Close patches its length.
  void Open(std::uint16_t id) {
    open_.push_back(out_.size());
    U16(id);
    U32(0);
  }
  void Close() {
    const std::size_t at = open_.back();
    open_.pop_back();
    const auto length = std::uint32_t(out_.size() - at);
    for (int i = 0; i < 4; ++i) out_[at + 2 + std::size_t(i)] = char((length >> (8 * i)) & 0xFF);
  }
  void U16(std::uint16_t v) {
    out_ += char(v & 0xFF);
    out_ += char(v >> 8);
  }
  void U32(std::uint32_t v) {
    U16(std::uint16_t(v & 0xFFFF));
    U16(std::uint16_t(v >> 16));
  }
  void F32(float f) {
    std::uint32_t u;
    std::memcpy(&u, &f, sizeof u);
    U32(u);
  }
  void Text(const rString& t) {
    out_.append(t.c_str(), std::size_t(t.Length()));
    out_ += '\0';
  }
  void Byte(std::uint8_t b) { out_ += char(b); }

 private:
  std::string& out_;
  std::vector<std::size_t> open_;
};

std::uint8_t Byte255(float v) {
  const float c = Bounded(v, 0.0f, 1.0f) * 255.0f;
  return std::uint8_t(std::lround(c));
}

void WriteColour(ChunkWriter& w, std::uint16_t id, const float* c) {
  w.Open(id);
  w.Open(kColour24);
  for (int i = 0; i < 3; ++i) w.Byte(Byte255(c[i]));
  w.Close();
  w.Open(kColourFloat);
  for (int i = 0; i < 3; ++i) w.F32(c[i]);
  w.Close();
  w.Close();
}

void WritePercent(ChunkWriter& w, std::uint16_t id, float value) {
  const float percent = Bounded(value, 0.0f, 1.0f) * 100.0f;
  w.Open(id);
  w.Open(kPercentInt);
  w.U16(std::uint16_t(std::lround(percent)));
  w.Close();
  w.Open(kPercentFloat);
  w.F32(percent);
  w.Close();
  w.Close();
}

// The name a texture is written under: its file name when it lies in the
// material file's folder, else its local path, else its address.
rString TextureName(const rBitmap& bitmap, const rUri& file) {
  const rString source = bitmap.GetSourceUri();
  if (source.IsEmpty()) return source;
  const rUri uri(source);
  if (uri.GetParseState() != rUri::Absolute) return source;
  const rString text = uri.GetString();
  // The shortest name that reads back as this very address: a bare name
  // beside the library, else the local path, else the address itself. A
  // name that reading would turn into another file (a backslash read as a
  // folder step, dot segments above the root) would change with each save.
  const auto leadsBack = [&](const rString& name) {
    rUri again;
    return !name.IsEmpty() && TextureUri(name, file, again) && again.GetString() == text;
  };
  const rString folder = rUri(file, ".").GetString();
  const rString local = uri.GetLocalPath();
  if (text.StartsWith(folder.c_str())) {
    const rString rest = text.Substring(folder.Length());
    if (!rest.IsEmpty() && rest.Pos('/') < 0) {
      const int slash = local.LastPos('/');
      const rString bare = slash >= 0 ? local.Substring(slash + 1) : rest;
      if (leadsBack(bare)) return bare;
    }
  }
  return leadsBack(local) ? local : text;
}

class r3dsMaterialFormat : public rMatReader {
 public:
  const char* GetName() const override { return "r3dsmat"; }

  bool Encode(const rTQTable<rMaterial*>& list, const rUri& file, std::string& bytes, rString* error) const override {
    bytes.clear();
    ChunkWriter w(bytes);
    w.Open(kMain);
    w.Open(kVersion);
    w.U32(3);
    w.Close();
    w.Open(kEditor);
    w.Open(kMeshVersion);
    w.U32(3);
    w.Close();
    for (int i = 0; i < list.Count(); ++i) {
      const rMaterial* m = list[i];
      if (!m) continue;
      if (m->GetName().Length() > int(kMaxName)) {
        if (error) *error = rLocalText("Material writer: the name of material %1 is too long", Decimal(i + 1).c_str());
        return false;
      }
      w.Open(kMaterial);
      w.Open(kMatName);
      w.Text(m->GetName());
      w.Close();
      WriteColour(w, kMatAmbient, m->GetAmbient());
      WriteColour(w, kMatDiffuse, m->GetDiffuse());
      WriteColour(w, kMatSpecular, m->GetSpecular());
      WritePercent(w, kMatShininess, m->GetShininess());
      WritePercent(w, kMatShinStrength, 1.0f);
      WritePercent(w, kMatTransparency, m->GetTransparencyMode() ? 1.0f - m->GetOpacity() : 0.0f);
      w.Open(kMatShading);
      w.U16(3);  // smooth shading
      w.Close();
      bool mapped = false;
      if (const rBitmap* t = m->GetTexture1()) {
        const rString name = TextureName(*t, file);
        if (!name.IsEmpty()) {
          w.Open(m->IsSphereMap() ? kMatReflection : kMatTexture);
          w.Open(kPercentInt);
          w.U16(100);
          w.Close();
          w.Open(kMapFile);
          w.Text(name);
          w.Close();
          w.Open(kMapTiling);
          w.U16(0);
          w.Close();
          w.Close();
          mapped = true;
        }
      }
      // The projection switch without a texture: a reflection map that
      // names no file.
      if (!mapped && m->GetEnvironmentProjection()) {
        w.Open(kMatReflection);
        w.Open(kPercentInt);
        w.U16(100);
        w.Close();
        w.Close();
      }
      w.Close();
      if (bytes.size() > std::size_t(0x7FFFFFFF)) {
        if (error) *error = rLocalText("Material writer: the file would be too large");
        return false;
      }
    }
    w.Close();
    w.Close();
    return true;
  }

  bool Decode(const std::string& bytes, const rUri& file, rTQTable<rMaterial*>& list, rString* error) const override {
    std::vector<std::unique_ptr<rMaterial>> read;
    TextureCache cache;
    try {
      ChunkReader top(bytes, 0, bytes.size());
      if (top.AtEnd()) throw Refusal{rLocalText("Material reader: the file is empty")};
      std::uint16_t id;
      std::size_t b, e;
      top.Next(id, b, e);
      if (id != kMain)
        throw Refusal{rLocalText("Material reader: no 3D Studio file (first chunk %1)", Hex(id).c_str())};
      ChunkReader main(bytes, b, e);
      while (!main.AtEnd()) {
        main.Next(id, b, e);
        if (id == kEditor) ReadEditor(main, b, e, file, read, cache);
      }
    } catch (const Refusal& r) {
      if (error) *error = r.reason;
      return false;
    }
    for (auto& m : read) list.Add(m.release());
    return true;
  }
};

r3dsMaterialFormat& ThreeDsFormat() {
  static r3dsMaterialFormat format;
  return format;
}

bool IsFolder(const rUri& uri) {
  const rString local = uri.GetLocalPath();
  struct stat st;
  return !local.IsEmpty() && ::stat(local.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool Exists(const rUri& uri) {
  const rString local = uri.GetLocalPath();
  struct stat st;
  return local.IsEmpty() || ::stat(local.c_str(), &st) == 0;
}

}  // namespace

rMatReader::~rMatReader() = default;

int rMatReader::ReadMatToList(const rUri& uri, rTQTable<rMaterial*>& list, rString* error) {
  const rString address = uri.GetString();
  auto fail = [&](int result, const rString& reason) {
    if (error) *error = reason;
    return result;
  };
  std::string bytes;
  try {
    std::unique_ptr<rStream> s(uri.OpenNamed(rUri::Binary));
    if (!s || !s->Assert())
      return fail(CannotOpen, rLocalText("Material reader: cannot open %1: %2", address.c_str(),
                                         s ? s->GetErrorText().c_str() : ""));
    const std::int64_t limit = rArchiveModule::MaxEntrySize();
    std::vector<char> buffer(std::size_t(1) << 16);
    for (;;) {
      const std::size_t n = s->ReadBytes(buffer.data(), buffer.size());
      if (n == 0) break;
      if (std::int64_t(bytes.size() + n) > limit)
        return fail(CannotOpen, rLocalText("Material reader: %1 is larger than the limit of %2 bytes", address.c_str(),
                                           Decimal(limit).c_str()));
      bytes.append(buffer.data(), n);
    }
    if (s->GetError() != rStream::NoError && s->GetError() != rStream::EndOfStream)
      return fail(CannotOpen,
                  rLocalText("Material reader: cannot read %1: %2", address.c_str(), s->GetErrorText().c_str()));
  } catch (const std::exception& e) {
    return fail(CannotOpen, rLocalText("Material reader: cannot read %1: %2", address.c_str(), e.what()));
  }
  rString reason;
  if (!ThreeDsFormat().Decode(bytes, uri, list, &reason)) return fail(BadFile, reason + " (" + address + ")");
  return FileOk;
}

rMatReader* rMatReader::FindWriter(rMatReader* preferred, const char* name) {
  if (preferred) return preferred;
  if (name && rString(name) == ThreeDsFormat().GetName()) return &ThreeDsFormat();
  return nullptr;
}

int rMatReader::WriteMatFromList(const rUri& uri, const rTQTable<rMaterial*>& list, rMatReader* writer,
                                 rString* error) {
  const rString address = uri.GetString();
  auto fail = [&](int result, const rString& reason) {
    if (error) *error = reason;
    return result;
  };
  if (!writer) return fail(NoWriter, rLocalText("Material writer: no writer for %1", address.c_str()));
  const rString local = uri.GetLocalPath();
  struct stat st;
  if (!local.IsEmpty() && ::stat(local.c_str(), &st) == 0 && !S_ISREG(st.st_mode))
    return fail(CannotWrite, rLocalText("Material writer: \"%1\" is not a regular file", local.c_str()));
  std::string bytes;
  rString reason;
  if (!writer->Encode(list, uri, bytes, &reason)) return fail(CannotWrite, reason);
  std::unique_ptr<rStream> s(uri.Open(rUri::Binary | rUri::Write | rUri::Create | rUri::Truncate));
  if (!s || !s->Assert())
    return fail(CannotWrite,
                rLocalText("Material writer: cannot open %1: %2", address.c_str(), s ? s->GetErrorText().c_str() : ""));
  s->WriteBytes(bytes.data(), bytes.size());
  s->Flush();
  if (s->Assert()) s->Close();
  if (s->GetError() != rStream::NoError)
    return fail(CannotWrite,
                rLocalText("Material writer: cannot write %1: %2", address.c_str(), s->GetErrorText().c_str()));
  return FileOk;
}

// The manager's own entry of a library material (rmatreader.cpp).
void rMatEnterLibraryMaterial(rMaterial* material);

int rMatReader::InitLibrary(const char* system, const char* material, const char* legacy, bool clear, bool report) {
  if (clear) ClearLibrary();
  std::set<std::string> entered;
  int count = 0;
  // own: the user's location, where a material that a name read before
  // shadows is reported rather than dropped silently.
  auto readFile = [&](const rUri& uri, bool markSystem, bool own) {
    if (!Exists(uri)) return;
    rTQTable<rMaterial*> list;
    rString error;
    if (ReadMatToList(uri, list, &error) != FileOk) {
      if (report) rMessageContext::Get()->AddWarning(rLocalText("Material library: %1", error.c_str()));
      return;
    }
    for (int i = 0; i < list.Count(); ++i) {
      rMaterial* m = list[i];
      if (!entered.insert(m->GetName().Str()).second) {
        if (own && report)
          rMessageContext::Get()->AddWarning(
              rLocalText("Material library: %1 in %2 is not offered: a material of that name was read before",
                         m->GetName().c_str(), uri.GetString().c_str()));
        delete m;
        continue;
      }
      m->SetSystem(markSystem);
      rMatEnterLibraryMaterial(m);
      ++count;
    }
  };
  auto readLocation = [&](const char* location, bool markSystem, bool own) {
    if (!location || !*location) return;
    const rUri uri(location);
    if (!IsFolder(uri)) {
      readFile(uri, markSystem, own);
      return;
    }
    rDirectory folder(uri);
    if (!folder.IsOk()) {
      if (report) rMessageContext::Get()->AddWarning(rLocalText("Material library: %1", folder.Explain().c_str()));
      return;
    }
    for (int i = 0; i < folder.GetCount(); ++i) {
      const rFileSystem::Entry& e = folder.GetAt(i);
      if (e.type != rFileSystem::File || !e.name.Lower().EndsWith(".3ds")) continue;
      readFile(folder.GetUri(e.name.c_str()), markSystem, own);
    }
  };
  readLocation(system, true, false);
  readLocation(material, false, true);
  readLocation(legacy, false, false);
  return count;
}
