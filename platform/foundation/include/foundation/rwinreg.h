#pragma once
// "winreg:" addresses: the values that the program reads as registry values,
// served from where this platform keeps them. An address names a root, a key
// path and a value, separated by "\" (or "/", as rUri writes it):
//   winreg:HKEY_LOCAL_MACHINE\SOFTWARE\<Org>\<App>\<Value>
//     (or HKEY_CURRENT_USER): <Value> of the section [General] of the
//     settings file <config>/<Org>/<App>.ini, where <config> is
//     $XDG_CONFIG_HOME, else $HOME/.config; the text, unquoted;
//   winreg:HKEY_CURRENT_USER\Software\Microsoft\Windows\CurrentVersion
//   \Internet Settings\<Value>: the user's proxy from the process
//     environment: "ProxyEnable" four bytes (a little-endian integer, 1 when
//     "http_proxy" (or "HTTP_PROXY") is set and not empty, else 0),
//     "ProxyServer" that proxy's text without a trailing "/", "ProxyOverride"
//     the text of "no_proxy" (or "NO_PROXY") with every "," turned into ";".
// Root, key and value names compare ignoring case. A value that is not there
// cannot be opened; values are read only.
#include "foundation/rstring.h"

class rStream;

// The bytes of the value an address (with or without "winreg:") names;
// false, with the reason in why (when given), when there is none.
bool rReadWinRegValue(const rString& address, std::string& bytes, rString* why = nullptr);

// A stream over those bytes (binary), or a failed stream with the reason.
rStream* rOpenWinRegValue(const rString& address);
