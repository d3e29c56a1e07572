#pragma once
// Commands that take a typed argument record.
//
//   class rUniqueNameCommand : public rTCommand1<rString&> {
//     ...  void Work() { if (auto* p = GetParam()) p->Get1() += "_2"; }
//   };
//   rString name("Robot");
//   manager.Execute(&cmd, 3, new rTEventParam1<rString&>(name));  // name is "Robot_2"
//
// The command data is an rTEventParamN record with the same argument types;
// a reference argument is held by address, so what the command writes to it
// lands in the caller's variable. GetParam answers null when there is no
// record or the record has other argument types.
#include "rt/rtcmdevent.h"
#include "service/rcommand.h"

template <class Param>
class rTCommandBase : public rCommand {
public:
  explicit rTCommandBase(rCommand::Type type) : rCommand(type) {}

  // The caller's record; it stays the caller's (the manager frees the
  // records it was handed).
  void SetCommandData(void* data) override { commandData = data; }
  void* GetCommandData() override { return commandData; }

  // The record as its typed form, or null.
  Param* GetParam() const {
    return commandData ? dynamic_cast<Param*>(static_cast<rEventParam*>(commandData)) : nullptr;
  }

  void* commandData = nullptr;
};

template <class T1>
class rTCommand1 : public rTCommandBase<rTEventParam1<T1>> {
public:
  using Param = rTEventParam1<T1>;
  explicit rTCommand1(rCommand::Type type = rCommand::RunOnce) : rTCommandBase<Param>(type) {}
};

template <class T1, class T2>
class rTCommand2 : public rTCommandBase<rTEventParam2<T1, T2>> {
public:
  using Param = rTEventParam2<T1, T2>;
  explicit rTCommand2(rCommand::Type type = rCommand::RunOnce) : rTCommandBase<Param>(type) {}
};

template <class T1, class T2, class T3>
class rTCommand3 : public rTCommandBase<rTEventParam3<T1, T2, T3>> {
public:
  using Param = rTEventParam3<T1, T2, T3>;
  explicit rTCommand3(rCommand::Type type = rCommand::RunOnce) : rTCommandBase<Param>(type) {}
};

template <class T1, class T2, class T3, class T4>
class rTCommand4 : public rTCommandBase<rTEventParam4<T1, T2, T3, T4>> {
public:
  using Param = rTEventParam4<T1, T2, T3, T4>;
  explicit rTCommand4(rCommand::Type type = rCommand::RunOnce) : rTCommandBase<Param>(type) {}
};
