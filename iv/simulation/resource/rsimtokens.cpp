/*
 * Helpers for reading the simulation's token streams: fetching keys, stepping over comments and
 * unknown sections, and turning stream errors into thrown messages. Nodes, behaviours and
 * attributes are created through three replaceable loader functions, which are shared by the whole
 * process. While none is set, a fallback returns null, so the Load functions can be called before
 * any loader is installed. Warnings go to the message context found through the stream, whereas a
 * section that cannot be skipped throws.
 */
#include "simulation/resource/rsimtokens.h"

#include <atomic>

#include "foundation/rstream.h"
#include "foundation/rtokenblock.h"
#include "local/rxlt.h"
#include "scene/rmessage.h"

namespace rSimTokens {

namespace {

// Loaders that know no class yet (see the header).
rSimNode* NoNodeLoader(rStream*, const char*, rSimNode*) { return nullptr; }

// Consumes the type name and the section after it, so the caller can go on reading at the next
// token.
rFunctionality* NoFunctionalityLoader(rStream* s, rSimNode*) {
  rString type;
  type.Read(*s);
  MessagesOf(s)->AddMessage(rString(rxlt("Unknown functionality type")) + ": " + type);
  SkipSection(s);
  return nullptr;
}

// Unlike the behaviour fallback, adds no message and skips no section: the failure text goes back
// in status and the stream stands just after the type name.
rSimAttribute* NoAttributeLoader(rStream* s, rString& status) {
  rString type;
  type.Read(*s);
  status = rString(rxlt("Failed to create or load attribute ")) + "'" + type + "'";
  return nullptr;
}

std::atomic<NodeLoader> nodeLoader{nullptr};
std::atomic<FunctionalityLoader> functionalityLoader{nullptr};
std::atomic<AttributeLoader> attributeLoader{nullptr};

}  // namespace

// Steps over the braced section that may follow; throws "File corrupted"
// when it cannot be skipped.
void SkipSection(rStream* s) {
  rString fault;
  if (rTokenBlock::SkipSection(*s, &fault)) return;
  if (fault.IsEmpty()) throw rMessage(rString(rxlt("File corrupted")));
  throw rMessage(rString(rxlt("File corrupted")), rMessage(fault));
}

// key is overwritten even when the read fails, so test the result before using it.
bool ReadKey(rStream* s, rString& key) {
  rStringToken token;
  *s >> token;
  key = rString(token.Str());
  return s->GetError() == rStream::NoError;
}

bool SkipComment(rStream* s, const rString& key) { return rTokenBlock::SkipComment(*s, key); }

void SkipUnknown(rStream* s, const rString& key) {
  MessagesOf(s)->AddMessage(rString(rxlt("Unknown token encountered")) + ": " + key);
  SkipSection(s);
}

void SkipUnrecognised(rStream* s, const rString& key) {
  if (!SkipComment(s, key)) SkipUnknown(s, key);
}

// A null stream is allowed and gives the current context.
rMessageContext* MessagesOf(rStream* s) {
  rMessageContext* context = s ? rMessageContext::GetFrom(s) : nullptr;
  return context ? context : rMessageContext::Get();
}

rMessage StreamMessage(const char* text, rStream* s) {
  rString translated(rxlt(text));
  if (s && !s->GetErrorText().IsEmpty()) return rMessage(translated, rMessage(s->GetErrorText()));
  return rMessage(translated);
}

void CheckStream(rStream* s, const char* text) {
  if (s->GetError() != rStream::NoError) throw StreamMessage(text, s);
}

void SetNodeLoader(NodeLoader loader) { nodeLoader = loader; }
void SetFunctionalityLoader(FunctionalityLoader loader) { functionalityLoader = loader; }
void SetAttributeLoader(AttributeLoader loader) { attributeLoader = loader; }
NodeLoader GetNodeLoader() { return nodeLoader; }
FunctionalityLoader GetFunctionalityLoader() { return functionalityLoader; }
AttributeLoader GetAttributeLoader() { return attributeLoader; }

rSimNode* LoadNode(rStream* s, const char* keyword, rSimNode* parent) {
  // Read once into a local, so that the test and the call use the same pointer even if another
  // thread sets a loader in between.
  NodeLoader loader = nodeLoader;
  return (loader ? loader : NoNodeLoader)(s, keyword, parent);
}

rFunctionality* LoadFunctionality(rStream* s, rSimNode* node) {
  FunctionalityLoader loader = functionalityLoader;
  return (loader ? loader : NoFunctionalityLoader)(s, node);
}

rSimAttribute* LoadAttribute(rStream* s, rString& status) {
  AttributeLoader loader = attributeLoader;
  return (loader ? loader : NoAttributeLoader)(s, status);
}

}  // namespace rSimTokens
