/*
 * Turns token text into node trees and back for the tests, with loaders that make nodes and
 * behaviours by class name. FxLoaders puts these loaders into the static slots of rSimTokens and
 * puts the former ones back when it dies, so it must outlive each ReadTree or ReadInto that needs
 * them. ReadTree enters through the installed node loader, while ReadInto calls Read on a node the
 * caller already has.
 */
#include "nodefixture.h"

#include "rt/rtcmdevent.h"
#include "simulation/functionality/rsimcontainer.h"
#include "simulation/resource/rsimgroup.h"

namespace nodefx {

namespace {

rSimNode* MakeNode(const rString& cls) {
  if (cls == "nodefx::rFxNode") return new rFxNode;
  if (cls == "nodefx::rFxLink") return new rFxLink;
  if (cls == "rSimResource") return new rSimResource;
  if (cls == "rSimGroup") return new rSimGroup;
  return nullptr;
}

rSimNode* LoadNode(rStream* s, const char*, rSimNode* parent) {
  rString cls;
  cls.Read(*s);
  rSimNode* n = MakeNode(cls);
  if (!n) return nullptr;
  // The child is linked before its content is read, so Read already runs with the parent in place.
  if (parent) parent->AddLastChild(n);
  try {
    n->Read(s);
  } catch (...) {
    if (!parent) delete n;  // a child stays with the parent that is read
    throw;
  }
  return n;
}

rFunctionality* LoadFunctionality(rStream* s, rSimNode* node) {
  rString type;
  type.Read(*s);
  std::unique_ptr<rFunctionality> f;
  if (type == "rFxBehaviour")
    f = std::make_unique<rFxBehaviour>();
  else if (type == "rSimContainer")
    f = std::make_unique<rSimContainer>();
  else if (type == "rFunctionality")
    f = std::make_unique<rFunctionality>();
  else
    return nullptr;
  // The node is set before Read, so the behaviour knows its node while its tokens are read.
  f->SetNode(node, false);
  f->Read(s);
  return f.release();
}

}  // namespace

FxLoaders::FxLoaders() : node_(rSimTokens::GetNodeLoader()), functionality_(rSimTokens::GetFunctionalityLoader()) {
  rSimTokens::SetNodeLoader(&LoadNode);
  rSimTokens::SetFunctionalityLoader(&LoadFunctionality);
}

FxLoaders::~FxLoaders() {
  rSimTokens::SetNodeLoader(node_);
  rSimTokens::SetFunctionalityLoader(functionality_);
}

std::unique_ptr<rSimNode> ReadTree(const std::string& text, FxMessages* messages) {
  rMemoryStream s(text);
  if (messages) messages->context.AttachTo(&s);
  // Declared after the stream, so it runs first at scope end, also on a throw, and takes the
  // message context off while the stream still exists.
  struct Detach {
    rStream& s;
    ~Detach() { s.SetContext("Messages", nullptr); }
  } detach{s};
  rString keyword;
  rSimTokens::ReadKey(&s, keyword);
  return std::unique_ptr<rSimNode>(rSimTokens::LoadNode(&s, keyword.c_str(), nullptr));
}

void ReadInto(rSimNode& node, const std::string& text, FxMessages* messages) {
  rMemoryStream s(text);
  if (messages) messages->context.AttachTo(&s);
  struct Detach {
    rStream& s;
    ~Detach() { s.SetContext("Messages", nullptr); }
  } detach{s};
  node.Read(&s);
}

std::string WriteTree(rSimNode* node) {
  rMemoryStream s;
  node->RenumberNodes();
  node->Write(&s);
  node->ResetNodeNumbering();
  return s.GetText();
}

std::string ThrownText(const std::function<void()>& f) {
  try {
    f();
  } catch (const rMessage& m) {
    return m.GetError().c_str();
  }
  return "(nothing thrown)";
}


std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t from = 0;
  // Cuts "a\nb" into "a" and "b"; "a\n" gives "a" and an empty last line.
  for (std::size_t at; (at = text.find('\n', from)) != std::string::npos; from = at + 1)
    lines.push_back(text.substr(from, at - from));
  lines.push_back(text.substr(from));
  return lines;
}

rFunctionality* OwnBehaviour(rSimNode* node, const char* name) {
  for (rFunctionality* f = node->Functionalities().head; f; f = rTDLinkList<rFunctionality>::Next(f))
    if (f->GetName() && std::string(f->GetName()) == name) return f;
  return nullptr;
}

}  // namespace nodefx
