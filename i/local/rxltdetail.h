#pragma once
// Internals of the localisation unit, for its tests.

// Forgets the loaded table and the address of the last load attempt, so that
// the next rxlt loads again with the current settings.
void rxltUnload();

// The ring buffer size of each thread, in bytes.
constexpr unsigned long rxltRingSize = 32768;
