/*
 * Turns a fixed palette of named colours into material objects and writes them out as one material
 * library. WriteSystemMaterials fills a temporary list from the palette, looks up a writer by its
 * identifier, hands both to the library call and then frees the list whatever the outcome.
 * MaterialCount measures the same palette, so the count and the written list come from one table.
 */
#include "startercatalogue.h"

#include "rt/rtqtable.h"
#include "scene/rmaterial.h"
#include "service/rmatreader.h"

namespace starter {

namespace {

struct Swatch {
  const char* name;
  float r, g, b;
  float shininess;   // 0..1
  float specular;    // grey level of the highlight
  // Rows that leave this out are opaque. Just Glass, Smoked Glass and Polycarbonate set a lower
  // value and so reach the transparency branch when the materials are built.
  float opacity = 1.0f;
};

// Metals shine with a light highlight, plastics with a softer one; rubber,
// wood and concrete hardly at all.
const Swatch kPalette[] = {
    {"Steel", 0.62f, 0.64f, 0.66f, 0.55f, 0.8f},
    {"Stainless Steel", 0.75f, 0.76f, 0.78f, 0.7f, 0.9f},
    {"Dark Steel", 0.30f, 0.31f, 0.33f, 0.5f, 0.6f},
    {"Galvanised Steel", 0.68f, 0.70f, 0.70f, 0.35f, 0.6f},
    {"Cast Iron", 0.22f, 0.22f, 0.23f, 0.15f, 0.3f},
    {"Aluminium", 0.80f, 0.81f, 0.83f, 0.6f, 0.9f},
    {"Brushed Aluminium", 0.72f, 0.73f, 0.75f, 0.3f, 0.6f},
    {"Anodised Aluminium Blue", 0.25f, 0.40f, 0.70f, 0.5f, 0.7f},
    {"Copper", 0.72f, 0.45f, 0.20f, 0.6f, 0.8f},
    {"Brass", 0.78f, 0.66f, 0.30f, 0.6f, 0.8f},
    {"Chrome", 0.85f, 0.86f, 0.88f, 0.9f, 1.0f},
    {"Plastic Red", 0.80f, 0.10f, 0.10f, 0.35f, 0.4f},
    {"Plastic Green", 0.15f, 0.60f, 0.20f, 0.35f, 0.4f},
    {"Plastic Blue", 0.12f, 0.30f, 0.75f, 0.35f, 0.4f},
    {"Plastic Yellow", 0.95f, 0.80f, 0.10f, 0.35f, 0.4f},
    {"Plastic Orange", 0.95f, 0.45f, 0.05f, 0.35f, 0.4f},
    {"Plastic White", 0.92f, 0.92f, 0.90f, 0.35f, 0.4f},
    {"Plastic Black", 0.08f, 0.08f, 0.09f, 0.35f, 0.4f},
    {"Plastic Grey", 0.50f, 0.50f, 0.52f, 0.35f, 0.4f},
    {"Rubber", 0.10f, 0.10f, 0.10f, 0.05f, 0.1f},
    {"Belt Rubber", 0.18f, 0.18f, 0.19f, 0.05f, 0.1f},
    {"Glass", 0.70f, 0.85f, 0.90f, 0.9f, 1.0f, 0.3f},
    {"Smoked Glass", 0.30f, 0.32f, 0.34f, 0.9f, 1.0f, 0.45f},
    {"Polycarbonate", 0.85f, 0.90f, 0.95f, 0.7f, 0.8f, 0.4f},
    {"Wood", 0.60f, 0.42f, 0.24f, 0.1f, 0.2f},
    {"Oak", 0.68f, 0.52f, 0.32f, 0.12f, 0.2f},
    {"Plywood", 0.80f, 0.68f, 0.48f, 0.08f, 0.15f},
    {"Cardboard", 0.70f, 0.55f, 0.35f, 0.02f, 0.05f},
    {"Concrete", 0.62f, 0.61f, 0.58f, 0.02f, 0.05f},
    {"Safety Yellow", 0.98f, 0.82f, 0.00f, 0.3f, 0.4f},
    {"Safety Orange", 1.00f, 0.40f, 0.00f, 0.3f, 0.4f},
    {"Machine Grey", 0.58f, 0.60f, 0.60f, 0.3f, 0.4f},
    {"Robot Orange", 0.98f, 0.50f, 0.05f, 0.45f, 0.5f},
    {"Signal Green", 0.10f, 0.75f, 0.25f, 0.4f, 0.5f},
    {"Signal Red", 0.90f, 0.05f, 0.05f, 0.4f, 0.5f},
};

}  // namespace

// Derived from the array itself, so a row added to the palette is counted without a second edit.
int MaterialCount() { return int(sizeof(kPalette) / sizeof(kPalette[0])); }

bool WriteSystemMaterials(const rUri& file, rString* error) {
  rTQTable<rMaterial*> list;
  for (const Swatch& s : kPalette) {
    auto* m = new rMaterial(s.name);
    // Ambient is the diffuse colour at 40 percent: Steel's red of 0.62 gives 0.248.
    m->SetAmbient(s.r * 0.4f, s.g * 0.4f, s.b * 0.4f);
    m->SetDiffuse(s.r, s.g, s.b, s.opacity);
    m->SetSpecular(s.specular, s.specular, s.specular);
    m->SetShininess(s.shininess);
    if (s.opacity < 1.0f) {
      m->SetOpacity(s.opacity);
      m->SetTransparencyMode(1);
    }
    list.Add(m);
  }
  rMatReader* writer = rMatReader::FindWriter(nullptr, "r3dsmat");
  // Without a writer nothing is written, and NoWriter stands in as the result so that the FileOk
  // test at the end fails.
  const int result = writer ? rMatReader::WriteMatFromList(file, list, writer, error) : int(rMatReader::NoWriter);
  // The list holds plain pointers from the loop above. They must outlive the write, and they are
  // deleted before the single return, so a failed write frees them too.
  for (int i = 0; i < list.Count(); ++i) delete list[i];
  if (!writer && error) *error = "no material writer r3dsmat";
  return result == rMatReader::FileOk;
}

}  // namespace starter
