// Loaders and stream helpers for the component tests (see resourcetesttree.h).
#include "resourcetesttree.h"


namespace {

rSimNode* MakeNode(const rString& cls) {
  if (cls == "rSimResource") return new rSimResource();
  if (cls == "rTestPlainNode") return new rTestPlainNode();
  if (cls == "rTestLinkNode") return new rTestLinkNode();
  return nullptr;
}

rSimNode* LoadTestNode(rStream* s, const char*, rSimNode* parent) {
  rString cls;
  *s >> cls;
  rSimNode* n = MakeNode(cls);
  if (!n) return nullptr;
  if (parent) parent->AddLastChild(n);
  try {
    // A node whose Read returns false or throws is deleted here, with or without a parent, so the
    // caller gets null or the exception and not a half-read node.
    if (!n->Read(s)) {
      delete n;
      return nullptr;
    }
  } catch (...) {
    delete n;
    throw;
  }
  return n;
}

rFunctionality* LoadTestBehaviour(rStream* s, rSimNode*) {
  rString cls;
  *s >> cls;
  if (cls != "rTestBehaviour") return nullptr;
  auto f = std::make_unique<rTestBehaviour>();
  if (!f->Read(s)) return nullptr;
  return f.release();
}

}  // namespace

// The former loaders are saved before the new ones go in, so nested scopes unwind in the right
// order.
rTestLoaders::rTestLoaders()
    : node_(rSimTokens::GetNodeLoader()), functionality_(rSimTokens::GetFunctionalityLoader()) {
  rSimTokens::SetNodeLoader(&LoadTestNode);
  rSimTokens::SetFunctionalityLoader(&LoadTestBehaviour);
}

rTestLoaders::~rTestLoaders() {
  rSimTokens::SetNodeLoader(node_);
  rSimTokens::SetFunctionalityLoader(functionality_);
}

std::unique_ptr<rSimNode> ReadNodeText(const std::string& text) {
  rMemoryStream s(text);
  rString keyword;
  s >> keyword;
  // The top node is made by a direct call; the installed loader is not asked for it.
  return std::unique_ptr<rSimNode>(LoadTestNode(&s, keyword.c_str(), nullptr));
}

// Writes the node as it stands, without numbering the tree first.
std::string WriteNodeText(rSimNode* node) {
  rMemoryStream s;
  node->Write(&s);
  return s.GetText();
}
