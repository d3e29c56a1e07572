#include "service/rmatreader.h"

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "foundation/rstream.h"
#include "rt/rtsorted.h"
#include "scene/rmaterial.h"

namespace {

// name -> material, one reference each.
struct MaterialManager {
  rTMap<rMaterial*, rString> materials;
  // The names the library files entered (InitLibrary).
  std::set<std::string> fromLibrary;
  // The names made on demand that no library file or program entered.
  std::set<std::string> madeByName;
  ~MaterialManager() {
    for (int i = 0; i < materials.Count(); ++i) materials.At(i).value->Release();
  }
};

void EnterPlainColours(MaterialManager& mm);

MaterialManager& Manager() {
  // The plain colours are the program's own library: listed from the start
  // (a material picker offers them before any component used one).
  static MaterialManager& manager = [] () -> MaterialManager& {
    static MaterialManager mm;
    EnterPlainColours(mm);
    return mm;
  }();
  return manager;
}

// The plain colour names a component file may give its geometry, with
// their diffuse colour; the ambient colour is a fifth of it.
struct PlainColour {
  const char* name;
  float r, g, b;
};
constexpr PlainColour kPlainColours[] = {
    {"red", 1.0f, 0.0f, 0.0f},    {"orange", 1.0f, 0.45f, 0.0f},  {"yellow", 1.0f, 0.8f, 0.0f},
    {"green", 0.1f, 0.6f, 0.1f},  {"blue", 0.1f, 0.3f, 0.9f},     {"grey", 0.55f, 0.55f, 0.58f},
    {"dark grey", 0.2f, 0.2f, 0.22f}, {"black", 0.04f, 0.04f, 0.04f}, {"white", 1.0f, 1.0f, 1.0f},
};

const PlainColour* FindPlainColour(const rString& name) {
  for (const PlainColour& c : kPlainColours)
    if (name == c.name) return &c;
  return nullptr;
}

// The materials the libraries and the program ask for by name, and the
// plain colours. They are made when first asked for; the GUI may replace
// them with its own colours.
bool IsBuiltIn(const rString& name) {
  static const char* const names[] = {"#DEFAULT", "#UNREACHABLE", "#WEXBASE", "#FOCUS", "AttachIndicatorMaterial"};
  for (const char* n : names)
    if (name == n) return true;
  return FindPlainColour(name) || name.StartsWith("#NEX");
}

void SetUp(rMaterial* m, const rString& name) {
  // The plain colour names are what they say, and the system's own
  // materials; the others start as the default material.
  if (const PlainColour* c = FindPlainColour(name)) {
    m->SetAmbient(0.2f * c->r, 0.2f * c->g, 0.2f * c->b);
    m->SetDiffuse(c->r, c->g, c->b);
    m->SetSystem(true);
  }
}

void EnterPlainColours(MaterialManager& mm) {
  for (const PlainColour& c : kPlainColours) {
    auto* m = new rMaterial(c.name);
    SetUp(m, rString(c.name));
    m->AddRef();
    mm.materials.Insert(rString(c.name), m);
  }
}

rMaterial* Enter(const rString& name, rMaterial* m) {
  MaterialManager& mm = Manager();
  m->AddRef();
  if (rMaterial** old = mm.materials.Lookup(name)) {
    rMaterial* o = *old;
    *old = m;
    o->Release();
  } else {
    mm.materials.Insert(name, m);
  }
  return m;
}

}  // namespace

// The innermost collecting scope of this thread.
static thread_local rMatReader::MissingScope* missingScope = nullptr;

// ----------------------------------------------------------------- rMatReader

rMatReader::MissingScope::MissingScope() : outer_(missingScope) { missingScope = this; }
rMatReader::MissingScope::~MissingScope() { missingScope = outer_; }

rMatReader::Iterator::Iterator(int pos) : pos_(pos) { Load(); }

bool rMatReader::Iterator::AtEnd() const { return pos_ >= Manager().materials.Count(); }

rMatReader::Iterator& rMatReader::Iterator::operator++() {
  if (!AtEnd()) ++pos_;
  Load();
  return *this;
}

void rMatReader::Iterator::Load() {
  if (AtEnd()) {
    entry_ = Entry{rString(), nullptr};
    return;
  }
  const auto& pair = Manager().materials.At(pos_);
  entry_ = Entry{pair.key, pair.value};
}

rMatReader::Iterator rMatReader::GetManager() { return Iterator(0); }

int rMatReader::GetMaterialCount() { return Manager().materials.Count(); }

rMaterial* rMatReader::FindMaterial(const char* name, bool create) {
  rString n(name);
  if (n.IsEmpty()) return nullptr;
  MaterialManager& mm = Manager();
  rMaterial* found = nullptr;
  if (rMaterial** m = mm.materials.Lookup(n)) {
    found = *m;
  } else {
    if (!create && !IsBuiltIn(n)) return nullptr;
    found = NewMaterial(name);
    if (!IsBuiltIn(n) && !n.StartsWith("#")) mm.madeByName.insert(n.Str());
  }
  // A name the library does not hold, asked for by name: the asker's
  // collector hears of it each time.
  if (create && missingScope && mm.madeByName.count(n.Str())) {
    std::vector<rString>& names = missingScope->names_;
    if (std::find(names.begin(), names.end(), n) == names.end()) names.push_back(n);
  }
  return found;
}

rMaterial* rMatReader::NewMaterial(const char* name) {
  rString n(name);
  if (n.IsEmpty()) return nullptr;
  if (rMaterial** m = Manager().materials.Lookup(n)) return *m;
  auto* m = new rMaterial(name);
  SetUp(m, n);
  return Enter(n, m);
}

void rMatReader::SetDefault(rMaterial* material) {
  if (!material || material->GetName().IsEmpty()) return;
  Manager().madeByName.erase(material->GetName().Str());
  Enter(material->GetName(), material);
}

void rMatEnterLibraryMaterial(rMaterial* material) {
  if (!material || material->GetName().IsEmpty()) return;
  Manager().fromLibrary.insert(material->GetName().Str());
  rMatReader::SetDefault(material);
}

void rMatReader::ClearLibrary() {
  MaterialManager& mm = Manager();
  std::set<std::string> names;
  names.swap(mm.fromLibrary);
  for (const std::string& n : names) {
    const rString name(n.c_str());
    rMaterial** entered = mm.materials.Lookup(name);
    if (!entered) continue;
    rMaterial* m = *entered;
    if (FindPlainColour(name)) {
      auto* plain = new rMaterial(n.c_str());
      SetUp(plain, name);
      plain->AddRef();
      *entered = plain;
    } else {
      mm.materials.Remove(name);
    }
    m->Release();
  }
}

void rMatReader::Clear() {
  MaterialManager& mm = Manager();
  mm.fromLibrary.clear();
  mm.madeByName.clear();
  while (mm.materials.Count() > 0) {
    rMaterial* m = mm.materials.At(0).value;
    mm.materials.Remove(mm.materials.At(0).key);
    m->Release();
  }
  EnterPlainColours(mm);
}

// ---------------------------------------------------------- rMaterialVariable

rMaterialVariable::rMaterialVariable(const char* name, int flag) : rVariable(name), systemOnly_(flag == 1) {
  SetFlags(DefaultFlags);
}

rMaterialVariable::rMaterialVariable(const rMaterialVariable& o)
    : rVariable(o), value_(o.value_), systemOnly_(o.systemOnly_) {}

rMaterialVariable::~rMaterialVariable() = default;

bool rMaterialVariable::ReadValue(rStream* s) {
  if (!s) return false;
  rString name;
  if (!name.Read(*s)) return false;
  value_ = name.IsEmpty() ? nullptr : rMatReader::FindMaterial(name.c_str(), true);
  NotifyChange();
  return s->GetError() == rStream::NoError;
}

bool rMaterialVariable::WriteValue(rStream* s) {
  if (!s) return false;
  SGetValue().Write(*s);
  return s->GetError() == rStream::NoError;
}

void rMaterialVariable::SetValue(rMaterial* material) {
  value_ = material;
  NotifyChange();
}

void rMaterialVariable::SSetValue(const char* name) {
  rString n(name);
  SetValue(n.IsEmpty() ? nullptr : rMatReader::FindMaterial(name, true));
}

rString rMaterialVariable::SGetValue() const { return value_ ? value_->GetName() : rString(); }
