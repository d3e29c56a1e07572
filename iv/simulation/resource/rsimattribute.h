#pragma once
// rSimAttribute: the base of the small objects a node class keeps to change
// its nodes after they are built (each evaluation of a node tree applies the
// attributes of a node's class to the node). A class owns its attributes in
// reading order, copies them with Clone and writes each as its own block:
//
//   SimAttribute "<type name>"
//   {
//   ...content...
//   }
//
// The concrete attributes and their loader build on this base.
#include "rt/rtdlinklist.h"
#include "scene/rdllobject.h"

class rSimNode;
class rStream;
class rString;

class rSimAttribute : public rDLinkNode, public rDllObject {
public:
  rSimAttribute() = default;
  // A copy belongs to no list.
  rSimAttribute(const rSimAttribute& o) : rDLinkNode(o), rDllObject(o) {}
  ~rSimAttribute() override;

  // --- virtual operations, in slot order ---
  // The run-time class name.
  virtual const char* GetTypeName() const;
  // Nothing here.
  virtual void Apply(rSimNode* node);
  // Null here: the attribute cannot be copied.
  virtual rSimAttribute* Clone() const;
  // The braced block after the type name; throws rMessage on a key that
  // ReadToken rejects.
  virtual bool Read(rStream* s);
  virtual bool Write(rStream* s);
  // Comments and unknown keys, as every reader of the token text.
  virtual bool ReadToken(rStream* s, rString& key);
  // Nothing here.
  virtual bool WriteContent(rStream* s);
};
