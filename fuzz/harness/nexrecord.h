#pragma once
// Records of the controller link: the first byte of the data chooses a
// record the workstation decodes from a controller (a state record or a
// reply the client reads, or one of their parts), the rest is its XDR form.
// A record that decoded whole encodes again, and what that encodes decodes
// and encodes to the same bytes.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "simulation/nex/rnexxdr.h"
#include "support.h"

namespace zsfuzz {

namespace detail {

template <class T>
void DecodeNexRecord(bool (*filter)(XDR*, T*), const std::vector<std::uint8_t>& bytes, const char* what) {
  T first{};
  if (!NexDecode(filter, bytes, first)) return;
  const std::vector<std::uint8_t> encoded = NexEncode(filter, first);
  const auto text = [](const std::vector<std::uint8_t>& b) {
    return std::string_view(reinterpret_cast<const char*>(b.data()), b.size());
  };
  if (encoded.empty()) RoundTripFailed("a decoded record does not encode", what, text(bytes));
  T second{};
  if (!NexDecode(filter, encoded, second)) RoundTripFailed("an encoded record does not decode", what, text(encoded));
  const std::vector<std::uint8_t> again = NexEncode(filter, second);
  if (again != encoded) RoundTripFailed("a record decoded again encodes other bytes", text(encoded), text(again));
}

}  // namespace detail

inline void ReadNexRecord(std::string_view data) {
  if (data.empty()) return;
  const std::vector<std::uint8_t> bytes(data.begin() + 1, data.end());
  switch (static_cast<unsigned char>(data[0]) % 13) {
    case 0: detail::DecodeNexRecord(&XdrNexStateRecord, bytes, "state record"); break;
    case 1: detail::DecodeNexRecord(&XdrNexStatus, bytes, "status reply"); break;
    case 2: detail::DecodeNexRecord(&XdrNexFrameReply, bytes, "frame reply"); break;
    case 3: detail::DecodeNexRecord(&XdrNexPositionReply, bytes, "position reply"); break;
    case 4: detail::DecodeNexRecord(&XdrNexNamedPosition, bytes, "named position"); break;
    case 5: detail::DecodeNexRecord(&XdrNexVariableText, bytes, "variable text"); break;
    case 6: detail::DecodeNexRecord(&XdrNexIndexedFrame, bytes, "indexed frame"); break;
    case 7: detail::DecodeNexRecord(&XdrNexPosition, bytes, "position"); break;
    case 8: detail::DecodeNexRecord(&XdrNexNamePair, bytes, "name pair"); break;
    case 9: detail::DecodeNexRecord(&XdrNexFrameData, bytes, "frame"); break;
    case 10: detail::DecodeNexRecord(&XdrNexText, bytes, "text"); break;
    case 11: detail::DecodeNexRecord(&XdrNexString, bytes, "string"); break;
    default: detail::DecodeNexRecord(&XdrNexInt, bytes, "int"); break;
  }
}

}  // namespace zsfuzz
