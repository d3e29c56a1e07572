#pragma once
// Where the catalogue lives ("Moxel.RootUri", the "Local Components" root):
// the "ComponentPath" of the user's settings file
// ($XDG_CONFIG_HOME/Modulons/<version>.ini, read by QSettings), by default
// "<data home>/Modulons <version>". The program and the starter install
// (scripts/install-starter, through the zscomponentfolder helper) both ask
// this unit, so the starter catalogue lands where the catalogue looks,
// whatever the settings file holds. Needs only Qt's core module.
#include "foundation/rstring.h"
#include "foundation/ruri.h"

// The folder's text as the settings give it, else the default (also for a
// value rComponentFolder refuses as no folder's name).
rString rComponentPath(const rString& version);
// The folder as a "file:" URI that ends in a folder and whose local path is
// exactly the folder the settings name, whatever its names hold ("#", "%",
// a backslash, a tab). A value the program cannot take as a folder's name
// is refused and the default folder is used: a list (a comma outside
// quotes), a value that is no text ("@Invalid()"), one holding a NUL (it
// would cut the name short wherever the program passes it on) and one that
// is not an absolute path (it would name a folder at the file system's
// root). Why goes to *refusal when given (empty when the value was taken).
rUri rComponentFolder(const rString& version, rString* refusal = nullptr);
