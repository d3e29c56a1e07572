#pragma once
// The sources of the material flow. rResourceCreator and rResourceFeeder
// read a template component from a component file, keep one prepared copy
// of it, and at every interval offer that copy to the behaviour behind their
// "Output"; an accepted copy is sent on and a fresh one prepared, until the
// number of created parts reaches the limit. A signal makes one part at
// once.
//
// The creator is a container behaviour whose parameters are behaviour
// variables and which stores its template inside the saved layout (as a
// saveable); a refused offer is retried after 0.25 s. The feeder keeps its
// interval and limit in the component's variable space and only a reference
// to the template file; a refused offer is retried after a whole interval.
//
// Neither takes parts in: both refuse what is offered at their port.
#include <cstdint>

#include "foundation/rstring.h"
#include "rt/rtpointervariable.h"
#include "rt/rtvariable.h"
#include "scene/rsaveable.h"
#include "simulation/functionality/rcontainerfunctionality.h"
#include "simulation/functionality/rsimconnection.h"

// Reads a component file as a template; null on failure, which is reported
// to the message context: a template that does not read does not abort the
// load around it. With raise set, the reader's failure (a file that does not
// open or read, or holds no component) is thrown as an rMessage to the
// caller instead; a refused cycle or nesting is reported either way. reader names the component and behaviour
// that read it in messages (rBehaviourName; empty: "a component"). A file already being read
// on this thread (a template that names itself, templates or Inline files
// that name each other) is refused as a cycle (rSimOpenFile); only a
// regular file of bounded size is opened (rUri::OpenNamed). cycle (may be
// null) is set when the file was refused as a cycle: a behaviour keeps that
// answer (rTemplateCycle) rather than asking again later, when the chain is
// no longer open and the read would succeed.
rSimResource* rReadComponentTemplate(const rString& file, const rString& reader = rString(), bool* cycle = nullptr,
                                     bool raise = false);
// A file a template reader was refused as a cycle. The refusal is kept and
// copied with the behaviour: the parts made from a template carry copies of
// its behaviours, and one that read its file again at run time (no chain
// open then) would make parts that make parts without end.
class rTemplateCycle {
public:
  // rReadComponentTemplate, remembering a refusal as a cycle (and
  // forgetting it after a read that succeeds).
  rSimResource* Read(const rString& file, const rString& reader, bool raise = false);
  bool Blocks(const rString& file) const { return !file_.IsEmpty() && file == file_; }

private:
  rString file_;
};
// A behaviour as messages name it: "<component>::<behaviour>" as far as
// they have names, else its type name.
rString rBehaviourName(rFunctionality* behaviour);

class rResourceCreator : public rContainerFunctionality, public rSaveable {
public:
  rResourceCreator();
  // Settings, the port in its stored form, the name and an own copy of the
  // template; no prepared part, count 0.
  rResourceCreator(const rResourceCreator& o);
  ~rResourceCreator() override;

  const char* GetTypeName() const override { return "rResourceCreator"; }
  std::uint16_t Connections() override { return 1; }
  rSimConnection* GetConnection(std::uint16_t port) override;
  void Resolve() override;
  void Evaluate() override {}
  void Configure(rSimEngine* engine) override;
  void Open(rSimEngine* engine) override;
  void Close(rSimEngine* engine) override;
  void Turn(bool on) override;
  void Reschedule(rSimResource*) override {}
  // A part sent into the creator rests with it (in no place of the tree).
  void Add(rSimResource* part, std::uint16_t) override;
  void Add(rSimResource*, const rMatrix*) override {}
  void Remove(rSimResource* part) override;
  bool CheckCapacity(rSimResource* part, const rMatrix* pose, double* retry) override;
  // Always accepts: a line ending at a source leaves its parts there.
  bool CheckCapacity(rSimResource* part, std::uint16_t port, double* retry) override;
  rSimConnection* Destination(rSimResource*) override { return &output_; }
  void ProcessSignal(rSimSignal* signal) override;
  double ProcessEvent(rSimEvent* event, rSimEvent::Type* next) override;
  void Update(double) override {}
  rFunctionality* Clone() override { return new rResourceCreator(*this); }
  bool ReadToken(rStream* s, rString& key) override;
  bool WriteContent(rStream* s) override;

  // --- rSaveable: the template as a "COMPONENT" stream ---
  bool SaveToStream(rStream* stream) override;
  rString GetSaveName() override;
  bool HasChanged() override;
  bool CanCopy() override { return false; }
  bool CanSave() override;

  // Reads the template from a file; on failure the old one stays and the
  // reason goes to the message context. True on success.
  bool SetTemplate(const char* file);
  // Takes the component as the template, without reading; the old one is
  // not deleted: it is the caller's.
  void SetTemplate(rSimResource* component);
  rSimResource* GetTemplate() const { return template_; }
  rSimResource* GetPreparedPart() const { return prepared_; }
  int GetCount() const { return count_; }
  int GetReceivedCount() const { return received_.count; }
  rSimEvent* GetTimer() { return &timer_; }

  rTVariable<rUri>& Part() { return part_; }
  rTVariable<double>& Interval() { return interval_; }
  rTVariable<int>& Limit() { return limit_; }

private:
  void AddCreatorVariables();
  // Offers the prepared part now; true when it was accepted and sent.
  bool Offer(rSimEngine* engine, double time);
  void ScheduleTimer(double time);

  rSimConnection output_;
  rSimEvent timer_;
  rTVariable<rUri> part_;
  rTVariable<double> interval_;
  rTVariable<int> limit_;
  rTReferenceVariable<rFunctionality> connections_;
  rSimResource* template_ = nullptr;  // owned
  rSimResource* prepared_ = nullptr;  // owned until sent
  rTemplateCycle cycle_;
  // Parts sent into the creator: they rest here until the run closes or the
  // creator goes, which deletes them.
  rTDLinkList<rSimEvent> received_;
  int count_ = 0;
};

class rResourceFeeder : public rFunctionality {
public:
  rResourceFeeder();
  rResourceFeeder(const rResourceFeeder& o);
  ~rResourceFeeder() override;

  void SetName(const char* name) override;
  const char* GetTypeName() const override { return "rResourceFeeder"; }
  std::uint16_t Connections() override { return 1; }
  rSimConnection* GetConnection(std::uint16_t port) override;
  void Resolve() override;
  void Associate() override;
  void UnAssociate() override;
  void Configure(rSimEngine* engine) override;
  void Open(rSimEngine* engine) override;
  void Close(rSimEngine* engine) override;
  void Turn(bool) override {}
  void Reschedule(rSimResource*) override {}
  // A part sent into the feeder rests with it, held in no place of the tree.
  void Add(rSimResource* part, std::uint16_t port) override;
  void Add(rSimResource*, const rMatrix*) override {}
  // A sent part is taken over: it leaves the list of parts in flight.
  void Remove(rSimResource* part) override;
  bool CheckCapacity(rSimResource* part, const rMatrix* pose, double* retry) override;
  // Accepts every part sent into its port; its arrival raises
  // "SignalReceived".
  bool CheckCapacity(rSimResource* part, std::uint16_t port, double* retry) override;
  int GetReceivedCount() const { return received_.count; }
  rSimConnection* Destination(rSimResource*) override { return &output_; }
  void ProcessSignal(rSimSignal* signal) override;
  double ProcessEvent(rSimEvent* event, rSimEvent::Type* next) override;
  void Update(double) override {}
  rFunctionality* Clone() override { return new rResourceFeeder(*this); }
  bool ReadToken(rStream* s, rString& key) override;
  bool WriteContent(rStream* s) override;

  // Reads the template; on failure the feeder is left without one and the
  // reader's failure is thrown (an rMessage). True on success; false when
  // the file was refused as a cycle (reported).
  bool SetTemplate(const char* file);
  // Takes the component as the template, without reading; the old one is
  // not deleted: it is the caller's.
  void SetTemplate(rSimResource* component);
  rSimResource* GetTemplate() const { return template_; }
  int GetCount() const { return count_; }
  rSimEvent* GetTimer() { return &timer_; }
  rTVariable<double>& Interval() { return interval_; }
  rTVariable<int>& Limit() { return limit_; }
  rTSimSignal<bool>* GetSignalReceived() const { return signalReceived_.Get(); }
  rPersistantUri& TemplateFile() { return file_; }

private:
  bool Offer(rSimEngine* engine, double time);

  rTSmartPtr<rTSimSignal<bool>> signalReceived_;
  std::int32_t signalId_ = 0;  // the stored id until Resolve
  rSimConnection output_;
  rSimEvent timer_;
  rPersistantUri file_;
  rTemplateCycle cycle_;
  rTVariable<double> interval_;
  rTVariable<int> limit_;
  rSimResource* template_ = nullptr;
  rSimResource* prepared_ = nullptr;
  // Parts sent but not yet taken over: they belong to nobody else, so the
  // feeder deletes them when the run closes or the feeder goes.
  rTDLinkList<rSimEvent> sent_;
  // Parts sent into the feeder: they rest here until the run closes or the
  // feeder goes, which deletes them.
  rTDLinkList<rSimEvent> received_;
  int count_ = 0;
};
