/*
 * Keeps two process-wide tables, write handlers and readers, keyed by lower-cased scheme and
 * guarded by one mutex. Opening copies the callback out under the lock and uses it only after the
 * lock is released, so a callback may itself install or look up others. Written text reaches its
 * handler when the returned stream is deleted, not before.
 */
#include "foundation/rschemehandler.h"

#include <map>
#include <mutex>
#include <string>
#include <utility>

#include "foundation/rarchive.h"
#include "foundation/rstream.h"

namespace {

// Left undestroyed like the tables it guards. It is not recursive, so Find and FindReader must not
// be called while it is held.
std::mutex& HandlerMutex() {
  static std::mutex* m = new std::mutex;
  return *m;
}

// Never destroyed: a stream may be deleted while the statics go away.
std::map<std::string, rSchemeHandler::Handler>& Handlers() {
  static auto* handlers = new std::map<std::string, rSchemeHandler::Handler>;
  return *handlers;
}

std::map<std::string, rSchemeHandler::Reader>& Readers() {
  static auto* readers = new std::map<std::string, rSchemeHandler::Reader>;
  return *readers;
}

std::string Key(const rString& scheme) { return scheme.Lower().Str(); }

rSchemeHandler::Handler Find(const rString& scheme) {
  std::lock_guard lock(HandlerMutex());
  auto it = Handlers().find(Key(scheme));
  // Returned by value, so the caller's handler keeps working if Install replaces the entry a
  // moment later.
  return it == Handlers().end() ? rSchemeHandler::Handler() : it->second;
}

// Collects what is written and hands it over when deleted.
class rHandedStream : public rMemoryStream {
public:
  rHandedStream(rString address, rSchemeHandler::Handler handler)
      : address_(std::move(address)), handler_(std::move(handler)) {
    SetUriText(address_);
  }
  ~rHandedStream() override {
    // The rMemoryStream base is still alive in this body, so the collected text can be read. The
    // handler runs inside a destructor and must not throw.
    const rString text(GetText());
    if (handler_) handler_(address_, text);
  }

private:
  rString address_;
  rSchemeHandler::Handler handler_;
};

}  // namespace

rSchemeHandler::Handler rSchemeHandler::Install(const rString& scheme, Handler handler) {
  std::lock_guard lock(HandlerMutex());
  auto& handlers = Handlers();
  auto it = handlers.find(Key(scheme));
  // The old handler is moved out, and its spent entry is then overwritten or erased; passing an
  // empty handler uninstalls.
  Handler previous = it == handlers.end() ? Handler() : std::move(it->second);
  if (handler)
    handlers[Key(scheme)] = std::move(handler);
  else if (it != handlers.end())
    handlers.erase(it);
  return previous;
}

bool rSchemeHandler::IsHandled(const rString& scheme) { return bool(Find(scheme)); }

rStream* rSchemeHandler::OpenForWriting(const rString& scheme, const rString& address) {
  Handler handler = Find(scheme);
  if (!handler)
    return rNewFailedStream(address, Format("Cannot open \"%s\": no handler for this address", address.c_str()));
  return new rHandedStream(address, std::move(handler));
}

rSchemeHandler::Reader rSchemeHandler::InstallReader(const rString& scheme, Reader reader) {
  std::lock_guard lock(HandlerMutex());
  auto& readers = Readers();
  auto it = readers.find(Key(scheme));
  Reader previous = it == readers.end() ? Reader() : std::move(it->second);
  if (reader)
    readers[Key(scheme)] = std::move(reader);
  else if (it != readers.end())
    readers.erase(it);
  return previous;
}

namespace {

rSchemeHandler::Reader FindReader(const rString& scheme) {
  std::lock_guard lock(HandlerMutex());
  auto it = Readers().find(Key(scheme));
  return it == Readers().end() ? rSchemeHandler::Reader() : it->second;
}

}  // namespace

bool rSchemeHandler::IsReadable(const rString& scheme) { return bool(FindReader(scheme)); }

rStream* rSchemeHandler::OpenForReading(const rString& scheme, const rString& address) {
  Reader reader = FindReader(scheme);
  // A reader that returns null gives the same failed stream as an unknown scheme.
  rStream* s = reader ? reader(address) : nullptr;
  if (!s) return rNewFailedStream(address, Format("Cannot open \"%s\": no handler for this address", address.c_str()));
  return s;
}

rString rSchemeHandler::PercentEncode(const rString& text) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string out;
  // Unsigned bytes keep both hex indexes within 0 to 15: a space (0x20) becomes "%20", and the
  // byte 0xC3 becomes "%C3".
  for (unsigned char c : text.View()) {
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
        c == '_' || c == '~') {
      out += char(c);
    } else {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 15];
    }
  }
  return rString(out);
}
