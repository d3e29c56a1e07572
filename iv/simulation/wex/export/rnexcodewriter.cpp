/*
 * Writes the controller text of single program statements. WriteNexcodeStatement picks the branch
 * by the statement's class; motions go to WriteMotion, the one path that also writes to the data
 * file, and the other kinds write short folds or a call into the source. WriteMotion takes
 * coordinates from the marker, status and turn from the chain's master solver, and frame numbers
 * from the exporter's controller. It advances the exporter's record counters, while the point
 * number stays with the caller. The helpers in rNexcode keep numbers and comment text in a form
 * the lines can hold, and the export uses them too.
 */
#include "simulation/wex/export/rnexcodewriter.h"

#include <cmath>

#include "foundation/rmatrix.h"
#include "foundation/rstream.h"
#include "rt/rtvariable.h"
#include "scene/rvariablespace.h"
#include "simulation/control/rsimrobotcontroller.h"
#include "simulation/mechanism/rkinchain.h"
#include "simulation/mechanism/rkinematics.h"
#include "simulation/mechanism/rkinnode.h"
#include "simulation/wex/export/rnexcodeexport.h"
#include "simulation/wex/language/rwexactionstatements.h"
#include "simulation/wex/language/rwexframestatements.h"
#include "simulation/wex/language/rwexmotionstatement.h"
#include "simulation/wex/language/rwexroutine.h"
#include "simulation/wex/language/rwexsignalstatements.h"

namespace rNexcode {

// The limits are tested on the absolute value and the sign is kept: -250.5 stays, 0.004 and 250000
// become 0. NaN fails both comparisons and so gives 0 as well.
double ZeroPosition(double v) {
  const double a = std::fabs(v);
  return a >= 0.01 && a <= 100000.0 ? v : 0.0;
}

// Both ends are included, so -180 and 180 stay as they are. A larger angle is not wrapped round
// but becomes 0.
double ZeroAngle(double v) {
  const double a = std::fabs(v);
  return a >= 0.01 && a <= 180.0 ? v : 0.0;
}

int StatusOfConfiguration(int step) {
  // Indexed by the solver's step, so the order of the entries matters: step 3 gives 4. The range
  // test keeps an unexpected step from reading past the table.
  static const int kStatus[8] = {2, 6, 0, 4, 3, 7, 1, 5};
  return step >= 0 && step < 8 ? kStatus[step] : 0;
}

// Line breaks are dropped, not replaced by a blank: "a", CR, LF, "b" gives "ab". Every other
// character is kept.
rString CommentText(const rString& text) {
  rString out;
  for (int i = 0; i < text.Length(); ++i)
    if (text[i] != '\r' && text[i] != '\n') out += text[i];
  return out;
}

bool IsControllerIdentifier(const rString& text) {
  if (text.IsEmpty()) return false;
  for (int i = 0; i < text.Length(); ++i) {
    const char c = text[i];
    const bool letter = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_';
    const bool digit = c >= '0' && c <= '9';
    if (!letter && !(digit && i > 0)) return false;
  }
  return true;
}

void WriteLine(rStream& s, const rString& text) { s << text.c_str() << "\r\n"; }

}  // namespace rNexcode

namespace {

using rNexcode::CommentText;
using rNexcode::WriteLine;

// Any value other than 0 counts as TRUE.
const char* Truth(int value) { return value ? "TRUE" : "FALSE"; }

// The 1-based place of the first frame of that name in the robot's base
// (tool) list; 0 when none.
int PlaceOf(rSimRobotController* robot, bool tool, const rString& name) {
  // Compares names one by one, so when a name occurs twice the first place wins. The 0 for an
  // unknown name is written as the tool or base number itself.
  const int count = tool ? robot->GetToolCount() : robot->GetBaseCount();
  for (int i = 0; i < count; ++i)
    if ((tool ? robot->GetToolName(i) : robot->GetBaseName(i)) == name) return i + 1;
  return 0;
}

// The status from the "Configuration" step of the master's solver: 2
// without such a variable.
int StatusOf(rKinChain* chain) {
  rKinNode* master = chain->GetMaster();
  rKinObject* kin = master ? master->GetKinObject() : nullptr;
  rVariable* found = kin && kin->GetVarSpace() ? kin->GetVarSpace()->Find("Configuration") : nullptr;
  auto* config = dynamic_cast<rTStepVariable<rString>*>(found);
  // Reached when any link is missing: no master, no solver object, no variable space, or a
  // variable of another type. The 2 equals the status of step 0.
  if (!config) return 2;
  return rNexcode::StatusOfConfiguration(config->GetCurrentStep());
}

// Bit k set when joint k (0 .. 5) of the master's solver is below 0: the
// point's values as the solver takes them (rKinNode::JointsToKinObject).
int TurnOf(rKinChain* chain) {
  rKinNode* master = chain->GetMaster();
  rKinObject* kin = master ? master->GetKinObject() : nullptr;
  if (!kin) return 0;
  int turn = 0;
  for (int k = 0; k < 6 && k < kin->GetJointCount(); ++k) {
    // A joint without a destination value counts as 0 and leaves its bit clear.
    const double value = k < master->GetDestCount() && master->GetDest(k) ? *master->GetDest(k) : 0.0;
    // Joint values -10, 20, -5, 0, 0, 0 set bits 0 and 2, so the turn is 1 + 4 = 5. Six joints
    // give at most 63.
    if (value < 0.0) turn |= 1 << k;
  }
  return turn;
}

void WriteMotion(rNexcodeExport& exporter, int position, rWexMotionStatement* motion, rStream& data, rStream& source) {
  // Used when the target is no chain or the chain has no such frame. They are looked up like real
  // names and give number 0 unless the robot's list holds an entry so called.
  rString base = "BASE[0]", tool = "TOOL[0]";
  bool linear = false;
  int s = 0, t = 0;
  rJointSet* target = motion->GetTarget();
  // The pose comes from the marker, not from the joint target, so it is written even when there is
  // no target.
  const rMatrix& frame = motion->GetMarker().GetMatrix();
  double x = 0, y = 0, z = 0, w = 0, p = 0, r = 0;
  frame.GetPosition(&x, &y, &z);
  frame.GetWPR(&w, &p, &r);
  x = rNexcode::ZeroPosition(x);
  y = rNexcode::ZeroPosition(y);
  z = rNexcode::ZeroPosition(z);
  w = rNexcode::ZeroAngle(w);
  p = rNexcode::ZeroAngle(p);
  r = rNexcode::ZeroAngle(r);
  double e[6];
  // External axes start at joint index 6. A target with eight joints fills e1 and e2, and e3 to e6
  // are 0; without a target all six are 0. They use the position limits, so an axis value above
  // 180 is kept.
  for (int j = 0; j < 6; ++j)
    e[j] = rNexcode::ZeroPosition(target && target->GetJointCount() > j + 6 ? target->GetValue(j + 6) : 0.0);

  if (auto* chain = dynamic_cast<rKinChain*>(target)) {
    if (chain->GetBase()) base = chain->GetBase()->GetName();
    if (chain->GetTool()) tool = chain->GetTool()->GetName();
    rMotionInterpolator::Creator* type = chain->GetInterpolatorType();
    // Only the interpolator named "Linear" gives a LIN motion. Everything else, including a chain
    // without a type or a target that is no chain, is written as PTP.
    linear = type && type->GetName() == "Linear";
    s = StatusOf(chain);
    t = TurnOf(chain);
  }

  int baseNo = 0, toolNo = 0;
  // Without a robot controller both numbers stay 0, and no warning can follow.
  if (auto* robot = dynamic_cast<rSimRobotController*>(exporter.controller)) {
    baseNo = PlaceOf(robot, false, base);
    toolNo = PlaceOf(robot, true, tool);
  }
  // Place 17 is written as 16, with a warning line ahead of the motion's fold. The clamp must come
  // before the FDAT record and the fold text, which both use the number. Base and tool are handled
  // separately.
  if (baseNo > 16) {
    WriteLine(source, "; WARNING : BASE " + CommentText(base) + " MAPPED TO BASE[16]!");
    baseNo = 16;
  }
  if (toolNo > 16) {
    WriteLine(source, "; WARNING : TOOL " + CommentText(tool) + " MAPPED TO TOOL[16]!");
    toolNo = 16;
  }

  // The point name is the stem of the related names: for P3 the position is XP3 and the frame data
  // is FP3, and the source code must use the same ones.
  const rString point = Format("P%d", position);
  // Each kind has its own numbering, so PTP, LIN, PTP as points 1 to 3 use PPDAT1, LCPDAT1 and
  // PPDAT2. The copy in k ties the declaration, the fold and the assignment of one motion to the
  // same record.
  const int k = linear ? exporter.linRecord : exporter.ptpRecord;
  // The order of the angles is reversed on purpose: a, b and c take r, p and w.
  data << "DECL E6POS X" << point.c_str() << "={x " << x << ",y " << y << ",z " << z << ",a " << r << ",b " << p << ",c " << w
       << ",s " << s << ",t " << t;
  for (int j = 0; j < 6; ++j) data << ",e" << (j + 1) << " " << e[j];
  data << "}\r\n";
  data << "DECL FDAT F" << point.c_str() << "={TOOL_NO " << toolNo << ",BASE_NO " << baseNo << ",IPO_FRAME #BASE}\r\n";
  if (linear)
    data << "DECL LDAT LCPDAT" << k << "={VEL 2.0,ACC 100.0,APO_DIST 100.0,APO_FAC 50.0}\r\n";
  else
    data << "DECL PDAT PPDAT" << k << "={VEL 100.0,ACC 100.0,APO_DIST 100.0}\r\n";

  const rString frames = Format(" Tool[%d] Base[%d];", toolNo, baseNo);
  if (linear) {
    // The fold names the record CPDAT with its number, while the declaration and the assignment
    // below add a leading L. The PTP branch does the same with PDAT and a leading P.
    source << ";FOLD LIN " << point.c_str() << "  Vel= 2 m/s CPDAT" << k << frames.c_str()
           << "%{PE}%R 4.1.6,%MZEMOTPBASIS,%CMOVE,%VLIN,%P 1:LIN, 2:" << point.c_str() << ", 3:, 5:2, 7:CPDAT" << k << "\r\n";
    WriteLine(source, "$BWDSTART = FALSE");
    source << "LDAT_ACT=LCPDAT" << k << "\r\n";
    WriteLine(source, "BAS(#CP_DAT)");
  } else {
    source << ";FOLD PTP " << point.c_str() << "  Vel= 100 % PDAT" << k << frames.c_str()
           << "%{PE}%R 4.1.6,%MZEMOTPBASIS,%CMOVE,%VPTP,%P 1:PTP, 2:" << point.c_str() << ", 3:, 5:100, 7:PDAT" << k << "\r\n";
    WriteLine(source, "$BWDSTART = FALSE");
    source << "PDAT_ACT=PPDAT" << k << "\r\n";
    WriteLine(source, "BAS(#PTP_DAT)");
  }
  WriteLine(source, "FDAT_ACT=F" + point);
  WriteLine(source, "BAS(#FRAMES)");
  WriteLine(source, linear ? "BAS(#VEL_CP,2)" : "BAS(#VEL_PTP,100)");
  WriteLine(source, (linear ? "LIN X" : "PTP X") + point);
  WriteLine(source, ";ENDFOLD");
  // Advanced last, and only for the kind just written, so the next motion of that kind gets a
  // fresh record.
  ++(linear ? exporter.linRecord : exporter.ptpRecord);
}

// A comment fold: ";FOLD ;<text>;%{PE}...%P 2:<text>" and ";ENDFOLD".
void WriteCommentFold(rStream& source, const rString& shown, const rString& parameter) {
  WriteLine(source, ";FOLD ;" + shown + ";%{PE}%R 4.1.6,%MZEMOTPBASIS,%CCOMMENT,%VNORMAL,%P 2:" + parameter);
  WriteLine(source, ";ENDFOLD");
}

}  // namespace

void WriteNexcodeStatement(rNexcodeExport& exporter, int position, rWexStatement* statement, rStream& data,
                           rStream& source) {
  // The first matching class wins, so a class derived from another one in this chain would have to
  // be tested before it. A null statement or an unlisted kind matches nothing and writes nothing.
  if (auto* motion = dynamic_cast<rWexMotionStatement*>(statement)) {
    WriteMotion(exporter, position, motion, data, source);
  } else if (auto* out = dynamic_cast<rWexSetBinStatement*>(statement)) {
    const int o = out->port;
    const char* v = Truth(out->value);
    // The port and state stand twice, in the fold's parameters and in the code line below, and the
    // two have to agree.
    source << ";FOLD OUT " << o << " ''  State= " << v << " ;%{PE}%R 4.1.6,%MZEMOTPBASIS,%COUT,%VOUTX,%P 2:" << o
           << ", 3:'', 5:" << v << ", 6:\r\n";
    source << "$OUT[" << o << "]=" << v << "\r\n";
    WriteLine(source, ";ENDFOLD");
  } else if (auto* in = dynamic_cast<rWexWaitBinStatement*>(statement)) {
    const int i = in->port;
    const char* v = Truth(in->value);
    source << ";FOLD WAIT FOR IN " << i << " ''  State= " << v
           << " ;%{PE}%R 4.1.6,%MZEMOTPBASIS,%CWAIT_FOR,%VWAIT_FOR,%P 1:0, 2:" << i << ", 3:'', 5:" << v << ", 6:\r\n";
    source << "WAIT FOR $IN[" << i << "]==" << v << "\r\n";
    WriteLine(source, ";ENDFOLD");
  } else if (auto* call = dynamic_cast<rWexCallStatement*>(statement)) {
    // Written as code, so the name is not filtered here. rNexcodeExport::Write has already refused
    // names with a line break; another caller has to check that itself.
    WriteLine(source, call->GetRoutineName() + "()");
  } else if (auto* delay = dynamic_cast<rWexDelayStatement*>(statement)) {
    const double d = delay->duration;
    source << ";FOLD WAIT Time= " << d << " sec;%{PE}%R 4.1.6,%MZEMOTPBASIS,%CWAIT,%VWAIT,%P 2:" << d << "\r\n";
    source << "WAIT SEC " << d << "\r\n";
    WriteLine(source, ";ENDFOLD");
  } else if (auto* comment = dynamic_cast<rWexCommentStatement*>(statement)) {
    const rString c = CommentText(comment->text);
    // The visible text gets a leading blank, while the stored parameter is the bare comment.
    WriteCommentFold(source, " " + c, c);
  } else if (auto* remote = dynamic_cast<rWexRemoteCallStatement*>(statement)) {
    const rString text = "Remote Routine Call : " + CommentText(remote->GetRoute());
    WriteCommentFold(source, text, text);
  } else if (dynamic_cast<rWexHaltStatement*>(statement)) {
    WriteCommentFold(source, "STOP", "STOP");
  } else if (auto* wait = dynamic_cast<rWexRemoteWaitStatement*>(statement)) {
    const rString text = "Wait For Remote Routine : " + CommentText(wait->GetRoute());
    WriteCommentFold(source, text, text);
  } else if (dynamic_cast<rWexBaseFrameStatement*>(statement)) {
    // Both kinds write the same literal text.
    WriteCommentFold(source, "Set Base Value : Base Name", "Set Base Value : Base Name");
  }
}
