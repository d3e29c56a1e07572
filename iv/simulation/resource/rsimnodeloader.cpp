#include "simulation/resource/rsimnodeloader.h"

#include <climits>
#include <cstdlib>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/rarchive.h"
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
#include "service/rmatreader.h"
#include "simulation/resource/rsimnode.h"
#include "simulation/resource/rsimnode_p.h"
#include "simulation/resource/rsimnodeclass.h"
#include "simulation/resource/rsimplugintrust.h"
#include "simulation/resource/rsimtokens.h"
#include "simulation/resource/rsimworld.h"
#include "simulation/kinetrainit.h"

namespace {

constexpr const char kBuiltInNames[] = "rSimWorld:rSimGroup:rSimResource:rSimLink:rSimKinLink:rSimPivotLink:dIzuzNode";
constexpr const char kKeywords[] = "Node:Group:Resource:Joint:Inline";

rTCreatorTable<rSimNodeFactory::Creator>& GetTable() {
  static rTCreatorTable<rSimNodeFactory::Creator> table;
  return table;
}

// The files being loaded on this thread, outermost first, by their real
// path when they are local files, and for an archive entry by the
// archive's real path and the entry's name.
thread_local std::vector<std::string> openFiles;

// The local form of a catalogue address; other addresses as they are.
rUri LocalForm(const rString& text) {
  rUri u(text);
  if (u.GetScheme() == "moxel" || u.GetScheme() == "nwid") u.ChangeScheme("file");
  return u;
}

std::string FileKey(const rString& text) {
  rUri u = LocalForm(text);
  rString path = u.GetLocalPath();
  if (path.IsEmpty()) return text.Str();
  char real[PATH_MAX];
  std::string key = ::realpath(path.c_str(), real) ? std::string(real) : path.Str();
  if (u.HasFragment()) {
    rString entry;
    key += "#" + (rArchiveEntryName(u.GetFragment(), entry) ? entry : u.GetFragment()).Str();
  }
  return key;
}

// A word read from a file, as a message may echo it: at most limit bytes
// (cut at a character boundary, marked with "…"), control characters as "?".
rString Excerpt(const char* word, std::size_t limit = 40) {
  std::string_view w(word ? word : "");
  std::size_t cut = w.size();
  if (cut > limit) {
    cut = limit;
    while (cut > 0 && (static_cast<unsigned char>(w[cut]) & 0xC0) == 0x80) --cut;
  }
  std::string out(w.substr(0, cut));
  for (char& c : out)
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) c = '?';
  if (cut < w.size()) out += "\xE2\x80\xA6";
  return rString(std::move(out));
}

// The target of an Inline read from stream. A file read from an archive may
// inline only entries of that same archive, named relative to its own entry
// as a component record names its items; answers false for anything else.
bool InlineTarget(rStream* stream, const rString& text, rString& target) {
  rUri base = stream->GetUri();
  if (!base.HasFragment()) {
    target = text;
    return true;
  }
  rUri resolved(base, text.c_str());
  bool inside = resolved.GetParseState() != rUri::Invalid && resolved.HasFragment() &&
                resolved.GetScheme() == base.GetScheme() && resolved.GetAuthority() == base.GetAuthority() &&
                resolved.GetPath() == base.GetPath();
  if (!inside) return false;
  target = resolved.GetString();
  return true;
}

[[noreturn]] void Fail(const char* text, const rMessageLevel& level) {
  rSimNodeLoader::m_status = rString(rxlt(text));
  throw rMessage(rSimNodeLoader::m_status, level);
}

// Texts taken from a file are cut short in messages.
rString Shortened(const rString& text) {
  constexpr int kMax = 80;
  if (text.Length() <= kMax) return text;
  return rString(text.Str().substr(0, kMax)) + "...";
}

// Which node a failure was read in: its name when the file gave it one
// already (not the one made up from its class and id), and its class.
rString NodeDetail(rSimNode* node, const rString& cls) {
  const char* name = node->GetName(nullptr);
  rSimNodeClass* nodeClass = node->Class();
  bool madeUp = name && nodeClass && rString(name) == nodeClass->GetName() + Format("#%d", int(node->GetId()));
  if (!name || !*name || madeUp) return Shortened(cls);
  return Shortened(rString(name)) + " (" + Shortened(cls) + ")";
}

// A failure raised while the node's block was read, under the level
// "Reading node" naming the node. Messages raised without a level (at
// depth 0) belong to this read as well.
rMessage WrapNode(const rMessageLevel& level, const rMessage& m, rSimNode* node, const rString& cls) {
  rMessage raised(m);
  if (raised.GetLevel() == 0) raised.SetLevel(level.GetDepth());
  // One raised outside this level passes unchanged.
  if (raised.GetLevel() < level.GetDepth()) return raised;
  rMessage wrapped = level.Wrap(raised);
  wrapped.SetDetail(NodeDetail(node, cls));
  return wrapped;
}

// A node whose read failed while it hangs nowhere or under the world is
// discarded; below any other node it stays for the enclosing load to clean
// up.
void DiscardFailed(rSimNode* node, rSimNode* parent) {
  if (parent && !dynamic_cast<rSimWorld*>(parent)) return;
  rSimNodeLoader::Discard(node);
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
      // A library that is refused by the trust rule, missing or makes no
      // node fails the load; why it did not load is the inner message.
      const rTDllFactory<rSimNode>& dll = m_node_factory.GetDllFactory();
      rMessage failure(rSimPlugins::FactoryFailure(dll.GetStatus(), dll.GetMessage()));
      m_status = rString(rxlt("Failed to create node"));
      rMessage thrown(m_status + ": " + cls, failure);
      thrown.SetLevel(level.GetDepth());
      throw thrown;
    }
    rSimNodeClass* nodeClass = node->Class();
    if (nodeClass) nodeClass->SetSourceUri(stream->GetUri());
    auto* componentClass = dynamic_cast<rSimResourceClass*>(nodeClass);
    // A component reads under a save context of its own, which reports the
    // component id the stream carries. A read that succeeds puts the outer
    // one back; a failed one leaves the fresh one on the stream, which keeps
    // it alive until the caller drops the stream.
    struct ComponentContext {
      rStream* stream = nullptr;
      rSaveContext* outer = nullptr;
      std::unique_ptr<rSaveContext> own = std::make_unique<rSaveContext>();
      void Restore() {
        if (outer)
          outer->AddToStream(stream);
        else
          rSaveContext::RemoveFromStream(stream);
        stream = nullptr;
      }
      ~ComponentContext() {
        if (stream) stream->Adopt(own.release());
      }
    };
    std::unique_ptr<ComponentContext> context;
    if (componentClass) {
      context = std::make_unique<ComponentContext>();
      context->outer = rSaveContext::Get(stream);
      context->own->AddToStream(stream);
      context->stream = stream;
    }
    if (parent) parent->AddLastChild(node);
    // The materials a component names that the library lacks draw in the
    // default colour: the component read names them.
    std::optional<rMatReader::MissingScope> missing;
    if (componentClass) missing.emplace();
    bool read = false;
    try {
      read = node->Read(stream);
    } catch (const rMessage& m) {
      context.reset();
      rMessage wrapped = WrapNode(level, m, node, cls);
      DiscardFailed(node, parent);
      m_status = rString(rxlt("Failed to load node"));
      throw wrapped;
    }
    if (!read) {
      context.reset();
      rString which = NodeDetail(node, cls);
      DiscardFailed(node, parent);
      m_status = rString(rxlt("Failed to load node"));
      rMessage failed(m_status, level);
      failed.SetDetail(which);
      throw failed;
    }
    if (missing) {
      const char* called = node->GetName(nullptr);
      for (const rString& material : missing->Names())
        messages->AddWarning(rString(rxlt("Component '%1' uses the material '%2', which the material library does "
                                          "not hold; it shows in the default colour",
                                          called ? called : "", material.c_str())));
      missing.reset();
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
    if (context) context->Restore();
    return node;
  }
  if (which == 5) {
    rString uri;
    if (!uri.Read(*stream)) Fail("Missing URI in Inline", level);
    rString target;
    if (!InlineTarget(stream, uri, target)) {
      m_status = rString(rxlt("Inline reference outside the archive: %1", Excerpt(uri.c_str(), 200).c_str()));
      throw rMessage(m_status, level);
    }
    auto* inlineMessages = dynamic_cast<rMessageContext*>(stream->GetContext("Messages"));
    try {
      return Load(target.c_str(), parent, inlineMessages);
    } catch (const rMessage& m) {
      throw level.Wrap(m);
    }
  }
  m_status = rString(rxlt("Unknown Token")) + "\"" + (keyword ? keyword : "") + "\"";
  throw rMessage(m_status, level);
}

void rSimNodeLoader::Discard(rSimNode* node) {
  std::unique_ptr<rSimNode> owned(node);
  try {
    rsimnode_detail::ResolveEveryBehaviour every;
    node->ResolveFunctions();
  } catch (const rMessage&) {
  }
  node->UpdateInterfaceConnections();
  node->ResetNodeNumbering();
  node->FinalizeFunctions();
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
  try {
    node->ResolveFunctions();
    debug->AddDebug(rString(rxlt("Regenerating visualization")));
    node->EvaluateNodeTree(true);
    node->UpdateGraph(false);
    node->UpdateInterfaceConnections();
    node->ResetNodeNumbering();
    node->FinalizeFunctions();
  } catch (const rMessage&) {
    // Nothing of the failed read stays.
    DiscardFailed(node, nullptr);
    throw;
  }
  return node;
}

// --- files being read ---

rSimOpenFile::rSimOpenFile(const rString& uri) {
  std::string key = FileKey(uri);
  for (const std::string& open : openFiles)
    if (open == key) {
      refusal_ = Cycle;
      return;
    }
  if (int(openFiles.size()) >= MaxDepth) {
    refusal_ = TooDeep;
    return;
  }
  openFiles.push_back(std::move(key));
}

rSimOpenFile::~rSimOpenFile() {
  if (refusal_ == None) openFiles.pop_back();
}

rSimNode* rSimNodeLoader::Load(const char* uri, rSimNode* parent, rMessageContext* messages) {
  rString text(uri ? uri : "");
  rMessageLevel level(rString(rxlt("Reading stream")) + ": " + rUri(text).GetShownText(), messages);
  // A file that inlines itself, directly or through others, would recurse
  // without end: it stops the load instead.
  rSimOpenFile guard(text);
  if (guard.GetRefusal() == rSimOpenFile::Cycle) {
    m_status = rString(rxlt("Inline reference forms a cycle: %1", text.c_str()));
    throw rMessage(m_status, level);
  }
  if (guard.GetRefusal() == rSimOpenFile::TooDeep) {
    m_status = rString(rxlt("Inline references nested too deeply: %1", text.c_str()));
    throw rMessage(m_status, level);
  }
  // Only a regular file of bounded size is opened: a device or a FIFO
  // fails the stream with the reason instead of blocking.
  std::unique_ptr<rStream> stream(rUri(text).OpenNamed(0));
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
