#pragma once
// rLayoutReader: the layout reader modules (module type 9) and the entry
// point through which every layout or component file is loaded.
//
// A reader module recognises a file format by a sample of the file's first
// bytes (CanHandle) and reads it (ReadLayout). Modules come from plug-in
// libraries (entries "LRGetSampleSize", "LRGetFilter", "LRCanHandle",
// "LRRead"), from their XML descriptions, or are made in code by subclasses.
// The library itself installs one built-in module, rNativeLayoutReader, that
// accepts the native text ("#!COMPONENT") and hands it to rSimLayoutLoader.
//
// Read(uri, ...) opens a file bare or inside its zip container (the entry
// "component.dat" names the entry that holds the text), registers the
// component's id in the local catalogue map, reuses an already loaded
// component with the same id (unless cloning_disabled), and reads the rest
// through the first reader module that accepts the file. Every file it opens
// is opened with rUri::OpenNamed: a folder, a device, a FIFO or a file over
// the size limit is refused with the reason.
#include <cstdint>

#include "foundation/rmodule.h"
#include "foundation/rstring.h"
#include "rt/rtsmartrefptr.h"

template <class K>
class rTObjectManager;

class rComponentData;
class rDataChunk;
class rInfoObject;
class rMessageContext;
class rSimNode;
class rStream;
class rUri;

class rLayoutReader : public rModule {
public:
  enum { ModuleType = 9 };
  // Passed on by callers; whether a loaded component is reused depends on
  // cloning_disabled alone.
  enum ShareMode { ShareNone = 0, ShareClasses = 1 };

  // The typeIndex-th module of a package; reads the library at once.
  rLayoutReader(rModPackage* package, int typeIndex);
  // From its XML description ("SAMPLE_SIZE" and "FILTER" children); the
  // library is not asked.
  rLayoutReader(rModPackage* package, const rXMLTree::Element* element);
  // A reader made in code: name, version text, description, sample size and
  // filter.
  rLayoutReader(const char* name, const char* version, const char* description, int sampleSize,
                const char* filter);
  ~rLayoutReader() override;

  // --- virtual operations, in slot order ---
  rXMLTree::Element* Serialize() const override;
  int GetType() const override { return ModuleType; }
  void ReadFromModule() override;
  // The library's "LRRead".
  virtual rSimNode* ReadLayout(rStream* stream, rSimNode* parent, rInfoObject* info);
  // The library's "LRCanHandle".
  virtual bool CanHandle(const rDataChunk& sample, rMessageContext* messages);
  // True when the files this reader reads are layouts that can be written
  // back: a layout read whole into the world takes its file as the layout's
  // address, which Save writes to. A reader whose files only act through the
  // read (a package installs components, a wizard builds one) answers false:
  // such a file never becomes the layout's, so no save writes into it.
  virtual bool ReadsLayoutFiles() const { return true; }
  // True when the last ReadLayout of this reader did nothing because the
  // user declined it (a package whose install window was cancelled): the
  // load then loaded nothing, and an open leaves the world as it was.
  virtual bool LastReadDeclined() const { return false; }

  int GetSampleSize() const { return sampleSize_; }
  const char* GetFilter() const { return filter_.c_str(); }
  static rTObjectManager<rString>* GetManager();

  // The first type-9 module (list order) that accepts the stream's first
  // bytes, or null. When any module asks for a sample, the caller's stream
  // is replaced by one that replays the sample (the caller then reads and
  // deletes only the new stream).
  static rLayoutReader* FindReader(rStream*& stream);
  // FindReader, then that reader's ReadLayout; null when no reader accepts.
  static rSimNode* Read(rStream* stream, rSimNode* parent, rInfoObject* info);
  // The full load of a file; data, when given, receives its component record,
  // and used the reader module that read the file (null when none did: a
  // loaded component was reused, or the load failed). Every failure is an
  // rMessage wrapped at "Reading layout from file: <uri>".
  static rSimNode* Read(const rUri& uri, rSimNode* parent, rInfoObject* info, ShareMode mode, rMessageContext* messages,
                        rTSmartRefPtr<rComponentData>* data, const rLayoutReader** used = nullptr);
  // Reads "component.dat" of the zip container at uri into a new *data and
  // points uri at the entry the record names; a container without the entry
  // leaves both unchanged.
  static void OpenZipResource(rUri& uri, rMessageContext* messages, rComponentData** data);
  // The filters of all reader modules joined by "|".
  static rString GetAllFilters();
  // Kept for callers; they store nothing.
  static rSimNode* FindLayoutNode(const rString& name);
  static bool AddLayoutNode(rSimNode* node, const rString& name);

  static rTObjectManager<rString> layoutmanager;
  // When true, Read always reads the file, even when a component with the
  // same id is loaded already.
  static bool cloning_disabled;

protected:
  class ClassCallback;

  std::int32_t sampleSize_ = 0;
  rString filter_;
};

// The built-in reader of the native text: sample size 12, accepts a file that
// begins with "#!COMPONENT" and reads it with rSimLayoutLoader. The library
// adds one to the module list when it is loaded.
class rNativeLayoutReader : public rLayoutReader {
public:
  rNativeLayoutReader();
  rSimNode* ReadLayout(rStream* stream, rSimNode* parent, rInfoObject* info) override;
  bool CanHandle(const rDataChunk& sample, rMessageContext* messages) override;
};
