// rSimContext: the ambient light and the sun, their stored list under
// "Scene.Lights" and their reset.
#include "commands/rcommander.h"
#include "foundation/rdialog.h"
#include "foundation/renvironment.h"
#include "local/rxlt.h"
#include "service/rcommandmanager.h"
#include "simcontext/rsimcontext.h"
#include "simcontext/rsimcontextcommands.h"

// --- lights ---------------------------------------------------------------------------------------

namespace {

// The two words differ only in case from those that SetLightInformationFromEnvironment compares
// with after lowering the text, so the spelling has to be kept the same in both places.
const char* LightTypeText(unsigned char type) {
  return type == rDsgLight::Ambient ? "Ambient" : type == rDsgLight::Directional ? "Directional" : "";
}

// The child renamed as the field it stands for.
void AppendField(rXMLTree::Element* light, const char* name, rXMLTree::Element* value) {
  value->SetName(name);
  light->Append(value);
  // The line break after each field puts every field of the stored light on a line of its own.
  light->AppendText("\n");
}

}  // namespace

rSimContext::LightData::LightData(const rDsgLight& light)
    : Name(light.GetName()),
      Type(LightTypeText(light.GetType())),
      Intensity(light.GetIntensity()),
      Direction(light.GetDirection()) {}

// Fields are looked up by name, so their order does not matter, and a missing one leaves the
// member as default constructed. A missing element throws, before the lookup could dereference it.
rSimContext::LightData::LightData(const rXMLTree::Element* element) {
  if (!element) throw rStorableException("Missing Light element");
  // The storables read their value whatever the element's name.
  auto field = [element](const char* name) { return element->FirstSubElementWithName(name); };
  if (auto* e = field("Name")) Name = rStoreString(e);
  if (auto* e = field("Type")) Type = rStoreString(e);
  if (auto* e = field("Intensity")) Intensity = rStoreDouble(e);
  if (auto* e = field("Direction")) Direction = rStoreVector(e);
}

rSimContext::LightData::~LightData() = default;

// The element is created with new and returned raw, so the caller has to take charge of it. The
// field names must match those the reading constructor looks up.
rXMLTree::Element* rSimContext::LightData::Serialize() const {
  auto* light = new rXMLTree::Element(GetXMLName());
  AppendField(light, "Name", Name.Serialize());
  AppendField(light, "Type", Type.Serialize());
  AppendField(light, "Intensity", Intensity.Serialize());
  AppendField(light, "Direction", Direction.Serialize());
  return light;
}

// Stored values win over the current lights, and a light without an entry gets one from its
// current state. With a new, empty list both flags stay false and two entries are added.
void rSimContext::GetLightEnvironment() {
  rEnvironment* env = rEnvironment::GetGlobal();
  if (!env->IsSet("Scene.Lights")) rEnvironment::SetValue(env, "Scene.Lights", LightList(), rEnvironment::Persisted);
  rEnvironment::WithValue<LightList>(env, "Scene.Lights", [this](LightList& list) {
    bool ambient = false, sun = false;
    // The loop does not stop at a match, so of two entries with the same name the later one
    // decides. Entries with other names are left as they are.
    for (int i = 0; i < list.Count(); ++i) {
      const LightData& d = list[i];
      if (d.Name == "LIGHT_AMBIENT") {
        AmbientLight.SetIntensity(d.Intensity.value);
        ambient = true;
      } else if (d.Name == "LIGHT_SUNLIGHT") {
        SunLight.SetIntensity(d.Intensity.value);
        SunLight.SetDirection(d.Direction);
        sun = true;
      }
    }
    // The entry takes its name from the light itself, so the light must bear the name tested above
    // to be found again on the next call.
    if (!ambient) list.Add(LightData(AmbientLight));
    if (!sun) list.Add(LightData(SunLight));
  });
}

// The reverse of GetLightEnvironment. It only updates entries that exist and adds none, so that
// method has to have filled the list before.
void rSimContext::SetLightEnvironment() {
  rEnvironment::WithValue<LightList>(rEnvironment::GetGlobal(), "Scene.Lights", [this](LightList& list) {
    for (int i = 0; i < list.Count(); ++i) {
      LightData& d = list[i];
      if (d.Name == "LIGHT_AMBIENT") {
        d.Intensity = rStoreDouble(AmbientLight.GetIntensity());
      } else if (d.Name == "LIGHT_SUNLIGHT") {
        d.Intensity = rStoreDouble(SunLight.GetIntensity());
        d.Direction = rStoreVector(SunLight.GetDirection());
      }
    }
  });
}

void rSimContext::OnLightChanged(rCommand*) { SetLightEnvironment(); }

void rSimContext::ResetAmbientLight(bool render) {
  AmbientLight.SetIntensity(0.3);
  if (render) Render();
}

void rSimContext::ResetSunLight(bool render) {
  // The parts stand in the ratio 2 : -3 : 4, so the vector is far from unit length.
  SunLight.SetDirection(rVector(5000, -7500, 10000));
  SunLight.SetIntensity(0.8);
  if (render) Render();
}

void rSimContext::ResetLights() {
  // Neither call draws, which spares a frame with only one of the two lights reset.
  ResetAmbientLight(false);
  ResetSunLight(false);
  // The light command stores the lights when it ends. A run in progress
  // (the light panel's Reset) is ended by the manager, which stores the
  // reset lights, and started afresh.
  if (commandManager_) commandManager_->Execute(&cmd_->lightRotate, -1, nullptr);
}

void rSimContext::SetLightInformationFromEnvironment(rDsgLight* light, const rXMLTree::Element* element) {
  if (!light || !element) return;
  // Field by field: a field that cannot be read leaves what the ones before
  // it set.
  auto field = [element](const char* name) { return element->FirstSubElementWithName(name); };
  try {
    if (auto* e = field("Name")) light->SetName(rStoreString(e).c_str());
    if (auto* e = field("Intensity")) light->SetIntensity(rStoreDouble(e).value);
    // Lowering the text lets the stored "Ambient" match "ambient". A missing or unknown type
    // leaves the light's type and direction alone.
    const rString type = field("Type") ? rStoreString(field("Type")).Lower() : rString();
    if (type == "ambient") {
      light->SetType(rDsgLight::Ambient);
    } else if (type == "directional") {
      light->SetType(rDsgLight::Directional);
      if (auto* e = field("Direction")) light->SetDirection(rStoreVector(e));
    }
  } catch (const rStorableException&) {
    dIzuzDialog::GetGlobal()->Message(rxlt("Error reading Light Information"), rxlt("Warning"),
                                      dIzuzDialog::Warning, dIzuzDialog::ButtonsOK);
  }
}
