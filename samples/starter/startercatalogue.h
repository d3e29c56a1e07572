#pragma once
// The starter catalogue a fresh install ships: a six-axis robot with its
// controller and program, a gripper for its flange, a conveyor whose
// "ConveyorLength" drives its geometry and path, a feeder with its part, a sensor
// that mounts on a conveyor, a table and a sink, each saved as a component
// file with a painted icon; the catalogue map over them; and the system
// material library.
//
// Everything goes below one folder, laid out as the program's component
// folder is:
//   <out>/Moxel/Starter/<Name>.nwm        the components ("Local Components")
//   <out>/moxel.map                       their identifiers -> catalogue addresses
//   <out>/Materials/SystemMaterials.3ds   the system materials
#include <string>
#include <vector>

#include "foundation/rstring.h"
#include "foundation/ruri.h"

namespace starter {

struct ComponentEntry {
  const char* file;         // "<file>.nwm" under Moxel/Starter
  const char* nwid;         // its catalogue identifier
  const char* title;        // the catalogue entry's name
  const char* description;  // the entry's description
};

// The shipped components, in catalogue order.
const std::vector<ComponentEntry>& Components();

// Where the components lie below the output folder.
inline constexpr const char* kFolder = "Moxel/Starter";
inline constexpr const char* kMaterialFile = "Materials/SystemMaterials.3ds";
inline constexpr const char* kMapFile = "moxel.map";

// Builds every component, saves it, writes the map and the materials below
// out (a local folder, created when missing; its Moxel/Starter is made anew).
// Reports each failure on errors and answers whether everything was written.
bool Generate(const std::string& out, std::vector<std::string>& errors);

// The system material library alone.
bool WriteSystemMaterials(const rUri& file, rString* error);
int MaterialCount();

}  // namespace starter
