#pragma once
// The commands that make component packages (see rpackagereader.h for the
// file):
//
//   "pkgEnumMoxelComponents" (map&)        adds the catalogue files of the
//       components the layout uses (and of the templates their creators and
//       container fillers make parts from) to map: file name -> "moxel:" URI.
//   "pkgCreateComponentPackage" (P, map)  writes the package P of the map's
//       component files, in map order, numbered Component_1, 2, ...
//   "pkgExportComponentPackage"           asks for a file and writes the
//       package of the layout's components.
//
// The map is keyed by file name, so of two component files with one name
// the one set last is kept.
//
// A component names its materials by name only: a package carries no
// material. The package command names each material a component of the
// package uses that another installation may not have (neither a system
// material nor one of the program's own), with its component, on the
// message panel when it writes the package, and says where it wrote it.
//
// A package is written whole or not at all: it is built beside P under a
// temporary name, every stream checked, and renamed over P at the end. A
// failure is reported (naming the package and the reason), the temporary
// file removed and a file at P left as it was.
#include <string>
#include <vector>

#include "foundation/rstring.h"
#include "foundation/ruri.h"
#include "rt/rtcommand.h"
#include "rt/rtsorted.h"
#include "service/rcommand.h"

using rComponentFileMap = rTMap<rUri, rString>;

class rEnumMoxelComponentsCommand : public rTCommand1<rComponentFileMap&> {
public:
  rEnumMoxelComponentsCommand();
  void StartState();
};

// A material a component of a package uses that the package leaves behind.
struct rPackageLeftMaterial {
  rString component;  // the component's name (its record's), else its file name
  rString material;
};

class rCreateComponentPackageCommand : public rTCommand2<const rUri&, const rComponentFileMap&> {
public:
  rCreateComponentPackageCommand();
  void StartState();

  // Writes the package; false with the reason in failure. Components whose
  // file is not in the catalogue or cannot be opened as an archive are
  // left out. left, when given, receives the materials the package's
  // components use that another installation may lack; packed, the number
  // of components written.
  static bool CreatePackage(const rUri& package, const rComponentFileMap& components, rString* failure,
                            std::vector<rPackageLeftMaterial>* left = nullptr, int* packed = nullptr);
  // The material names the component text names ("Material" followed by a
  // quoted name), each once, in the order met; quoted texts and comments
  // are skipped.
  static std::vector<rString> MaterialNames(const std::string& text);
};

class rExportComponentPackageCommand : public rCommand {
public:
  rExportComponentPackageCommand();
  void StartState();
};
