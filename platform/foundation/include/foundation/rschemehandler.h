#pragma once
// Address schemes that the program serves outside the libraries ("mailto").
//
// While a handler is installed for a scheme, rUri::GetEntry on an address of
// that scheme answers 0 (it exists) instead of 5 (no handler), and rUri::Open
// with a write mode gives a stream that collects what is written; when the
// stream is deleted its text is handed, with the address, to the handler
// (on the thread that deletes the stream). Opening such an address for
// reading gives a failed stream.
//
// Handlers may be installed and asked for from any thread.
#include <functional>

#include "foundation/rstring.h"

class rStream;

class rSchemeHandler {
public:
  // Called with the address opened and the text written to it.
  using Handler = std::function<void(const rString& address, const rString& text)>;

  // Installs the handler of a scheme (compared ignoring case, without ":");
  // an empty handler removes it. Answers the previous one.
  static Handler Install(const rString& scheme, Handler handler);
  static bool IsHandled(const rString& scheme);
  // The stream for a write to address (see above); a failed stream when the
  // scheme has no handler.
  static rStream* OpenForWriting(const rString& scheme, const rString& address);

  // Reading: the reader of a scheme answers a new stream over what an
  // address holds, or a failed stream with the reason (never null). While
  // one is installed, rUri::Open with a read mode on an address of that
  // scheme hands the address to it. An empty reader removes it; answers the
  // previous one.
  using Reader = std::function<rStream*(const rString& address)>;
  static Reader InstallReader(const rString& scheme, Reader reader);
  static bool IsReadable(const rString& scheme);
  // The reader's stream; a failed stream when the scheme has no reader.
  static rStream* OpenForReading(const rString& scheme, const rString& address);

  // The text with every byte that is not an unreserved character of an
  // address (letters, digits, "-", ".", "_", "~") written as "%XX"
  // (upper-case hex of the UTF-8 byte).
  static rString PercentEncode(const rString& text);
};
