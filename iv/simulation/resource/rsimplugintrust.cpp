#include "simulation/resource/rsimplugintrust.h"

#include <cctype>

#include "foundation/rdllloader.h"
#include "local/rxlt.h"
#include "scene/rmessage.h"
#include "simulation/resource/rsimtokens.h"

namespace rSimPlugins {

bool IsLibraryLocation(const rString& name) {
  const std::string& s = name.Str();
  if (s.find_first_of("/\\.") != std::string::npos) return true;
  // A scheme: letters, digits, '+', '-' or '.', then a single ':'.
  std::size_t colon = s.find(':');
  if (colon == std::string::npos || colon == 0) return false;
  if (colon + 1 < s.size() && s[colon + 1] == ':') return false;
  for (std::size_t i = 0; i < colon; ++i) {
    unsigned char c = static_cast<unsigned char>(s[i]);
    if (!std::isalnum(c) && c != '+' && c != '-') return false;
  }
  return true;
}

void ReportRefused(rStream* s, const rString& location, const rString& reason) {
  rString text(rxlt("Library '%1' was not loaded: only plug-ins in the trusted plug-in folders are loaded",
                    location.c_str()));
  rString detail = reason.IsEmpty() ? rDllLoader::GetLastErrorDetail() : reason;
  if (detail.IsEmpty()) detail = rDllLoader::GetLastError();
  rMessageContext* messages = rSimTokens::MessagesOf(s);
  if (detail.IsEmpty())
    messages->AddError(text);
  else
    messages->AddError(rMessage(text, detail, 0));
}

}  // namespace rSimPlugins
