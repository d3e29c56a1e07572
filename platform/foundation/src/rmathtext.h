#pragma once
// Number lists of the vector and matrix text forms (internal to the library).
#include <string_view>

#include "foundation/rstring.h"

class rStream;

// Exactly n numbers separated by blanks, leading and trailing blanks allowed;
// out is written only when the whole text is good.
bool rParseNumberList(std::string_view text, double* out, int n);
// The numbers in the shortest round-trip form, separated by single blanks.
rString rNumberListText(const double* v, int n);
// Writes the numbers through the stream's number format.
void rWriteNumberList(rStream& s, const double* v, int n);
// Reads n numbers; out is written only when all were read, the stream fails otherwise.
bool rReadNumberList(rStream& s, double* out, int n);
