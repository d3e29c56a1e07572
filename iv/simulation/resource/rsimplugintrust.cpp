/*
 * Tells library locations from plain class names by their characters alone, and builds the
 * messages that explain why a library did not load. ReportRefused and FactoryFailure take their
 * detail from the plug-in loader's last error, so they belong directly after the failed load.
 * RefusedLocation works its reason out from the location itself and asks the file system only
 * about local paths.
 */
#include "simulation/resource/rsimplugintrust.h"

#include <sys/stat.h>

#include <cctype>

#include "foundation/rdllloader.h"
#include "foundation/ruri.h"
#include "local/rxlt.h"
#include "rt/rtdllfactory.h"
#include "scene/rmessage.h"
#include "simulation/resource/rsimtokens.h"

namespace rSimPlugins {

bool IsLibraryLocation(const rString& name) {
  const std::string& s = name.Str();
  // A dot already decides here, so the scheme check below has no need to accept one.
  if (s.find_first_of("/\\.") != std::string::npos) return true;
  // A scheme: letters, digits, '+', '-' or '.', then a single ':'.
  std::size_t colon = s.find(':');
  if (colon == std::string::npos || colon == 0) return false;
  if (colon + 1 < s.size() && s[colon + 1] == ':') return false;
  for (std::size_t i = 0; i < colon; ++i) {
    // isalnum is undefined for negative values, which a plain char above 127 can be.
    unsigned char c = static_cast<unsigned char>(s[i]);
    if (!std::isalnum(c) && c != '+' && c != '-') return false;
  }
  return true;
}

void ReportRefused(rStream* s, const rString& location, const rString& reason) {
  rString text(rxlt("Library '%1' was not loaded: only plug-ins in the trusted plug-in folders are loaded",
                    location.c_str()));
  // The caller's reason wins, then the loader's detail, then its general error; if all are empty
  // the message goes out without a detail.
  rString detail = reason.IsEmpty() ? rDllLoader::GetLastErrorDetail() : reason;
  if (detail.IsEmpty()) detail = rDllLoader::GetLastError();
  rMessageContext* messages = rSimTokens::MessagesOf(s);
  if (detail.IsEmpty())
    messages->AddError(text);
  else
    messages->AddError(rMessage(text, detail, 0));
}

rMessage FactoryFailure(std::uint8_t status, const rString& factoryMessage) {
  rString detail;
  if (status == rTDllFactory<int>::LoadError) detail = rDllLoader::GetLastErrorDetail();
  return rMessage(factoryMessage, detail, rMessage::Highlight);
}

rMessage RefusedLocation(const rUri& location) {
  const char* reason = "not a library inside a trusted plug-in folder";
  const rString& scheme = location.GetScheme();
  if (location.HasFragment()) {
    reason = "an archive entry is never loaded as a library";
  } else if (!scheme.IsEmpty() && scheme != "file") {
    reason = "not a local file";
  } else {
    // A path that exists keeps the initial reason, that it lies outside the trusted folders.
    rString path = location.GetLocalPath();
    struct stat st;
    if (path.IsEmpty())
      reason = "not a library path";
    else if (::stat(path.c_str(), &st) != 0)
      reason = "no such library file";
  }
  return rMessage(rString(rxlt("Dll loading error")), rString(rxlt(reason)) + ": " + location.GetShownText(),
                  rMessage::Highlight);
}

}  // namespace rSimPlugins
