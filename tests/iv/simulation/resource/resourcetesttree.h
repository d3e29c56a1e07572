#pragma once
// Small node and behaviour classes for the component tests: a plain node
// (belongs to no component), a link-like node (belongs to the component it is
// added under), and a behaviour with one reference to another behaviour of
// its component, stored under the key "Target".
#include <memory>

#include "foundation/rstream.h"
#include "foundation/rstring.h"
#include "rt/rtpointervariable.h"
#include "rt/rtsmartrefptr.h"
#include "simulation/functionality/rfunctionality.h"
#include "simulation/resource/rsimnodeclass.h"
#include "simulation/resource/rsimresource.h"
#include "simulation/resource/rsimtokens.h"

// A plain node with a class of its own.
class rTestPlainNode : public rSimNode {
public:
  rTestPlainNode() : cls(new rSimNodeClass()) {}
  explicit rTestPlainNode(const char* name) : rTestPlainNode() { SetName(name); }
  rTestPlainNode(const rTestPlainNode& o) : rSimNode(o), cls(o.cls) {}
  rSimNodeClass* Class() override { return cls.Get(); }
  rSimNode* Clone() override { return new rTestPlainNode(*this); }
  rSimNode* SharedClone(bool) override { return new rTestPlainNode(*this); }
  bool ReadToken(rStream* s, rString& key, rSimNodeClass** c) override {
    return c ? rSimNode::ReadToken(s, key, c) : ReadTokenWithClass<rSimNodeClass>(s, key, cls);
  }
  bool WriteContent(rStream* s, rSimNodeClass* c) override { return rSimNode::WriteContent(s, c ? c : cls.Get()); }

  rTSmartRefPtr<rSimNodeClass> cls;
};

// A node of type link: it belongs to the component it was added under.
class rTestLinkNode : public rTestPlainNode {
public:
  using rTestPlainNode::rTestPlainNode;
  rTestLinkNode(const rTestLinkNode& o) : rTestPlainNode(o) {}
  int GetNodeType() override { return LinkType; }
  const char* GetName(rSimNodeClass* c) override { return rSimNode::GetName(c ? c : Class()); }
  void SetResource(rSimResource* r) override {
    resource = r;
    rSimNode::SetResource(r);
  }
  rSimResource* GetResource() override { return resource; }
  rSimNode* Clone() override { return new rTestLinkNode(*this); }
  rSimNode* SharedClone(bool) override { return new rTestLinkNode(*this); }

  rSimResource* resource = nullptr;
};

// A behaviour that may refer to another behaviour of its component.
class rTestBehaviour : public rFunctionality {
public:
  // The reference is one of the behaviour's variables: while associated it
  // is listed in the component's variable space as "<name>::Target".
  explicit rTestBehaviour(const char* name = nullptr) : target("Target", &held, GetFunctionalityResolver()) {
    if (name) SetName(name);
    AddVariable(&target);
  }
  rTestBehaviour(const rTestBehaviour& o) : rFunctionality(o), target("Target", &held, GetFunctionalityResolver()) {
    target.CopyFromPtrVar(const_cast<rTPointerVariable<rFunctionality>*>(&o.target));
    AddVariable(&target);
  }
  rFunctionality* Clone() override { return new rTestBehaviour(*this); }
  bool ReadToken(rStream* s, rString& key) override {
    if (key == "Target") return target.ReadValue(s);
    return rFunctionality::ReadToken(s, key);
  }
  bool WriteContent(rStream* s) override {
    if (!rFunctionality::WriteContent(s)) return false;
    if (target.GetReferenceText().Length() == 0) return true;
    *s << "Target ";
    target.WriteValue(s);
    *s << "\n";
    return s->Assert();
  }

  rTSmartPtr<rFunctionality> held;
  rTPointerVariable<rFunctionality> target;
};

// Installs, for one test, loaders that make the classes above and
// components by class name, so that the tree reader can read them.
class rTestLoaders {
public:
  rTestLoaders();
  ~rTestLoaders();

private:
  rSimTokens::NodeLoader node_;
  rSimTokens::FunctionalityLoader functionality_;
};

// Reads one Node block (keyword included) into a new node; throws what the
// reader throws.
std::unique_ptr<rSimNode> ReadNodeText(const std::string& text);
// The text of a node block as Write writes it.
std::string WriteNodeText(rSimNode* node);
