#pragma once
// Attributes of node classes: the built-in attribute that applies a material,
// the factory that makes attributes by type name and the loader of
// "SimAttribute" blocks.
//
// rSimAttributeFactory::NewInstance knows one built-in name,
// "rSimApplyMaterialAttribute"; any other name is taken as a plug-in library
// bound through its "_NWM" entry points, loaded only from the trusted
// plug-in folders.
#include <cstdint>

#include "foundation/rstring.h"
#include "rt/rtdllfactory.h"
#include "scene/rmaterial.h"
#include "service/rmatreader.h"
#include "simulation/resource/rsimattribute.h"

class rSimNode;
class rStream;

// Paints the geometry of the nodes of its class with one material. How far
// the material spreads below the node is the inheritance: 3 the node and
// every descendant with geometry, 5 the node's own geometry only, 7 the node
// and its descendants down to (not into) nodes on the node's own display
// level, such as a component nested in a component.
class rSimApplyMaterialAttribute : public rSimAttribute {
public:
  // Material null, inheritance 7.
  rSimApplyMaterialAttribute();
  rSimApplyMaterialAttribute(const rSimApplyMaterialAttribute& o);
  ~rSimApplyMaterialAttribute() override;

  void Apply(rSimNode* node) override;
  rSimAttribute* Clone() const override;
  // "Material" reads the material value; other keys go to the base.
  bool ReadToken(rStream* s, rString& key) override;
  // "Material <value>".
  bool WriteContent(rStream* s) override;

  // Sets the material from its name.
  void SetMaterialName(const char* name);
  // The material's name; the text lives in one buffer shared by all
  // attributes and stays valid until the next call.
  const char* GetMaterialName();
  void SetInheritance(rMaterial::Inheritance inheritance) { inheritance_ = std::uint8_t(inheritance); }
  rMaterial::Inheritance GetInheritance() const { return rMaterial::Inheritance(inheritance_); }
  rMaterial* GetMaterial() const;
  rMaterialVariable* GetMaterialVariable() { return &material_; }

  // Applies material to node's geometry and then to its children, leaving
  // alone any node (and its subtree) whose display level is stopLevel.
  void ApplyTree(rSimNode* node, rMaterial* material, int stopLevel);

private:
  rMaterialVariable material_;
  std::uint8_t inheritance_ = 7;
};

class rSimAttributeFactory {
public:
  rSimAttributeFactory() = default;
  rSimAttributeFactory(const rSimAttributeFactory&) = delete;
  rSimAttributeFactory& operator=(const rSimAttributeFactory&) = delete;

  // A new attribute, or null (the library status says why).
  rSimAttribute* NewInstance(const rString& type);
  const rTDllFactory<rSimAttribute>& GetDllFactory() const { return dll_; }

private:
  rTDllFactory<rSimAttribute> dll_{rPluginKind::Attribute};
};

class rSimAttributeLoader {
public:
  virtual ~rSimAttributeLoader();

  // Reads the quoted type name and the braced block after it. Null when the
  // type cannot be created or its block does not read; m_status says why
  // ("Ok" after a success).
  static rSimAttribute* Load(rStream* s);

  static rString m_status;
  static rSimAttributeFactory m_simattribute_factory;
};
