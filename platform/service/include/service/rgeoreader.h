#pragma once
// Geometry files: reading any format the import library knows (STL, OBJ,
// glTF/GLB, PLY, 3DS, DAE ...) into polygon meshes, and the writers of the
// formats the layout geometry export offers.
//
// Reading. A geometry file is outside input. Its bytes are read through the
// foundation (a regular file or an archive entry, no larger than
// rArchiveModule::MaxEntrySize()) and handed to the import helper
// "zsgeometry", found beside the running program: the import library can
// crash or loop for ever on a hostile file, so it runs there, with its
// address space and processor time bounded, and hands back the meshes and
// their placements (rgeowire.h). Files the format
// names beside it (an OBJ's material library, a glTF's buffers) are read the
// same way, relative to the file and only below its folder; one that is
// missing or refused is simply absent, which the formats that can do
// without (materials) do. Each placement of a mesh in the file's node tree
// becomes one rPolyMesh in the file's coordinates (the node transforms
// applied): points at equal places with equal texture coordinates are one
// point, corners repeated in a row are dropped, and faces of fewer than
// three points (points and lines) are left out. The file's materials and
// normals are not taken: the meshes take their component's material and
// compute their own normals, as meshes read from a component file do.
//
// Refused, with rMessage "File not recognized as a geometry" whose detail
// names the address and the reason: a file no format recognises, a file
// the foundation refuses (a folder, a device, too large), a coordinate or
// texture coordinate that is not finite, a corner index outside its mesh,
// more than MaxPoints points or MaxPolygons polygons in all, a file
// without any polygon, and a file whose import ended without an answer (the
// helper crashed, ran out of processor time or memory, or is missing).
//
// Memory. A read is an operation of the one memory budget
// (foundation/rbuildbudget.h), or part of the operation that reads it (a
// layout load, an import): the file's bytes as they are read, and the
// meshes as placed (every placement of a mesh counted as the mesh of its
// own it becomes, in every copy the read keeps: the cache's and the
// caller's) are counted against it before they are made, and what is
// really held is checked again as each is made. A file beyond it is refused
// like the others, with the reason "its meshes as placed need more than N
// MB of memory" or the budget's own.
//
// The cache keeps the meshes of files read before, by address, with the
// length and a digest of the bytes they came from: a file whose bytes
// changed is read anew. Files that named other files are not kept (those
// may change on their own). Kinetra::ClearWorld flushes it.
//
// Writing. One writer per export format; its filter entry ("STL
// (*.stl)|*.stl") is what the generic save dialog shows and hands back.
// Only formats the export library offers are listed. Everything here runs
// on the calling thread (a read waits for the helper, reporting the current
// operation's progress again every few hundredths of a second so that a
// window goes on answering), the cache locked.
#include <cstdint>
#include <string_view>

#include "foundation/rstring.h"

class rGeoContainer;
class rGeometry;
class rStream;
class rUri;

class rGeoReader {
public:
  // Bounds of one file, over all its meshes.
  static constexpr long long MaxPoints = 50000000;
  static constexpr long long MaxPolygons = 50000000;
  // Side files one read may open.
  static constexpr int MaxSideFiles = 64;
  // Reads the geometry file: appends its meshes (owned) to into. Throws
  // rMessage (see above); into is unchanged then.
  static void ReadFile(const rUri& uri, rGeoContainer& into);

  // Whether an OBJ material library may go to the import library: only
  // blank lines and comments before its first "newmtl", its lines split where
  // the import library splits them ("\r", "\n", form feed, NUL). A library
  // that fails is absent from the read.
  static bool MaterialLibraryOpensWithMaterial(std::string_view text);

  // The open dialog's entries for the files ReadFile takes, built from the
  // import library's readers: first "Geometry Files" with every extension,
  // then one entry per format ("STL (*.stl)|*.stl"), entries joined with "|".
  static rString GetAllFilters();

  // Forgets every cached geometry file (the next read reads the file again).
  static void FlushManager();
  // The number of cached geometry files.
  static int GetCacheCount();

  // --- writers ---
  virtual ~rGeoReader();
  rGeoReader(const rGeoReader&) = delete;
  rGeoReader& operator=(const rGeoReader&) = delete;

  // The export format's id ("stl", "objnomtl", "glb2" ...).
  const rString& GetName() const { return name_; }
  // "Description|*.ext": one entry of a dialog's filter text.
  const rString& GetFilter() const { return filter_; }
  // "stl", "obj" ...
  const rString& GetExtension() const { return extension_; }

  // Writes every polygon mesh of the geometry's container (as placed there;
  // other sets are left out) into the stream in this writer's format. An
  // empty geometry gives the format's empty file. False, with the stream
  // failed and the reason as its error text, when the format cannot take it.
  virtual bool Write(rStream* s, rGeometry* geometry);

  // Writes the geometry's polygon meshes as a 3D Studio file (".3ds", the
  // writer "3ds"), as Write does. False, with the stream failed and the
  // reason as its error text, when the export library offers no 3D Studio
  // writer or the format cannot take the geometry.
  static bool WriteGeo(rStream* s, rGeometry* geometry);

  // The filter entries of all writers joined with "|".
  static rString GetAllWriterFilters();
  // The writer whose filter entry is the text (the dialog hands back the
  // chosen entry), or whose description alone is; null for none.
  static rGeoReader* FindWriterForFilter(const char* filter);
  static int GetWriterCount();
  static rGeoReader* GetWriter(int i);

protected:
  rGeoReader(const char* name, const char* description, const char* extension);

private:
  rString name_;
  rString filter_;
  rString extension_;
};
