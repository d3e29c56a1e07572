#include "simulation/resource/rsimattributeloader.h"

#include <memory>

#include "foundation/rstream.h"
#include "foundation/rtokenizer.h"
#include "local/rxlt.h"
#include "scene/rbound.h"
#include "scene/rgeocontainer.h"
#include "scene/rmaterial.h"
#include "scene/rmessage.h"
#include "simulation/resource/rsimnode.h"
#include "simulation/resource/rsimplugintrust.h"
#include "simulation/resource/rsimtokens.h"
#include "simulation/kinetrainit.h"

namespace {

// The name GetMaterialName hands out, shared by all attributes.
rString materialNameBuffer;

rGeoContainer* GeometryOf(rSimNode* node) {
  rGeometry* g = node->GetGeometry();
  return g ? g->GetContainer() : nullptr;
}

// Reads one attribute block after its keyword. On null, m_status says why
// and, when failure is given, it receives the message to throw: the status
// with the reason a library did not load beneath it.
rSimAttribute* LoadBlock(rStream* s, rMessage* failure);

// A class reading its blocks fails with the message that says why.
rSimAttribute* LoadHook(rStream* s, rString& status) {
  rMessage failure;
  rSimAttribute* a = LoadBlock(s, &failure);
  if (a) return a;
  status = rSimAttributeLoader::m_status;
  throw failure;
}

}  // namespace

// Node classes hand their "SimAttribute" blocks to this loader (called by
// KinetraInit).
void rInstallAttributeLoader() { rSimTokens::SetAttributeLoader(&LoadHook); }

// --- the built-in attribute ---

rSimApplyMaterialAttribute::rSimApplyMaterialAttribute() : material_("Material", 1) {}

rSimApplyMaterialAttribute::rSimApplyMaterialAttribute(const rSimApplyMaterialAttribute& o)
    : rSimAttribute(o), material_("Material", 1), inheritance_(o.inheritance_) {
  material_.SetValue(o.material_.GetValue());
}

rSimApplyMaterialAttribute::~rSimApplyMaterialAttribute() = default;

rSimAttribute* rSimApplyMaterialAttribute::Clone() const { return new rSimApplyMaterialAttribute(*this); }

rMaterial* rSimApplyMaterialAttribute::GetMaterial() const { return material_.GetValue(); }

void rSimApplyMaterialAttribute::SetMaterialName(const char* name) { material_.SSetValue(name ? name : ""); }

const char* rSimApplyMaterialAttribute::GetMaterialName() {
  materialNameBuffer = material_.SGetValue();
  return materialNameBuffer.c_str();
}

void rSimApplyMaterialAttribute::Apply(rSimNode* node) {
  rMaterial* material = GetMaterial();
  if (!material || !node) return;
  if (inheritance_ == rMaterial::InheritTree) {
    for (rSimNode* c = node->GetFirstChild(); c; c = c->GetNextSibling()) ApplyTree(c, material, -1);
  } else if (inheritance_ == rMaterial::InheritToSameLevel) {
    int level = node->Visualization()->GetLevel();
    for (rSimNode* c = node->GetFirstChild(); c; c = c->GetNextSibling()) ApplyTree(c, material, level);
  }
  if (rGeoContainer* g = GeometryOf(node)) g->ApplyMaterial(material, inheritance_);
}

void rSimApplyMaterialAttribute::ApplyTree(rSimNode* node, rMaterial* material, int stopLevel) {
  if (node->Visualization()->GetLevel() == stopLevel) return;
  if (rGeoContainer* g = GeometryOf(node)) g->ApplyMaterial(material, inheritance_);
  for (rSimNode* c = node->GetFirstChild(); c; c = c->GetNextSibling()) ApplyTree(c, material, stopLevel);
}

bool rSimApplyMaterialAttribute::ReadToken(rStream* s, rString& key) {
  if (key == "Material") {
    material_.ReadValue(s);
    return s->GetError() == rStream::NoError;
  }
  return rSimAttribute::ReadToken(s, key);
}

bool rSimApplyMaterialAttribute::WriteContent(rStream* s) {
  rSimAttribute::WriteContent(s);
  *s << "Material ";
  material_.WriteValue(s);
  *s << "\n";
  return s->GetError() == rStream::NoError;
}

// --- factory and loader ---

rSimAttribute* rSimAttributeFactory::NewInstance(const rString& type) {
  if (type == "rSimApplyMaterialAttribute") return new rSimApplyMaterialAttribute;
  return dll_.NewInstance(type);
}

rString rSimAttributeLoader::m_status;
rSimAttributeFactory rSimAttributeLoader::m_simattribute_factory;

rSimAttributeLoader::~rSimAttributeLoader() = default;

rSimAttribute* rSimAttributeLoader::Load(rStream* s) { return LoadBlock(s, nullptr); }

namespace {

rSimAttribute* LoadBlock(rStream* s, rMessage* failure) {
  rString type;
  type.Read(*s);
  rSimAttributeLoader::m_status = rString(rxlt("Ok"));
  rSimAttributeFactory& factory = rSimAttributeLoader::m_simattribute_factory;
  std::unique_ptr<rSimAttribute> attribute(factory.NewInstance(type));
  if (attribute) {
    // The answer of Read is not looked at: a block without its opening brace
    // leaves the attribute with its default values, and a stream that failed
    // is reported by the class reader after the key.
    attribute->Read(s);
    return attribute.release();
  }
  // A library refused by the trust rule, missing, or making no attribute.
  rSimAttributeLoader::m_status = rString(rxlt("Failed to create or load attribute ")) + "'" + type + "'";
  if (failure) {
    const rTDllFactory<rSimAttribute>& dll = factory.GetDllFactory();
    *failure = rMessage(rSimAttributeLoader::m_status, rSimPlugins::FactoryFailure(dll.GetStatus(), dll.GetMessage()));
  }
  return nullptr;
}

}  // namespace
