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
// a backslash). A value the program cannot take as that folder is refused
// and the default folder is used: a relative path (it would hang on the
// folder the program happens to start in), one with a control character
// (a tab, a line end, a NUL: no address of the program holds one), a list
// (a comma outside quotes) and a value that is no text ("@Invalid()"). Why goes to
// *refusal when given (empty when the value was taken).
rUri rComponentFolder(const rString& version, rString* refusal = nullptr);
