#pragma once
// The controller hosts the user agreed to call, kept in the environment
// ("Nex.ConfirmedHosts", one per line), and a host as a question shows it.
// A host is kept whole, whatever it holds: a backslash is written "\\", a
// line break "\n" and a carriage return "\r", so that a host text with line
// breaks in it is one host when read back, never several. GUI thread.
#include <vector>

#include "foundation/rstring.h"

// The hosts agreed to, in the order they were agreed to.
std::vector<rString> NexConfirmedHosts();
// Adds host to the hosts agreed to.
void NexRememberHost(const rString& host);
// Forgets every host agreed to.
void NexForgetConfirmedHosts();
// A host as the question shows it: on one line, its line breaks and other
// control characters written out, and cut in the middle where it would not
// fit the box, so that both its start and its end show.
rString NexShownHost(const rString& host);
