#pragma once
// The OpenGL format of every view of the program: a 2.1 compatibility
// context, so that the legacy drawing of the renderer works on Mesa. It must
// be set before the application object exists.
void SetDefaultGLFormat();
