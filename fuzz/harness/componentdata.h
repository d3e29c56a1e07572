#pragma once
// "component.dat" text: the record is read as it lies inside a container,
// in a folder of a container, and as a bare file (no file is opened: the
// address only resolves the record's item addresses). A record that read
// writes a text that reads again to the same items; the record is also
// offered as the master of its id.
#include <string>
#include <string_view>

#include "foundation/rexception.h"
#include "foundation/rstream.h"
#include "foundation/ruri.h"
#include "rt/rtsmartrefptr.h"
#include "service/rcomponentdata.h"
#include "support.h"

namespace zsfuzz {

inline void ReadComponentData(std::string_view data) {
  static const char* const kPlaces[] = {"file:///fuzz/pack.nwm#component.dat", "file:///fuzz/pack.nwm#sub/component.dat",
                                        "file:///fuzz/component.dat"};
  for (const char* place : kPlaces) {
    rTSmartRefPtr<rComponentData> record = new rComponentData("kept");
    rMemoryStream s{std::string(data)};
    s.SetUriText(place);
    try {
      s >> *record;
    } catch (const rException&) {
      continue;
    }
    rMemoryStream out;
    out.SetUriText(place);
    out << *record;
    rComponentData again;
    rMemoryStream in(out.GetText());
    in.SetUriText(place);
    try {
      in >> again;
    } catch (const rException& e) {
      RoundTripFailed("a written component record throws on reading", out.GetText(), e.GetError().Str());
    }
    bool same = again.GetId() == record->GetId() && again.GetRevision() == record->GetRevision() &&
                again.GetItemCount() == record->GetItemCount();
    for (int i = 0; same && i < again.GetItemCount(); ++i)
      same = again.GetItem(i)->resource.GetString() == record->GetItem(i)->resource.GetString() &&
             again.GetItem(i)->icon.GetString() == record->GetItem(i)->icon.GetString() &&
             again.GetItem(i)->name == record->GetItem(i)->name;
    if (!same) RoundTripFailed("a component record read back differs", data, out.GetText());
    rTSmartRefPtr<rComponentData> master = rComponentData::GetMaster(record.Get());
  }
}

}  // namespace zsfuzz
