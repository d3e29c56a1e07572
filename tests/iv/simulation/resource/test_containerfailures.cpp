// A container that cannot be read says why: the loader's own texts stay on
// top ("Bad URI reference in index file", "Layout format not recognized or
// format not supported") and the archive's reason (libzip's text, or the
// entry size limit) is beneath them, naming the container and the entry.
#include <gtest/gtest.h>

#include <string>

#include "foundation/renvironment.h"
#include "foundation/ruri.h"
#include "../layoutfixture.h"
#include "scene/rmessage.h"
#include "simulation/kinetra.h"
#include "simulation/resource/rlayoutreader.h"
#include "simulation/resource/rsimnode.h"
#include "simulation/resource/rsimworld.h"
#include "testsupport.h"
#include "zipfixture.h"

namespace {

// No component id: no master record or shared class outlives the case.
const char* const kRecord =
    "<COMPONENT_DATA NWID=\"\" REVISION=\"1\">\n"
    "<ITEM NAME=\"Gripper\" DESCRIPTION=\"\" ICON=\"\" RESOURCE=\"gripper.rsc\"/>\n"
    "</COMPONENT_DATA>\n";

struct ContainerFailureCase {
  const char* name;
  // An entry that is not stored is compressed. The rows that damage an entry's bytes store it,
  // because a changed byte in compressed data could fail while inflating, before the checksum is
  // compared.
  bool storeRecord, storeLayout, encryptLayout;
  int limit;  // "Moxel.MaxEntrySize" for the case, 0 for none
  // Gets the path of the finished archive and changes it in place, or is null when the archive
  // stays as written. The lambdas in the table capture nothing, so they convert to this plain
  // pointer.
  void (*damage)(const std::string& zip);
  // Null marks a case that must load, and reason is then not read.
  const char* outer;   // the loader's text
  const char* reason;  // beneath it
};

class ContainerFailure : public ::testing::TestWithParam<ContainerFailureCase> {};

// GoogleTest finds this by argument type and prints the case's name. Without it a failure would
// show the raw bytes of the struct.
void PrintTo(const ContainerFailureCase& c, std::ostream* os) { *os << c.name; }

// The outer text depends on how far the loader gets. A fault in gripper.rsc shows up after the
// record was read and gives the "Bad URI" text, while a fault that stops the record from being
// read gives "Layout format not recognized".
const ContainerFailureCase kCases[] = {
    {"intact", false, false, false, 0, nullptr, nullptr, nullptr},
    {"layout checksum", false, true, false, 0, [](const std::string& z) { zstest::CorruptZipEntry(z, "gripper.rsc"); },
     "Bad URI reference in index file", "CRC error"},
    {"layout encrypted", false, false, true, 0, nullptr, "Bad URI reference in index file", "No password provided"},
    {"layout method", false, true, false, 0,
     [](const std::string& z) { zstest::PatchZipEntry(z, "gripper.rsc", zstest::ZipField::Method, 97); },
     "Bad URI reference in index file", "Compression method not supported"},
    {"layout larger than its header says", false, false, false, 0,
     [](const std::string& z) { zstest::PatchZipEntry(z, "gripper.rsc", zstest::ZipField::UncompressedSize, 8); },
     "Bad URI reference in index file", "inflates to more than the 8 bytes its header gives"},
    {"record checksum", true, false, false, 0, [](const std::string& z) { zstest::CorruptZipEntry(z, "component.dat"); },
     "Layout format not recognized or format not supported", "CRC error"},
    {"archive cut in half", false, false, false, 0,
     [](const std::string& z) {
       // A zip archive keeps its directory at the end, so the first half has none and no longer
       // counts as an archive.
       std::string bytes = zstest::ReadFile(z);
       zstest::WriteFile(z, bytes.substr(0, bytes.size() / 2));
     },
     "Layout format not recognized or format not supported", "Not a zip archive"},
};

TEST_P(ContainerFailure, TellsTheReasonBeneathTheLoadersText) {
  const ContainerFailureCase& c = GetParam();
  zstest::TempDir dir;
  std::string zip = dir / "gripper.zip";
  std::string layout = zstest::ReadFile(zstest::SamplePath("container/gripper.rsc"));
  zstest::WriteZip(zip, {{"component.dat", kRecord, c.storeRecord}, {"gripper.rsc", layout, c.storeLayout,
                                                                     c.encryptLayout}});
  if (c.damage) c.damage(zip);

  if (c.limit) rEnvironment::SetValue(rEnvironment::GetGlobal(), "Moxel.MaxEntrySize", rStoreInt(c.limit), 0);
  Kinetra sim;
  std::string error;
  rSimNode* node = nullptr;
  // A throw leaves node null and puts the whole error text into error, so the checks after the
  // block can tell the two outcomes apart.
  try {
    node = rLayoutReader::Read(rUri(("file://" + zip).c_str()), sim.GetWorld(), nullptr,
                               rLayoutReader::ShareClasses, nullptr, nullptr);
  } catch (const rMessage& m) {
    error = m.GetError().Str();
  }
  // The environment is global, so the limit is removed before any check can end the test and carry
  // it into later cases.
  rEnvironment::GetGlobal()->SetEntry("Moxel.MaxEntrySize", nullptr, 0);

  // The undamaged container shows that the record and layout written above do load, so the other
  // cases fail because of what was done to them.
  if (!c.outer) {
    ASSERT_NE(node, nullptr) << error;
    EXPECT_STREQ(node->GetName(nullptr), "Gripper");
    return;
  }
  EXPECT_EQ(node, nullptr);
  EXPECT_NE(error.find("Reading layout from file"), std::string::npos) << error;
  // Both texts are found by their position in the one error string. The outer text must come at
  // the smaller position, because the error lists the cause after the failure it led to.
  std::size_t outer = error.find(c.outer), reason = error.find(c.reason);
  ASSERT_NE(outer, std::string::npos) << error;
  ASSERT_NE(reason, std::string::npos) << error;
  EXPECT_LT(outer, reason) << "the reason stands beneath the loader's text: " << error;
  EXPECT_NE(error.find("gripper.zip"), std::string::npos) << error;
  // The entry that must be named follows from the outer text: one that starts with "Bad URI" is
  // about the layout, the other about the record. The archive cut in half therefore has to name
  // component.dat.
  const char* entry = std::string(c.outer).find("Bad URI") == 0 ? "gripper.rsc" : "component.dat";
  EXPECT_NE(error.find(entry), std::string::npos) << error;
  // A failed read must not leave part of a component in the world.
  EXPECT_EQ(sim.GetWorld()->GetFirstChild(), nullptr);
}

// No name generator is given, so the cases are numbered. Their names contain spaces, which
// GoogleTest does not allow in test names, and appear through PrintTo instead.
INSTANTIATE_TEST_SUITE_P(Cases, ContainerFailure, ::testing::ValuesIn(kCases));

}  // namespace
