#pragma once
// Materials by name.
//
// rMatReader's manager holds every material the program knows by name, each
// with one reference. The names the libraries and the program use for their
// own purposes ("#DEFAULT", "#UNREACHABLE", "#WEXBASE", "#FOCUS",
// "AttachIndicatorMaterial", "red", ...) are made on first use; the GUI may
// give them other colours at start-up (SetDefault).
#include "foundation/rstring.h"
#include "rt/rtsmartrefptr.h"
#include "scene/rvariable.h"
#include "service/rgeoreader.h"  // the geometry reader lived here

class rMaterial;

class rMatReader {
public:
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
