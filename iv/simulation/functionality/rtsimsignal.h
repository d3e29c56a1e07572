#pragma once
// The typed signals: rTSimSignal<T> carries one value of type T in the data
// its joined group shares; rTSimBufferSignal<T> carries a queue of T values
// instead, emptied when a run begins and when it ends. Both write and read
// exactly the lines of rSimSignal: values are never stored, and a loaded or
// copied signal starts from a new data object with the type's default.
//
// | class                          | type name                      |
// | rTSimSignal<bool>              | "rSimBoolSignal"               |
// | rTSimSignal<int>               | "rSimIntSignal"                |
// | rTSimSignal<double>            | "rSimDoubleSignal"             |
// | rTSimSignal<rString>           | "rSimStringSignal"             |
// | rTSimSignal<rMatrix>           | "rSimMatrixSignal"             |
// | rTSimSignal<rFrame*>           | "rSimFramePtrSignal"           |
// | rTSimSignal<rSimResource*>     | "rSimResourcePtrSignal"        |
// | rTSimSignal<rFunctionality*>   | "rSimFunctionalityPtrSignal"   |
// | rTSimBufferSignal<bool>        | "rSimBufferBoolSignal"         |
// | rTSimBufferSignal<int>         | "rSimBufferIntSignal"          |
// | rTSimBufferSignal<double>      | "rSimBufferDoubleSignal"       |
// | rTSimBufferSignal<rString>     | "rSimBufferStringSignal"       |
// | rTSimBufferSignal<rFrame*>     | "rSimBufferFramePtrSignal"     |
// | rTSimBufferSignal<rSimResource*> | "rSimBufferResourcePtrSignal" |
//
// Pointer values are plain pointers: the data neither owns nor watches them.
#include "foundation/rmatrix.h"
#include "foundation/rstring.h"
#include "rt/rtlist.h"
#include "simulation/functionality/rsimsignal.h"

class rFrame;
class rSimResource;

template <class T>
class rTSimSignal : public rSimSignal {
public:
  template <class V>
  class rTSimSignalData : public rSimSignal::rSimSignalData {
  public:
    // Every value starts defined: false, 0, 0.0, null, empty, identity.
    rTSimSignalData() : value() {}
    ~rTSimSignalData() override = default;
    V value;
  };
  using Data = rTSimSignalData<T>;

  // A data object of its own.
  rTSimSignal();
  // The source's behaviour lines and listeners, and a new data object: the
  // value is not copied.
  rTSimSignal(const rTSimSignal& o);
  ~rTSimSignal() override;

  const char* GetTypeName() const override;
  rFunctionality* Clone() override;
  rSimSignalData* NewData() override;

  T GetValue() const;
  // Stores the value for the whole group; no listener is told.
  void SetValue(T value);
  // SetValue, then schedules the trigger (also for an unchanged value).
  void SetAndTrigger(T value);
};

template <class T>
class rTSimBufferSignal : public rSimSignal {
public:
  template <class V>
  class rTSimSignalData : public rSimSignal::rSimSignalData {
  public:
    rTSimSignalData() = default;
    ~rTSimSignalData() override = default;
    rTList<V> queue;
  };
  using Data = rTSimSignalData<T>;

  rTSimBufferSignal();
  rTSimBufferSignal(const rTSimBufferSignal& o);
  ~rTSimBufferSignal() override;

  const char* GetTypeName() const override;
  rFunctionality* Clone() override;
  rSimSignalData* NewData() override;
  // The base's, then the queue is emptied.
  void Open(rSimEngine* engine) override;
  void Close(rSimEngine* engine) override;

  // The shared queue. Values are added at the tail and taken from the head.
  rTList<T>& GetQueue();
  int Count();
  void Push(const T& value);
  // The head value, taken out; false on an empty queue.
  bool Pop(T& value);
  void Clear();
};

using rSimBoolSignal = rTSimSignal<bool>;
using rSimIntSignal = rTSimSignal<int>;
using rSimDoubleSignal = rTSimSignal<double>;
using rSimStringSignal = rTSimSignal<rString>;
using rSimMatrixSignal = rTSimSignal<rMatrix>;
using rSimFramePtrSignal = rTSimSignal<rFrame*>;
using rSimResourcePtrSignal = rTSimSignal<rSimResource*>;
using rSimFunctionalityPtrSignal = rTSimSignal<rFunctionality*>;
using rSimBufferBoolSignal = rTSimBufferSignal<bool>;
using rSimBufferIntSignal = rTSimBufferSignal<int>;
using rSimBufferDoubleSignal = rTSimBufferSignal<double>;
using rSimBufferStringSignal = rTSimBufferSignal<rString>;
using rSimBufferFramePtrSignal = rTSimBufferSignal<rFrame*>;
using rSimBufferResourcePtrSignal = rTSimBufferSignal<rSimResource*>;

// The library holds the instances (rtsimsignal.cpp).
extern template class rTSimSignal<bool>;
extern template class rTSimSignal<int>;
extern template class rTSimSignal<double>;
extern template class rTSimSignal<rString>;
extern template class rTSimSignal<rMatrix>;
extern template class rTSimSignal<rFrame*>;
extern template class rTSimSignal<rSimResource*>;
extern template class rTSimSignal<rFunctionality*>;
extern template class rTSimBufferSignal<bool>;
extern template class rTSimBufferSignal<int>;
extern template class rTSimBufferSignal<double>;
extern template class rTSimBufferSignal<rString>;
extern template class rTSimBufferSignal<rFrame*>;
extern template class rTSimBufferSignal<rSimResource*>;
