#pragma once
// Small node and behaviour classes for the tests of the component tree and
// its token text: a plain node with a shared class of its own, a link-like
// node that belongs to the component it is added under, a behaviour that logs
// the calls of the tree walks, and loaders that make them by class name.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "messagecollector.h"
#include "foundation/rstream.h"
#include "rt/rtsmartrefptr.h"
#include "scene/rcmdevent.h"
#include "scene/rmessage.h"
#include "simulation/functionality/rfunctionality.h"
#include "simulation/resource/rsimnode.h"
#include "simulation/resource/rsimnodeclass.h"
#include "simulation/resource/rsimresource.h"
#include "simulation/resource/rsimtokens.h"

namespace nodefx {

// A plain node (type -1) holding its class through a counted reference.
class rFxNode : public rSimNode {
public:
  rFxNode() : cls(new rSimNodeClass) {}
  explicit rFxNode(const char* name) : rFxNode() { SetName(name); }
  rFxNode(const rFxNode& o) : rSimNode(o), cls(o.cls) {}

  rSimNodeClass* Class() override { return cls.Get(); }
  const char* GetName(rSimNodeClass* c) override { return rSimNode::GetName(c ? c : cls.Get()); }
  bool IsUnique() override { return cls->GetRefCount() == 1; }
  // A node that changes its class alone takes a copy of it first.
  void MakeUnique(bool remap) override {
    if (IsUnique()) return;
    SetGeometry(new rGeometry);
    cls = new rSimNodeClass(*cls);
    for (rSimNode* c = GetFirstChild(); c; c = c->GetNextSibling()) c->MakeUnique(false);
    if (remap) RemapFeatures();
  }
  rSimNode* Clone() override {
    rFxNode* copy = Copy();
    copy->MakeUnique(true);
    return copy;
  }
  rSimNode* SharedClone(bool) override { return Copy(); }
  bool ReadToken(rStream* s, rString& key, rSimNodeClass** c) override {
    return c ? rSimNode::ReadToken(s, key, c) : ReadTokenWithClass<rSimNodeClass>(s, key, cls);
  }
  bool WriteContent(rStream* s, rSimNodeClass* c) override { return rSimNode::WriteContent(s, c ? c : cls.Get()); }

  rTSmartRefPtr<rSimNodeClass> cls;

protected:
  virtual rFxNode* Copy() { return new rFxNode(*this); }
};

// A node that belongs to the component it is added under (as links do).
class rFxLink : public rFxNode {
public:
  using rFxNode::rFxNode;
  rFxLink(const rFxLink& o) : rFxNode(o) {}
  int GetNodeType() override { return LinkType; }
  void SetResource(rSimResource* r) override {
    resource = r;
    rSimNode::SetResource(r);
  }
  rSimResource* GetResource() override { return resource; }

  rSimResource* resource = nullptr;

protected:
  rFxNode* Copy() override { return new rFxLink(*this); }
};

// A behaviour that writes each call of the tree walks into a shared log as
// "<name>.<call>", and may run an action when its initial state is restored.
class rFxBehaviour : public rFunctionality {
public:
  explicit rFxBehaviour(const char* name = nullptr, std::vector<std::string>* log = nullptr) : log_(log) {
    if (name) SetName(name);
  }
  rFxBehaviour(const rFxBehaviour& o) : rFunctionality(o), log_(o.log_) {}
  const char* GetTypeName() const override { return "rFxBehaviour"; }
  rFunctionality* Clone() override { return new rFxBehaviour(*this); }

  void SetInitialState() override { Log("SetInitialState"); }
  void RestoreInitialState() override {
    Log("RestoreInitialState");
    if (onRestore) onRestore();
  }
  void Open(rSimEngine*) override { Log("Open"); }
  void Close(rSimEngine*) override { Log("Close"); }
  void Halt(rSimEngine*) override { Log("Halt"); }
  void Continue(rSimEngine*) override { Log("Continue"); }
  void Update(double) override { Log("Update"); }
  void Finalize() override { Log("Finalize"); }

  std::function<void()> onRestore;

private:
  void Log(const char* call) {
    if (log_) log_->push_back(std::string(GetName() ? GetName() : "?") + "." + call);
  }
  std::vector<std::string>* log_;
};

// Installs, for one scope, loaders that make rFxNode, rFxLink and
// rSimResource nodes and rFunctionality, rFxBehaviour and rSimContainer
// behaviours by class
// name; any other name is a class that cannot be made.
class FxLoaders {
public:
  FxLoaders();
  ~FxLoaders();

private:
  rSimTokens::NodeLoader node_;
  rSimTokens::FunctionalityLoader functionality_;
};

// Collects the texts posted on a message context.
using FxMessages = zstest::MessageCollector;

// Reads the node block in text (keyword first) with the messages on
// messages; throws what the reader throws.
std::unique_ptr<rSimNode> ReadTree(const std::string& text, FxMessages* messages = nullptr);
// Reads the block after "Node" into node (class name and braces).
void ReadInto(rSimNode& node, const std::string& text, FxMessages* messages = nullptr);
// Numbers the tree, writes it and resets the numbering, as saving does.
std::string WriteTree(rSimNode* node);
// The whole text of a thrown message (text, inner messages on their lines).
std::string ThrownText(const std::function<void()>& f);
// text cut at its line feeds (a last line without one included).
std::vector<std::string> Lines(const std::string& text);
// The first of the node's own behaviours named name, or null.
rFunctionality* OwnBehaviour(rSimNode* node, const char* name);

}  // namespace nodefx
