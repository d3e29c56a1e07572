// The typed signal instances of the library and their entries in the
// behaviour factory's table.
#include "simulation/functionality/rtsimsignal.h"

#include "simulation/functionality/rfunctionalityfactory.h"

namespace {

// The primary template is declared but never defined, so a signal instantiated for a type without
// a specialization below fails to compile instead of getting a wrong type name.
template <class T>
struct SignalName;
template <> struct SignalName<bool> { static constexpr const char* value = "rSimBoolSignal"; [[maybe_unused]] static constexpr const char* buffer = "rSimBufferBoolSignal"; };
template <> struct SignalName<int> { static constexpr const char* value = "rSimIntSignal"; [[maybe_unused]] static constexpr const char* buffer = "rSimBufferIntSignal"; };
template <> struct SignalName<double> { static constexpr const char* value = "rSimDoubleSignal"; [[maybe_unused]] static constexpr const char* buffer = "rSimBufferDoubleSignal"; };
template <> struct SignalName<rString> { static constexpr const char* value = "rSimStringSignal"; [[maybe_unused]] static constexpr const char* buffer = "rSimBufferStringSignal"; };
// A null buffer name marks a value type that has no queue signal. rTSimBufferSignal<rMatrix> would
// still compile, but its GetTypeName would return null.
template <> struct SignalName<rMatrix> { static constexpr const char* value = "rSimMatrixSignal"; [[maybe_unused]] static constexpr const char* buffer = nullptr; };
template <> struct SignalName<rFrame*> { static constexpr const char* value = "rSimFramePtrSignal"; [[maybe_unused]] static constexpr const char* buffer = "rSimBufferFramePtrSignal"; };
template <> struct SignalName<rSimResource*> { static constexpr const char* value = "rSimResourcePtrSignal"; [[maybe_unused]] static constexpr const char* buffer = "rSimBufferResourcePtrSignal"; };
template <> struct SignalName<rFunctionality*> { static constexpr const char* value = "rSimFunctionalityPtrSignal"; [[maybe_unused]] static constexpr const char* buffer = nullptr; };

}  // namespace

// --- rTSimSignal ---

template <class T>
rTSimSignal<T>::rTSimSignal() {
  // The accessors cast the data to Data without a check, so the object installed here must come
  // from this class's own NewData. The qualified call states that; virtual dispatch in a
  // constructor would not reach a further derived class anyway.
  SetData(rTSimSignal::NewData());
}

template <class T>
rTSimSignal<T>::rTSimSignal(const rTSimSignal& o) : rSimSignal(o) {
  SetData(rTSimSignal::NewData());
}

template <class T>
rTSimSignal<T>::~rTSimSignal() = default;

template <class T>
const char* rTSimSignal<T>::GetTypeName() const {
  return SignalName<T>::value;
}

template <class T>
rFunctionality* rTSimSignal<T>::Clone() {
  return new rTSimSignal(*this);
}

template <class T>
rSimSignal::rSimSignalData* rTSimSignal<T>::NewData() {
  return new Data;
}

template <class T>
T rTSimSignal<T>::GetValue() const {
  // The static_cast is unchecked and relies on the data having been made by NewData of the same
  // signal type. A signal without data throws instead of returning a default.
  auto* data = static_cast<Data*>(GetData());
  if (!data) throw rSmartPtrException();
  return data->value;
}

template <class T>
void rTSimSignal<T>::SetValue(T value) {
  auto* data = static_cast<Data*>(GetData());
  if (!data) throw rSmartPtrException();
  data->value = std::move(value);
}

template <class T>
void rTSimSignal<T>::SetAndTrigger(T value) {
  // The value goes in before the trigger is scheduled, so a listener that reads it when told, as
  // rTrackFunctionality::ProcessSignal does through GetValue, finds the new one. There is one
  // slot, not a queue: a 4 set before a listener has read a 3 replaces it.
  SetValue(std::move(value));
  ScheduleTrigger();
}

// --- rTSimBufferSignal ---

template <class T>
rTSimBufferSignal<T>::rTSimBufferSignal() {
  SetData(rTSimBufferSignal::NewData());
}

template <class T>
rTSimBufferSignal<T>::rTSimBufferSignal(const rTSimBufferSignal& o) : rSimSignal(o) {
  // The copy starts with an empty queue of its own; values waiting in the source stay there.
  SetData(rTSimBufferSignal::NewData());
}

template <class T>
rTSimBufferSignal<T>::~rTSimBufferSignal() = default;

template <class T>
const char* rTSimBufferSignal<T>::GetTypeName() const {
  return SignalName<T>::buffer;
}

template <class T>
rFunctionality* rTSimBufferSignal<T>::Clone() {
  return new rTSimBufferSignal(*this);
}

template <class T>
rSimSignal::rSimSignalData* rTSimBufferSignal<T>::NewData() {
  return new Data;
}

template <class T>
void rTSimBufferSignal<T>::Open(rSimEngine* engine) {
  rSimSignal::Open(engine);
  // The queue belongs to the shared data, so this also drops values that another signal of the
  // joined group pushed before this one was opened.
  Clear();
}

template <class T>
void rTSimBufferSignal<T>::Close(rSimEngine* engine) {
  rSimSignal::Close(engine);
  Clear();
}

template <class T>
rTList<T>& rTSimBufferSignal<T>::GetQueue() {
  // The returned reference points into the data object and is valid only as long as that object
  // lives.
  auto* data = static_cast<Data*>(GetData());
  if (!data) throw rSmartPtrException();
  return data->queue;
}

template <class T>
int rTSimBufferSignal<T>::Count() {
  return GetQueue().Count();
}

template <class T>
void rTSimBufferSignal<T>::Push(const T& value) {
  GetQueue().AddTail(value);
}

template <class T>
bool rTSimBufferSignal<T>::Pop(T& value) {
  rTList<T>& queue = GetQueue();
  // On an empty queue the caller's value is left untouched, so the result must be checked before
  // using it.
  if (queue.Count() == 0) return false;
  // The head is copied out before it is removed. After Push(5) and Push(7), Pop yields 5 and
  // leaves a count of 1.
  value = queue.Head();
  queue.RemoveHead();
  return true;
}

template <class T>
void rTSimBufferSignal<T>::Clear() {
  // GetQueue throws without data; returning first lets Open and Close clear a signal that has
  // none.
  if (!GetData()) return;
  rTList<T>& queue = GetQueue();
  while (queue.Count()) queue.RemoveHead();
}

// The member definitions are visible only in this source, so each type in use needs an
// instantiation here, matching the extern declaration in the header, and a SignalName
// specialization.
template class rTSimSignal<bool>;
template class rTSimSignal<int>;
template class rTSimSignal<double>;
template class rTSimSignal<rString>;
template class rTSimSignal<rMatrix>;
template class rTSimSignal<rFrame*>;
template class rTSimSignal<rSimResource*>;
template class rTSimSignal<rFunctionality*>;
template class rTSimBufferSignal<bool>;
template class rTSimBufferSignal<int>;
template class rTSimBufferSignal<double>;
template class rTSimBufferSignal<rString>;
template class rTSimBufferSignal<rFrame*>;
template class rTSimBufferSignal<rSimResource*>;
