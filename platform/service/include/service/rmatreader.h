#pragma once
// Materials by name.
//
// rMatReader's manager holds every material the program knows by name, each
// with one reference. The names the libraries and the program use for their
// own purposes ("#DEFAULT", "#UNREACHABLE", "#WEXBASE", "#FOCUS",
// "AttachIndicatorMaterial", "red", ...) are made on first use; the GUI may
// give them other colours at start-up (SetDefault).
#include <string>
#include <vector>

#include "foundation/rstring.h"
#include "rt/rtqtable.h"
#include "rt/rtsmartrefptr.h"
#include "scene/rvariable.h"
#include "service/rgeoreader.h"  // the geometry reader lived here

class rBitmap;
class rMaterial;
class rStream;
class rUri;

// Material files. Each rMatReader reads and writes one file format; the
// program knows one, "r3dsmat": the material chunks of a 3D Studio file
// (an editor chunk holding one material entry per material). What such a
// file keeps of a material: its name, ambient, diffuse and specular colours
// (float and 24-bit), shininess, transparency (1 - opacity, for a material
// whose transparency mode is set; an opaque material reads back with
// opacity 1) and its first texture by file name, as a texture map, or as a
// reflection map when it is projected as an environment.
class rMatReader {
public:
  virtual ~rMatReader();
  virtual const char* GetName() const = 0;
  // The file's bytes for the materials of the list; false with a reason.
  // Texture names are written relative to file when the texture lies in
  // its folder.
  virtual bool Encode(const rTQTable<rMaterial*>& list, const rUri& file, std::string& bytes,
                      rString* error) const = 0;
  // Appends the materials of the bytes (new, owned by the caller) to list;
  // false with a reason and list unchanged when the bytes are no material
  // file. Texture names are resolved against file.
  virtual bool Decode(const std::string& bytes, const rUri& file, rTQTable<rMaterial*>& list,
                      rString* error) const = 0;

  // What the file operations answer.
  enum FileResult { FileOk = 0, CannotOpen = 1, BadFile = 2, NoWriter = 3, CannotWrite = 4 };
  // Reads the material file (a regular file within the entry limit) and
  // appends its materials, new and owned by the caller, to list. On failure
  // list is unchanged and the reason is in *error.
  static int ReadMatToList(const rUri& uri, rTQTable<rMaterial*>& list, rString* error = nullptr);
  // preferred when it is not null, else the writer of that name (null when
  // none has it).
  static rMatReader* FindWriter(rMatReader* preferred, const char* name);
  // Writes every material of list to the file with the writer (the file is
  // left as it was when the materials cannot be encoded; an existing target
  // that is not a regular file is refused).
  static int WriteMatFromList(const rUri& uri, const rTQTable<rMaterial*>& list, rMatReader* writer,
                              rString* error = nullptr);
  // Reads the application's library from the three locations in order: the
  // system file, the user's material folder (every ".3ds" file in it, by
  // name; a file address is read as one file) and the legacy file. A name
  // read from an earlier location wins over the same name later; library
  // materials replace the plain colours of their names. clear: the
  // materials an earlier read of the library entered are dropped first
  // (ClearLibrary), so that one deleted or renamed in its file is gone.
  // report: files that exist but cannot be read, and materials of the
  // user's folder that a name read before shadows, are reported as warnings
  // on the main message context (missing files are skipped quietly). The system
  // file's materials are marked system. Answers how many materials were
  // entered. Textures are shared through rBitmapReader::ReadTexture: a
  // texture file is kept once, as long as a material uses it.
  static int InitLibrary(const char* system, const char* material, const char* legacy, bool clear, bool report);
  // Drops the materials the library files entered (holders keep theirs); a
  // plain colour a file had replaced is entered plain again. The program's
  // own materials ("#" names, the colours it set at start) and those made
  // by name stay as they are.
  static void ClearLibrary();

  // One entry of the manager.
  struct Entry {
    rString name;
    rMaterial* material;
  };

  // Walks the manager's materials in name order:
  //   for (auto it = rMatReader::GetManager(); !it.AtEnd(); ++it) it->name ...
  class Iterator {
  public:
    bool AtEnd() const;
    Iterator& operator++();
    const Entry& operator*() const { return entry_; }
    const Entry* operator->() const { return &entry_; }
    int GetPos() const { return pos_; }

  private:
    friend class rMatReader;
    explicit Iterator(int pos);
    void Load();
    int pos_;
    Entry entry_{};
  };
  static Iterator GetManager();
  static int GetMaterialCount();

  // The material of that name. A missing name gives null, or with create a
  // new default material of that name (entered in the manager). The names of
  // the built-in materials are always made on demand.
  static rMaterial* FindMaterial(const char* name, bool create = false);
  // A new default material entered under name; an existing material of that
  // name is answered unchanged. Null for an empty name.
  static rMaterial* NewMaterial(const char* name);

  // While one lives, collects on its thread the names FindMaterial with
  // create was asked for (a material variable's value, a set's material)
  // that the library does not hold: made by name, such a material draws in
  // the default colour. The program's own names ("#" names, the plain
  // colours, the built-in ones) are never collected. Scopes nest; the
  // innermost collects. A component loader names what it collected.
  class MissingScope {
  public:
    MissingScope();
    ~MissingScope();
    MissingScope(const MissingScope&) = delete;
    MissingScope& operator=(const MissingScope&) = delete;
    // Each name once, in the order first asked for.
    const std::vector<rString>& Names() const { return names_; }

  private:
    friend class rMatReader;
    MissingScope* outer_;
    std::vector<rString> names_;
  };
  // Enters material under its own name, replacing a material of that name
  // (whose holders keep their reference).
  static void SetDefault(rMaterial* material);
  // Drops every material from the manager (holders keep theirs); the plain
  // colours, the system's own materials, are entered again.
  static void Clear();
};

// A variable whose value is a material (or none). Its value text is the
// quoted material name ("" for none); reading a name takes the material of
// that name from the manager, making it when it is missing.
class rMaterialVariable : public rVariable {
public:
  // flag 1: the editors offer only the system materials.
  explicit rMaterialVariable(const char* name = "", int flag = 0);
  rMaterialVariable(const rMaterialVariable& o);
  ~rMaterialVariable() override;

  rVariable* Clone() const override { return new rMaterialVariable(*this); }
  // The address of the rTSmartRefPtr<rMaterial> holding the value.
  void* GetPtr() override { return &value_; }
  bool ReadValue(rStream* s) override;
  bool WriteValue(rStream* s) override;
  const char* GetTypeName() const override { return "rMaterialVariable"; }

  rMaterial* GetValue() const { return value_.Get(); }
  // Stores the material (null for none) and notifies.
  void SetValue(rMaterial* material);
  // By name: "" sets none; another name sets the material of that name.
  void SSetValue(const char* name);
  // The material's name, or "" for none.
  rString SGetValue() const;
  bool GetShowSystemMaterialsOnly() const { return systemOnly_; }

  static rVariable* Create() { return new rMaterialVariable(); }

private:
  rTSmartRefPtr<rMaterial> value_;
  bool systemOnly_ = false;
};
