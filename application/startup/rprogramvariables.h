#pragma once
// The variable types the program adds to those of the simulation library
// (the button variable, step variables over vectors and matrices, and
// enumerations over real numbers and texts): entered in the variable factory
// by their type names, so that a stored variable block of one of them is read
// back instead of dropped as an unknown type. The program's one place for
// them: rStartup::BeforeApplication calls it before any file is read.
// Idempotent; the entries stay for the life of the process.
void rRegisterProgramVariables();
