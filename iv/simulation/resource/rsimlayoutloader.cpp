/*
 * Turns the native text of layouts and components into a node tree and writes it back. The stream
 * form of Load does the work: an optional Info block, one node block, then a pass that resolves
 * and evaluates the new tree; the path form opens the file and adds its name to the messages
 * thrown. A layout differs from a component by an outer group named LAYOUT, which Write puts round
 * the root and Load takes off again.
 */
#include "simulation/resource/rsimlayoutloader.h"

#include <cstring>
#include <memory>

#include "foundation/rbuildbudget.h"
#include "foundation/rstream.h"
#include "foundation/rtokenblock.h"
#include "foundation/ruri.h"
#include "local/rxlt.h"
#include "scene/rinfoobject.h"
#include "scene/rmessage.h"
#include "simulation/resource/rsimnode.h"
#include "simulation/resource/rsimnodeloader.h"
#include "simulation/resource/rsimtokens.h"

// Shared by all loads and writes. No function here resets it on success, so its text means
// something only right after a failure that set it.
rString rSimLayoutLoader::m_status;

namespace {

const char* const kRootGroupName = "LAYOUT";

rString Translated(const char* key) { return rString(rxlt(key)); }

// Reads the words of an Info block up to its closing brace into info.
void ReadInfo(rStream* stream, rInfoObject& info) {
  rTokenBlock block(stream);
  rStringToken word(rStringToken::DefaultWhiteSpace);
  if (!block.Open(word)) {
    // Without its "{" the words are read all the same, the first one included.
    if (stream->GetError() != rStream::NoError || !block.Enter())
      throw rSimTokens::StreamMessage("Streaming error", stream);
    if (word.Equals("}")) return;
    info.ReadToken(*stream, word);
  }
  while (stream->GetError() == rStream::NoError && block.Next(word)) info.ReadToken(*stream, word);
  // The loop also ends when the text runs out, so only a block that saw its closing brace counts
  // as read; a file cut off inside Info throws here.
  if (!block.IsClosed() || stream->GetError() != rStream::NoError)
    throw rSimTokens::StreamMessage("Streaming error", stream);
}

}  // namespace

rSimNode* rSimLayoutLoader::Load(rStream* stream, rSimNode* parent, rInfoObject* info) {
  // Everything the file builds (its nodes, the documents and geometry files
  // it names) counts against one memory budget, the caller's operation's
  // when one is open.
  rBuildBudget::Scope budget;
  if (!stream) {
    m_status = Translated("NULL stream");
    throw rMessage(Translated("Invalid stream handle"));
  }

  rStringToken word(rStringToken::DefaultWhiteSpace);
  *stream >> word;
  // The project information is read aside and handed over only when the
  // whole file has been read, so a failed load leaves the caller's record
  // as it was.
  std::unique_ptr<rInfoObject> readInfo;
  // The block is parsed even when the caller passed no info, because its words must be consumed to
  // reach the node. Without an Info block, the first word is already the node's keyword and goes
  // to the node loader as it is.
  if (word.EqualsIC("Info")) {
    readInfo = std::make_unique<rInfoObject>();
    ReadInfo(stream, *readInfo);
    *stream >> word;
  }

  rMessageContext* messages = rMessageContext::GetFrom(stream);
  rSimNode* node = rSimNodeLoader::Load(stream, word.c_str(), parent);
  // Null answers a merged layout: a block that gave no node is a failure.
  if (!node) {
    m_status = Translated("Failed to load node");
    throw rMessage(m_status);
  }

  try {
    if (messages) {
      rMessageLevel processing(Translated("Processing component(s)"), messages);
    }
    rMessageContext* debug = messages ? messages : rMessageContext::Get();
    debug->AddDebug(Translated("Updating dependencies"));
    node->ResolveFunctions();
    debug->AddDebug(Translated("Regenerating visualization"));
    node->EvaluateNodeTree(true);
    node->UpdateGraph(false);
    node->UpdateInterfaceConnections();
    node->ResetNodeNumbering();
    node->FinalizeFunctions();
  } catch (...) {
    // Whatever failed, nothing of this load stays in the tree.
    rSimNodeLoader::Discard(node);
    throw;
  }

  // Only a group named exactly LAYOUT, in capitals, is the wrapper that Write adds. Any other
  // group is an ordinary node and is returned like a component.
  const char* name = node->GetNodeType() == rSimNode::GroupType ? node->GetName(nullptr) : nullptr;
  if (name && std::strcmp(name, kRootGroupName) == 0) {
    node->Detach();
    if (parent) {
      // Detach takes the child off the front, so GetFirstChild gives the next one until none is
      // left. Children A, B, C are appended in that order behind the nodes the parent already has.
      while (rSimNode* child = node->GetFirstChild()) {
        child->Detach();
        parent->AddLastChild(child);
      }
      delete node;
      if (info && readInfo) *info = *readInfo;
      return nullptr;
    }
    // Without a parent there is no place for the children and no single node to return, so the
    // whole layout is deleted and the load fails.
    while (rSimNode* child = node->GetFirstChild()) {
      child->Detach();
      delete child;
    }
    delete node;
    m_status = Translated("Failed to read component (component is layout)");
    throw rMessage(m_status);
  }
  if (info && readInfo) *info = *readInfo;
  return node;
}

rSimNode* rSimLayoutLoader::Load(const char* path, rSimNode* parent, rInfoObject* info, rMessageContext* messages) {
  rMessageLevel level(Translated("Reading layout from file") + ": " + (path ? path : ""), messages);
  std::unique_ptr<rStream> stream(rUri(path ? path : "").Open(0));
  if (!stream->Assert()) {
    rString detail = stream->GetErrorText();
    // The error text is copied out before the stream that supplied it is freed.
    stream.reset();
    throw level.Wrap(rMessage(Translated("Error opening file"), detail, rMessage::Highlight));
  }
  // The stream form of Load has no messages parameter; it gets them back from the stream through
  // GetFrom.
  if (messages) messages->AttachTo(stream.get());
  try {
    return Load(stream.get(), parent, info);
  } catch (const rMessage& m) {
    // Only an rMessage gets the file name added; other exceptions pass through unchanged, and the
    // stream is freed either way.
    throw level.Wrap(m);
  }
}

bool rSimLayoutLoader::Write(rStream* stream, rSimNode* root, rInfoObject* info) {
  if (!stream) {
    m_status = Translated("NULL stream");
    return false;
  }
  rMessageLevel level(Translated("Writing layout file"));
  try {
    *stream << rStreamSignature("COMPONENT");
    if (!root) return false;
    if (info) {
      *stream << "Info\n{\n";
      info->WriteContent(*stream);
      *stream << "}\n";
    }
    *stream << "Node \"rSimGroup\"\n{\nName \"" << kRootGroupName << "\"\n";
    // Nodes carry their numbers only for the time of the write; they are reset after it, also when
    // an rMessage ends the write early.
    root->RenumberNodes();
    root->Write(stream);
    *stream << "}\n";
    root->ResetNodeNumbering();
    return stream->GetError() == rStream::NoError;
  } catch (const rMessage& m) {
    root->ResetNodeNumbering();
    throw level.Wrap(m);
  }
}

// Writes no Info block and no LAYOUT group, so a later Load returns the node itself instead of
// merging its children into the parent.
bool rSimLayoutLoader::WriteComponent(rStream* stream, rSimNode* node) {
  if (!stream) {
    m_status = Translated("NULL stream");
    return false;
  }
  rMessageLevel level(Translated("Writing component file"));
  try {
    *stream << rStreamSignature("COMPONENT");
    if (!node) return false;
    node->RenumberNodes();
    node->Write(stream);
    node->ResetNodeNumbering();
    return stream->GetError() == rStream::NoError;
  } catch (const rMessage& m) {
    node->ResetNodeNumbering();
    throw level.Wrap(m);
  }
}

bool rSimLayoutLoader::Write(const char* path, rSimNode* root, rInfoObject* info) {
  std::unique_ptr<rStream> stream(rUri(path ? path : "").Open(14));
  if (!stream || !stream->Assert()) {
    m_status = Translated("Failed to open stream");
    return false;
  }
  bool ok = Write(stream.get(), root, info);
  // Closing comes before the last error check, so an error that the stream reports only on closing
  // also makes the result false.
  stream->Close();
  return ok && stream->GetError() == rStream::NoError;
}
