#include "simulation/resource/rlayoutreader.h"

#include <algorithm>
#include <charconv>
#include <memory>

#include "foundation/rarchive.h"
#include "foundation/rbuildbudget.h"
#include "foundation/renvironment.h"
#include "foundation/rsamplebuffer.h"
#include "foundation/rstorable.h"
#include "foundation/rstream.h"
#include "foundation/ruri.h"
#include "local/rxlt.h"
#include "rt/rtcmdevent.h"
#include "rt/rtobjectmanager.h"
#include "scene/rinfoobject.h"
#include "scene/rmessage.h"
#include "scene/rprogresscontext.h"
#include "scene/rsaveable.h"
#include "service/rcomponentdata.h"
#include "simulation/resource/rsimlayoutloader.h"
#include "simulation/resource/rsimnode.h"
#include "simulation/resource/rsimnodeclass.h"
#include "simulation/resource/rsimresource.h"
#include "simulation/resource/rsimresourceclassmanager.h"

rTObjectManager<rString> rLayoutReader::layoutmanager;
bool rLayoutReader::cloning_disabled = false;

namespace {

rString Translated(const char* key) { return rString(rxlt(key)); }

const char* const kLocalMapKey = "Moxel.LocalMap";
const char* const kComponentData = "component.dat";

// The text of a child element, or empty.
rString ChildText(const rXMLTree::Element* element, const char* name) {
  const rXMLTree::Element* child = element ? element->FirstSubElementWithName(name) : nullptr;
  return child ? child->GetText() : rString();
}

// A storable's element under another name, followed by a line break.
void AppendStored(rXMLTree::Element* parent, const char* name, rXMLTree::Element* stored) {
  stored->SetName(name);
  parent->Append(stored);
  parent->AppendText("\n");
}

// Lends a caller's stream to a sample buffer without handing it over: the
// buffer deletes this forwarder, never the caller's stream.
class rBorrowedStream : public rStream {
public:
  explicit rBorrowedStream(rStream* inner) : inner_(inner) {
    SetBinary(inner->IsBinary());
    SetUriText(inner->GetUriText());
    SetDescription(inner->GetDescription());
    SetNumberFormat(inner->GetNumberFormat());
    for (const char* name : {"Messages", "rSaveContext", "Progress", "rStaticComponentContext"})
      if (rStreamContext* c = inner->GetContext(name)) SetContext(name, c);
    // The sample must show the raw first bytes; the buffer skips a
    // signature line itself.
    inner->SetSignatureSkip(false);
    if (inner->GetError()) SetError(inner->GetError(), inner->GetErrorText());
  }

protected:
  std::size_t DoRead(void* buf, std::size_t n) override {
    std::size_t got = inner_->ReadBytes(buf, n);
    if (inner_->GetError() && inner_->GetError() != EndOfStream) SetError(inner_->GetError(), inner_->GetErrorText());
    return got;
  }
  std::size_t DoWrite(const void* data, std::size_t n) override {
    inner_->WriteBytes(data, n);
    return inner_->GetError() ? 0 : n;
  }

private:
  rStream* inner_;
};

}  // namespace

// Gives each component class registered during a read the file's record.
class rLayoutReader::ClassCallback {
public:
  explicit ClassCallback(rComponentData* data) : data_(data) {}
  void OnClassAdded(rSimResourceClass* cls) {
    if (cls) cls->SetComponentData(data_.Get());
  }

private:
  rTSmartRefPtr<rComponentData> data_;
};

// --- construction ------------------------------------------------------------

rLayoutReader::rLayoutReader(rModPackage* package, int typeIndex) : rModule(package, typeIndex) {
  type_ = ModuleType;
  ReadFromModule();
}

rLayoutReader::rLayoutReader(rModPackage* package, const rXMLTree::Element* element) : rModule(package, element) {
  type_ = ModuleType;
  rString size = ChildText(element, "SAMPLE_SIZE");
  size.Trim();
  // A stored int, as Serialize writes it; the sample buffer reads ahead
  // only what the stream holds, however large the size.
  int n = 0;
  auto r = std::from_chars(size.c_str(), size.c_str() + size.Length(), n);
  sampleSize_ = r.ec == std::errc() ? n : 0;
  filter_ = ChildText(element, "FILTER");
}

rLayoutReader::rLayoutReader(const char* name, const char* version, const char* description, int sampleSize,
                             const char* filter)
    : rModule(name, version, description, ModuleType), sampleSize_(sampleSize), filter_(filter) {}

rLayoutReader::~rLayoutReader() = default;

rXMLTree::Element* rLayoutReader::Serialize() const {
  rXMLTree::Element* element = rModule::Serialize();
  AppendStored(element, "SAMPLE_SIZE", rStoreInt(sampleSize_).Serialize());
  AppendStored(element, "FILTER", rStoreString(filter_).Serialize());
  return element;
}

void rLayoutReader::ReadFromModule() {
  rModule::ReadFromModule();
  auto size = reinterpret_cast<int (*)()>(GetEntry("LRGetSampleSize"));
  auto filter = reinterpret_cast<const char* (*)()>(GetEntry("LRGetFilter"));
  sampleSize_ = size();
  const char* f = filter();
  filter_ = rString(f ? f : "");
}

rSimNode* rLayoutReader::ReadLayout(rStream* stream, rSimNode* parent, rInfoObject* info) {
  auto read = reinterpret_cast<rSimNode* (*)(rStream*, rSimNode*, rInfoObject*)>(GetEntry("LRRead"));
  return read(stream, parent, info);
}

bool rLayoutReader::CanHandle(const rDataChunk& sample, rMessageContext* messages) {
  auto can = reinterpret_cast<bool (*)(const rDataChunk&, rMessageContext*)>(GetEntry("LRCanHandle"));
  return can(sample, messages);
}

rTObjectManager<rString>* rLayoutReader::GetManager() { return &layoutmanager; }

rSimNode* rLayoutReader::FindLayoutNode(const rString&) { return nullptr; }
bool rLayoutReader::AddLayoutNode(rSimNode*, const rString&) { return false; }

// --- choosing a reader ---------------------------------------------------------

namespace {

rTQTable<rLayoutReader*> Readers() {
  rModuleList* list = rModuleList::GetGlobal();
  list->WaitForPlugins();
  rTQTable<rLayoutReader*> readers;
  for (rModule* m : list->GetModules(rLayoutReader::ModuleType))
    if (auto* r = dynamic_cast<rLayoutReader*>(m)) readers.Add(r);
  return readers;
}

}  // namespace

rLayoutReader* rLayoutReader::FindReader(rStream*& stream) {
  if (!stream) return nullptr;
  rTQTable<rLayoutReader*> readers = Readers();
  int largest = 0;
  for (rLayoutReader* r : readers) largest = std::max(largest, r->GetSampleSize());
  if (largest <= 0) return nullptr;

  rMessageContext* messages = rMessageContext::GetFrom(stream);
  auto* buffer = new rSampleBuffer(stream, largest);
  stream = buffer;
  for (rLayoutReader* r : readers)
    if (r->CanHandle(buffer->GetSample(), messages)) return r;
  return nullptr;
}

rSimNode* rLayoutReader::Read(rStream* stream, rSimNode* parent, rInfoObject* info) {
  if (!stream) return nullptr;
  // The caller keeps its stream: the sample buffer reads it through a
  // forwarder and is deleted here.
  rStream* borrowed = new rBorrowedStream(stream);
  rStream* s = borrowed;
  rLayoutReader* reader = FindReader(s);
  std::unique_ptr<rStream> own(s);
  return reader ? reader->ReadLayout(s, parent, info) : nullptr;
}

rString rLayoutReader::GetAllFilters() {
  rString all;
  for (rLayoutReader* r : Readers()) {
    const char* f = r->GetFilter();
    if (!f || !*f) continue;
    if (!all.IsEmpty()) all += "|";
    all += f;
  }
  return all;
}

// --- reading a file --------------------------------------------------------------

namespace {

// Reads a component record from an open stream; the stream is the caller's.
rComponentData* ReadRecord(rStream* s) {
  std::unique_ptr<rComponentData> data(new rComponentData);
  *s >> *data;
  return data.release();
}

// The entry the record names, or throws when it names none.
rUri FirstItemTarget(rComponentData* data) {
  rComponentData::Item* item = data ? data->GetItem(0) : nullptr;
  if (!item) throw rMessage(Translated("Bad URI reference in index file"));
  return item->resource;
}

}  // namespace

namespace {

// OpenZipResource, which also answers why "component.dat" did not open
// (a damaged archive, a failed checksum, encryption, an unsupported method
// or simply no such entry); empty when it opened.
rString OpenZipRecord(rUri& uri, rMessageContext* messages, rComponentData** data) {
  rUri index(uri);
  index.SetFragment(kComponentData);
  // The archive's own record is a record like any other: within the
  // record's budget, refused by its size before it is inflated or parsed.
  std::unique_ptr<rStream> s(rComponentData::OpenRecord(index));
  if (messages) messages->AttachTo(s.get());
  if (!s->Assert()) {
    (messages ? messages : rMessageContext::Get())
        ->AddMessage(Translated("Stream not a ZIP file after all, opening normally."));
    return s->GetErrorText();
  }
  std::unique_ptr<rComponentData> record(ReadRecord(s.get()));
  rUri target = FirstItemTarget(record.get());
  if (data) *data = record.release();
  uri = target;
  return rString();
}

// A failure under its own text, with the real reason as its detail.
rMessage WithReason(const char* text, const rString& reason) {
  rMessage m(Translated(text));
  if (!reason.IsEmpty()) m.SetDetail(reason);
  return m;
}

}  // namespace

void rLayoutReader::OpenZipResource(rUri& uri, rMessageContext* messages, rComponentData** data) {
  OpenZipRecord(uri, messages, data);
}

rSimNode* rLayoutReader::Read(const rUri& uri, rSimNode* parent, rInfoObject* info, ShareMode,
                              rMessageContext* messages, rTSmartRefPtr<rComponentData>* data,
                              const rLayoutReader** used) {
  if (used) *used = nullptr;
  rMessageLevel level(Translated("Reading layout from file") + ": " + uri.GetShownText(), messages);
  // All that the load builds (the components of the file and of the files
  // it names, what they draw when evaluated) shares one memory budget.
  rBuildBudget::Scope budget;
  rArchiveModule::Instance archives;
  rUri u(uri);
  rTSmartRefPtr<rComponentData> record;
  bool zip = false;
  rString zipFailure;  // why a container's record did not open

  try {
    {
      std::unique_ptr<rStream> probe(u.OpenNamed(rUri::Binary));
      if (!probe->Assert())
        throw rMessage(Translated("Error opening stream"), probe->GetErrorText(), rMessage::Highlight);
      if (messages) messages->AttachTo(probe.get());
      char head[2] = {0, 0};
      zip = probe->ReadBytes(head, 2) == 2 && head[0] == 'P' && head[1] == 'K';
    }

    if (zip) {
      rComponentData* read = nullptr;
      zipFailure = OpenZipRecord(u, messages, &read);
      record = read;
    } else if (u.GetString().Lower().Pos(kComponentData) >= 0) {
      std::unique_ptr<rStream> s(rComponentData::OpenRecord(u));
      if (messages) messages->AttachTo(s.get());
      record = ReadRecord(s.get());
      u = FirstItemTarget(record.Get());
    } else {
      std::unique_ptr<rStream> s(rComponentData::OpenRecord(rUri(u, kComponentData)));
      if (s->Assert()) {
        if (messages) messages->AttachTo(s.get());
        record = ReadRecord(s.get());
        // The record beside describes this file only when its item names
        // it: another file of the same package (a creator's template, a
        // file a component refers to) is no copy of the package's component.
        rComponentData::Item* item = record ? record->GetItem(0) : nullptr;
        if (!item || item->resource.GetString() != u.GetString()) record = nullptr;
      }
    }

    if (record && !record->GetId().IsEmpty()) {
      const rString id = record->GetId();
      record = rComponentData::GetMaster(record.Get());

      rEnvironment* env = rEnvironment::GetGlobal();
      if (zip && env->IsSet(kLocalMapKey) && !uri.GetScheme().EqualsIC("nwid")) {
        rUri moxel(uri);
        moxel.ChangeScheme("moxel");
        const rString value = moxel.GetString();
        // Other threads read the map: change it only under the lock.
        rEnvironment::WithStoreMap(env, kLocalMapKey, [&](rEnvironment::StoreMap& map) {
          map.Remove(rStoreString(id));
          map.Insert(rStoreString(id), rStoreString(value));
        });
        u.ChangeScheme("nwid");
      }

      if (!cloning_disabled) {
        rSimResourceClassManager::ClassIterator it =
            rSimResourceClassManager::GetGlobal()->FindClassesWithNWID(id);
        if (!it.AtEnd()) {
          if (rSimResource* loaded = (*it).GetComponent()) {
            rSimNode* copy = loaded->SharedCloneTree(nullptr, true);
            copy->EvaluateNodeTree(true);
            if (parent) parent->AddChild(copy);
            return copy;
          }
        }
      }
    }

    if (data && record) *data = record;

    // Contexts outlive the stream that carries them.
    rSaveContext save;
    rProgressContext::Instance progress(level.GetTitle());
    std::unique_ptr<rStream> s(u.OpenNamed(0));
    if (!s->Assert()) throw WithReason("Bad URI reference in index file", s->GetErrorText());
    if (messages) messages->AttachTo(s.get());
    progress.AttachTo(s.get());
    rStream* read = s.release();
    rLayoutReader* reader = FindReader(read);
    s.reset(read);
    if (messages) messages->AttachTo(s.get());
    save.AddToStream(s.get());
    // A file that looked like a container but whose record did not open
    // is usually a damaged one: its reason says more than the format.
    if (!reader) throw WithReason("Layout format not recognized or format not supported", zipFailure);

    ClassCallback callback(record.Get());
    rEventClient listener;
    if (record)
      Connect(rSimResourceClassManager::GetGlobal()->GetClassAddedEvent(), &callback, &ClassCallback::OnClassAdded,
              &listener);
    rSimNode* node = reader->ReadLayout(s.get(), parent, info);
    if (used) *used = reader;
    return node;
  } catch (const rMessage& m) {
    throw level.Wrap(m);
  } catch (const rException& e) {
    // A plug-in reader lacking an entry, or a record that cannot be built.
    throw level.Wrap(rMessage(e.GetError()));
  }
}

// --- the built-in reader of the native text ------------------------------------------

rNativeLayoutReader::rNativeLayoutReader()
    : rLayoutReader("rnativereader", "2.4", "This module reads layout and component files", 12,
                    "Layout and component files (*.nwm *.rsc)|*.nwm;*.rsc") {}

rSimNode* rNativeLayoutReader::ReadLayout(rStream* stream, rSimNode* parent, rInfoObject* info) {
  return rSimLayoutLoader::Load(stream, parent, info);
}

bool rNativeLayoutReader::CanHandle(const rDataChunk& sample, rMessageContext*) {
  return sample.String(0, 11) == "#!COMPONENT";
}
