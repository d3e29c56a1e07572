#include "simulation/resource/rsimnodeloader.h"

#include <climits>
#include <cstdlib>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "foundation/rdllloader.h"
#include "foundation/rstream.h"
#include "foundation/rtokenizer.h"
#include "foundation/ruri.h"
#include "local/rxlt.h"
#include "simulation/resource/rcreatortable.h"
#include "rt/rtobjectmanager.h"
#include "scene/rmessage.h"
#include "scene/rsaveable.h"
#include "service/rcomponentdata.h"
#include "simulation/resource/rsimnode.h"
#include "simulation/resource/rsimnodeclass.h"
#include "simulation/resource/rsimplugintrust.h"
#include "simulation/resource/rsimtokens.h"
#include "simulation/resource/rsimworld.h"
#include "simulation/kinetrainit.h"

namespace {

constexpr const char kBuiltInNames[] = "rSimWorld:rSimGroup:rSimResource:rSimLink:rSimKinLink:rSimPivotLink:dIzuzNode";
constexpr const char kKeywords[] = "Node:Group:Resource:Joint:Inline";
// Deeper nesting of "Inline" files than this is taken for a cycle that the
// file names did not show (links, different spellings of one file).
constexpr int kMaxInlineDepth = 32;

rTCreatorTable<rSimNodeFactory::Creator>& GetTable() {
  static rTCreatorTable<rSimNodeFactory::Creator> table;
  return table;
}

// The files being loaded on this thread, outermost first, by their real
// path when they are local files.
thread_local std::vector<std::string> openFiles;

std::string FileKey(const char* uri) {
  rString path = rUri(uri).GetLocalPath();
  if (!path.IsEmpty()) {
    char real[PATH_MAX];
    if (::realpath(path.c_str(), real)) return real;
    return path.Str();
  }
  return uri ? uri : "";
}

struct OpenFile {
  explicit OpenFile(std::string key) { openFiles.push_back(std::move(key)); }
  ~OpenFile() { openFiles.pop_back(); }
  OpenFile(const OpenFile&) = delete;
  OpenFile& operator=(const OpenFile&) = delete;
};

[[noreturn]] void Fail(const char* text, const rMessageLevel& level) {
  rSimNodeLoader::m_status = rString(rxlt(text));
  throw rMessage(rSimNodeLoader::m_status, level);
}

// A node whose read failed while it hangs nowhere or under the world is
// made consistent and deleted; below any other node it stays for the
// enclosing load to clean up.
void DiscardFailed(rSimNode* node, rSimNode* parent) {
  if (parent && !dynamic_cast<rSimWorld*>(parent)) return;
  node->ResolveFunctions();
  node->UpdateInterfaceConnections();
  node->ResetNodeNumbering();
  node->FinalizeFunctions();
  delete node;
}

rSimNode* LoadHook(rStream* s, const char* keyword, rSimNode* parent) {
  return rSimNodeLoader::Load(s, keyword, parent);
}

}  // namespace

// Node blocks are handed to this loader (called by KinetraInit).
void rInstallNodeLoader() { rSimTokens::SetNodeLoader(&LoadHook); }

rString rSimNodeLoader::m_status;
rSimNodeFactory rSimNodeLoader::m_node_factory;
// Kept for the object-manager interface; nothing uses it.
static rTObjectManager<rString> simnodemanager;

// --- factory ---

const char* rSimNodeFactory::BuiltInNames() { return kBuiltInNames; }

bool rSimNodeFactory::RegisterType(const char* name, Creator creator) {
  if (!name || !creator || rString(name).KeyIndex(kBuiltInNames) == 0) return false;
  return GetTable().Add(name, creator);
}

rSimNodeFactory::Creator rSimNodeFactory::FindType(const rString& name) {
  return GetTable().Find(name);
}

rSimNode* rSimNodeFactory::NewInstance(const rString& name) {
  if (Creator create = FindType(name)) return create();
  return dll_.NewInstance(name);
}

// --- loader ---

bool rSimNodeLoader::HasObject(const rManagedObject*) { return false; }
void rSimNodeLoader::RemoveObject(const rManagedObject*) {}

rSimNode* rSimNodeLoader::Load(rStream* stream, const char* keyword, rSimNode* parent) {
  if (!stream) {
    m_status = rString(rxlt("NULL stream"));
    throw rMessage(m_status);
  }
  rMessageLevel level(rString(rxlt("Reading node")), stream);
  rMessageContext* messages = rSimTokens::MessagesOf(stream);
  int which = rString(keyword).KeyIndex(kKeywords);
  if (which >= 1 && which <= 4) {
    rString cls;
    if (!cls.Read(*stream)) Fail("No node type found", level);
    messages->AddDebug(rString(rxlt("Type")) + ": " + cls);
    static const char* const retired[][2] = {
        {"rSimJoint", "rSimLink"}, {"rSimLinkJoint", "rSimKinLink"}, {"rSimPivotJoint", "rSimPivotLink"}};
    for (const auto& r : retired) {
      if (cls != r[0]) continue;
      messages->AddDebug(rString(rxlt("Old style joint type encountered")) + ": " + cls + " => " + r[1]);
      cls = rString(r[1]);
      break;
    }
    rSimNode* node = m_node_factory.NewInstance(cls);
    if (!node) {
      if (m_node_factory.GetDllFactory().GetStatus() == rTDllFactory<rSimNode>::LoadError &&
          rSimPlugins::IsLibraryLocation(cls)) {
        // A library named by the file is never taken from outside the
        // trusted plug-in folders: the block is reported, skipped, and the
        // load goes on without it.
        rSimPlugins::ReportRefused(stream, cls);
        rSimTokens::SkipSection(stream);
        rSimTokens::MarkSkipped();
        return nullptr;
      }
      m_status = rString(rxlt("Failed to create node"));
      throw rMessage(m_status + ": " + cls, level);
    }
    rSimNodeClass* nodeClass = node->Class();
    if (nodeClass) nodeClass->SetSourceUri(stream->GetUri());
    auto* componentClass = dynamic_cast<rSimResourceClass*>(nodeClass);
    // A component reads under a save context of its own, which reports the
    // component id the stream carries; the outer one is back on the stream
    // afterwards, also when the read fails.
    struct ComponentContext {
      rStream* stream = nullptr;
      rSaveContext* outer = nullptr;
      rSaveContext own;
      ~ComponentContext() {
        if (!stream) return;
        if (outer)
          outer->AddToStream(stream);
        else
          rSaveContext::RemoveFromStream(stream);
      }
    };
    std::unique_ptr<ComponentContext> context;
    if (componentClass) {
      context = std::make_unique<ComponentContext>();
      context->outer = rSaveContext::Get(stream);
      context->own.AddToStream(stream);
      context->stream = stream;
    }
    if (parent) parent->AddLastChild(node);
    bool read = false;
    try {
      read = node->Read(stream);
    } catch (const rMessage& m) {
      context.reset();
      DiscardFailed(node, parent);
      m_status = rString(rxlt("Failed to load node"));
      throw level.Wrap(m);
    }
    if (!read) {
      context.reset();
      DiscardFailed(node, parent);
      Fail("Failed to load node", level);
    }
    if (componentClass) {
      // A SharedNodeClass entry replaces (and may free) the class made with
      // the node: take the one the node holds now.
      componentClass = dynamic_cast<rSimResourceClass*>(node->Class());
    }
    if (componentClass) {
      rString id = rSaveContext::GetNWID(stream);
      rComponentData* data = componentClass->GetComponentData();
      if (!id.IsEmpty() && (!data || data->GetId().IsEmpty())) {
        auto* fresh = new rComponentData();
        fresh->SetNWID(id);
        componentClass->SetComponentData(rComponentData::GetMaster(fresh));
        rSaveContext::ClearNWID(stream);
      }
    }
    return node;
  }
  if (which == 5) {
    rString uri;
    if (!uri.Read(*stream)) Fail("Missing URI in Inline", level);
    auto* inlineMessages = dynamic_cast<rMessageContext*>(stream->GetContext("Messages"));
    try {
      return Load(uri.c_str(), parent, inlineMessages);
    } catch (const rMessage& m) {
      throw level.Wrap(m);
    }
  }
  m_status = rString(rxlt("Unknown Token")) + "\"" + keyword + "\"";
  throw rMessage(m_status, level);
}

rSimNode* rSimNodeLoader::Load(rStream* stream, rSimNode* parent) {
  if (!stream) {
    m_status = rString(rxlt("NULL stream"));
    throw rMessage(m_status);
  }
  rStringToken word(rStringToken::DefaultWhiteSpace);
  *stream >> word;
  rMessageContext* messages = rMessageContext::GetFrom(stream);
  rSimNode* node = Load(stream, rString(word).c_str(), parent);
  if (!node || parent) return node;
  if (messages) {
    // Opening the level posts its title.
    rMessageLevel processing(rString(rxlt("Processing component(s)")), messages);
  }
  rMessageContext* debug = rSimTokens::MessagesOf(stream);
  debug->AddDebug(rString(rxlt("Updating dependencies")));
  node->ResolveFunctions();
  debug->AddDebug(rString(rxlt("Regenerating visualization")));
  node->EvaluateNodeTree(true);
  node->UpdateGraph(false);
  node->UpdateInterfaceConnections();
  node->ResetNodeNumbering();
  node->FinalizeFunctions();
  return node;
}

rSimNode* rSimNodeLoader::Load(const char* uri, rSimNode* parent, rMessageContext* messages) {
  rString text(uri ? uri : "");
  rMessageLevel level(rString(rxlt("Reading stream")) + ": " + text, messages);
  // A file that inlines itself, directly or through others, would recurse
  // without end: it stops the load instead.
  std::string key = FileKey(text.c_str());
  for (const std::string& open : openFiles) {
    if (open == key) {
      m_status = rString(rxlt("Inline reference forms a cycle: %1", text.c_str()));
      throw rMessage(m_status, level);
    }
  }
  if (int(openFiles.size()) >= kMaxInlineDepth) {
    m_status = rString(rxlt("Inline references nested too deeply: %1", text.c_str()));
    throw rMessage(m_status, level);
  }
  OpenFile guard(key);
  std::unique_ptr<rStream> stream(rUri(text).Open(0));
  if (!stream || !stream->Assert()) {
    m_status = rString(rxlt("Failed to create stream"));
    rString error = stream ? stream->GetErrorText() : rString();
    throw level.Wrap(rMessage(rString(rxlt("Error opening stream")), error, 0));
  }
  if (messages) messages->AttachTo(stream.get());
  struct Detach {
    rStream* s;
    rMessageContext* m;
    ~Detach() {
      if (m) s->SetContext("Messages", nullptr);
    }
  } detach{stream.get(), messages};
  try {
    return Load(stream.get(), parent);
  } catch (const rMessage& m) {
    throw level.Wrap(m);
  }
}
