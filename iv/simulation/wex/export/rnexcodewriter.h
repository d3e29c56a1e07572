#pragma once
// The Nexcode text of one robot program statement, and the small rules the
// whole export shares.
//
// WriteNexcodeStatement writes one statement into the controller program
// pair that an export (rNexcodeExport, rnexcodeexport.h) is producing:
// declarations into the data file, an inline-form fold into the source
// file. The statement's kind is found by class; each kind has one fixed
// template of lines, every line ended by CR LF. Kinds without a controller
// form (home, grasp, release) write nothing.
//
// Motion statements carry the numbers: the point P<n> (n the position
// number the caller keeps, growing by one after each motion), its E6POS
// coordinates from the marker's matrix (the target of the joint set: tool
// relative to base, a = R, b = P, c = W of rMatrix::GetWPR), the status s
// from the solver configuration and the turn t from the signs of the first
// six joints, external axes e1 .. e6 from joint values 7 .. 12, base and tool
// numbers (1-based places in the robot's lists, at most 16) and a PTP or
// LIN velocity record numbered by the exporter's record counters, which the
// statement advances.
//
// Numbers go through the streams' General6 notation (six significant
// digits, C locale: 0, 12.5, -1234.57). Coordinates are zeroed so that this
// notation never needs an exponent. Free text that ends up inside a
// comment (comment statements, remote routes, frame names) has its CR and
// LF removed, so that it cannot start a line of controller code; names
// written as code (called routines) are checked by the export before
// anything is written (a line break in one is refused).
#include "foundation/rstring.h"

class rNexcodeExport;
class rStream;
class rWexStatement;

namespace rNexcode {

// A position or external axis value as written: 0 unless
// 0.01 <= |v| <= 100000 (NaN gives 0).
double ZeroPosition(double v);
// An angle in degrees as written: 0 unless 0.01 <= |v| <= 180.
double ZeroAngle(double v);
// The status value of a solver configuration step 0 .. 7 ("Config1" ..
// "Config8"): 2, 6, 0, 4, 3, 7, 1, 5; 0 for any other index.
int StatusOfConfiguration(int step);
// text without its CR and LF characters.
rString CommentText(const rString& text);
// A letter or "_", then letters, digits and "_" (ASCII); false for the empty
// text.
bool IsControllerIdentifier(const rString& text);
// text + CR LF.
void WriteLine(rStream& s, const rString& text);

}  // namespace rNexcode

// Writes statement into the pair: position is the number of its point when
// it is a motion (the caller advances it after a motion). Reads the
// exporter's controller and advances its PTP or LIN record counter.
void WriteNexcodeStatement(rNexcodeExport& exporter, int position, rWexStatement* statement, rStream& data,
                           rStream& source);
