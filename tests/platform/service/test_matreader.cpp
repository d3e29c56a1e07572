#include <gtest/gtest.h>

#include <set>
#include <string>

#include "foundation/rstream.h"
#include "rt/rtsmartrefptr.h"
#include <memory>

#include "scene/rcmdevent.h"
#include "scene/rmaterial.h"
#include "service/rmatreader.h"

namespace {

std::set<std::string> ManagerNames() {
  std::set<std::string> names;
  for (auto it = rMatReader::GetManager(); !it.AtEnd(); ++it) {
    EXPECT_NE(it->material, nullptr);
    EXPECT_EQ(it->material->GetName(), it->name);
    names.insert(it->name.c_str());
  }
  return names;
}

}  // namespace

TEST(MatReader, FindMaterialCreatesOnlyWhenAsked) {
  EXPECT_EQ(rMatReader::FindMaterial("Brushed steel"), nullptr);
  EXPECT_EQ(ManagerNames().count("Brushed steel"), 0u);
  EXPECT_EQ(rMatReader::FindMaterial(""), nullptr);
  EXPECT_EQ(rMatReader::FindMaterial("", true), nullptr);

  rMaterial* steel = rMatReader::FindMaterial("Brushed steel", true);
  ASSERT_NE(steel, nullptr);
  EXPECT_EQ(steel->GetName(), "Brushed steel");
  EXPECT_FLOAT_EQ(steel->GetDiffuse()[0], 0.8f);  // a default material
  EXPECT_EQ(rMatReader::FindMaterial("Brushed steel"), steel);
  EXPECT_EQ(rMatReader::NewMaterial("Brushed steel"), steel);
  EXPECT_EQ(ManagerNames().count("Brushed steel"), 1u);
}

TEST(MatReader, BuiltInNamesAreMadeOnDemand) {
  for (const char* name : {"#DEFAULT", "#UNREACHABLE", "#WEXBASE", "#FOCUS", "AttachIndicatorMaterial", "red"}) {
    SCOPED_TRACE(name);
    rMaterial* m = rMatReader::FindMaterial(name);
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->GetName(), name);
    EXPECT_EQ(rMatReader::FindMaterial(name), m);
  }
  EXPECT_FLOAT_EQ(rMatReader::FindMaterial("red")->GetDiffuse()[0], 1.0f);
  EXPECT_FLOAT_EQ(rMatReader::FindMaterial("red")->GetDiffuse()[1], 0.0f);
}

// Component files colour their geometry by the plain colour names; each is
// its own colour, lit a fifth of it in the ambient light. A name that only
// starts like one is a default material.
TEST(MatReader, PlainColourNamesAreWhatTheySay) {
  struct Case {
    const char* name;
    float r, g, b;
  };
  const Case cases[] = {{"orange", 1.0f, 0.45f, 0.0f}, {"green", 0.1f, 0.6f, 0.1f}, {"dark grey", 0.2f, 0.2f, 0.22f},
                        {"greyish", 0.8f, 0.8f, 0.8f}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    rMaterial* m = rMatReader::FindMaterial(c.name, true);
    ASSERT_NE(m, nullptr);
    EXPECT_FLOAT_EQ(m->GetDiffuse()[0], c.r);
    EXPECT_FLOAT_EQ(m->GetDiffuse()[1], c.g);
    EXPECT_FLOAT_EQ(m->GetDiffuse()[2], c.b);
  }
  EXPECT_NE(rMatReader::FindMaterial("yellow"), nullptr);  // built in: made without being asked to create
  EXPECT_FLOAT_EQ(rMatReader::FindMaterial("blue")->GetAmbient()[2], 0.2f * 0.9f);
}

// The GUI installs its own colours for a name; those who hold the old
// material keep it alive.
TEST(MatReader, SetDefaultReplacesByName) {
  rTSmartRefPtr<rMaterial> old = rMatReader::FindMaterial("#FOCUS");
  auto* mine = new rMaterial("#FOCUS");
  mine->SetDiffuse(1.0f, 1.0f, 0.0f);
  rMatReader::SetDefault(mine);
  EXPECT_EQ(rMatReader::FindMaterial("#FOCUS"), mine);
  EXPECT_EQ(old->GetName(), "#FOCUS");
  EXPECT_EQ(old->GetRefCount(), 1);
}

TEST(MaterialVariable, ValueByNameAndText) {
  rMaterialVariable v("Material", 1);
  EXPECT_TRUE(v.GetShowSystemMaterialsOnly());
  EXPECT_EQ(v.GetValue(), nullptr);
  EXPECT_EQ(v.SGetValue(), "");

  int changes = 0;
  struct Counter {
    int* n;
    void On(rVariable*) { ++*n; }
  } counter{&changes};
  rEventClient client;
  Connect(v.changeEvent, &counter, &Counter::On, &client);

  v.SSetValue("Paint \"RAL 5015\"");
  ASSERT_NE(v.GetValue(), nullptr);
  EXPECT_EQ(v.GetValue(), rMatReader::FindMaterial("Paint \"RAL 5015\""));
  EXPECT_EQ(changes, 1);

  rMemoryStream out;
  ASSERT_TRUE(v.WriteValue(&out));
  EXPECT_EQ(out.GetText(), "\"Paint \\\"RAL 5015\\\"\"");

  rMaterialVariable back;
  rMemoryStream in(out.GetText());
  ASSERT_TRUE(back.ReadValue(&in));
  EXPECT_EQ(back.GetValue(), v.GetValue());

  std::unique_ptr<rVariable> copy(v.Clone());
  EXPECT_EQ(static_cast<rMaterialVariable*>(copy.get())->GetValue(), v.GetValue());

  rMemoryStream none("\"\"");
  ASSERT_TRUE(back.ReadValue(&none));
  EXPECT_EQ(back.GetValue(), nullptr);
  v.SSetValue("");
  EXPECT_EQ(v.GetValue(), nullptr);
  EXPECT_EQ(changes, 2);
}

TEST(MaterialVariable, TruncatedValueFailsTheStream) {
  rMaterialVariable v;
  v.SSetValue("red");
  rMemoryStream in("\"unterminated");
  EXPECT_FALSE(v.ReadValue(&in));
  EXPECT_EQ(v.SGetValue(), "red");
}

// The plain colours are the system's own materials: listed before anyone
// asked for them (a picker offers them), and marked as system materials;
// a material made by name is not.
TEST(MatReader, PlainColoursAreListedSystemMaterials) {
  const std::set<std::string> names = ManagerNames();
  for (const char* name : {"red", "orange", "yellow", "green", "blue", "grey", "dark grey", "black", "white"}) {
    SCOPED_TRACE(name);
    EXPECT_EQ(names.count(name), 1u);
    ASSERT_NE(rMatReader::FindMaterial(name), nullptr);
    EXPECT_TRUE(rMatReader::FindMaterial(name)->IsSystem());
  }
  rMaterial* made = rMatReader::FindMaterial("Painted oak", true);
  ASSERT_NE(made, nullptr);
  EXPECT_FALSE(made->IsSystem());
}
