/*
 * Decides which output a part leaves by. A table rule picks a row by its own test, and the row
 * gives an index or hands the same port, component and routing behaviour to a nested rule, which
 * decides in turn. When no row is picked, the default or error cell is resolved in the same way.
 * The cyclic rule keeps its position between calls, so its answers depend on the calls made since
 * Open, and the percentage rule consumes a random draw per call.
 */
#include "simulation/rules/rsimrouterule.h"

#include <cstdint>
#include <cstdlib>

#include "foundation/rassert.h"
#include "simulation/functionality/rfunctionality.h"
#include "simulation/functionality/rsimconnection.h"
#include "simulation/rules/rdistribution.h"

// --- rSimRouteRule ----------------------------------------------------------

bool rSimRouteRule::ReadToken(rStream* s, rString& key) {
  switch (key.KeyIndex("DefaultField:ErrorField")) {
    case 1: return default_.ReadField(s);
    case 2: return error_.ReadField(s);
    default: return rSimRule::ReadToken(s, key);
  }
}

bool rSimRouteRule::WriteContent(rStream* s) {
  if (!rSimRule::WriteContent(s)) return false;
  if (!default_.WriteField(s, "DefaultField")) return false;
  return error_.WriteField(s, "ErrorField");
}

void rSimRouteRule::Configure(rSimEngine* engine) {
  default_.Configure(engine);
  error_.Configure(engine);
}

void rSimRouteRule::Open(rSimEngine* engine) {
  default_.Open(engine);
  error_.Open(engine);
}

void rSimRouteRule::Close(rSimEngine* engine) {
  default_.Close(engine);
  error_.Close(engine);
}

int rSimRouteRule::DefaultRoute(int port, rSimResource* component, const rFunctionality* routing) const {
  return rSimResolveRoute(default_, port, component, routing);
}

int rSimRouteRule::ErrorRoute(int port, rSimResource* component, const rFunctionality* routing) const {
  return rSimResolveRoute(error_, port, component, routing);
}

int rSimResolveRoute(const rSimRouteRuleResult& cell, int port, rSimResource* component,
                     const rFunctionality* routing) {
  // An empty cell also fails the cast and answers its index. Nested rules may hold cells with
  // rules of their own, so this can recurse.
  if (auto* rule = dynamic_cast<rSimRouteRule*>(cell.GetRule())) return rule->Route(port, component, routing);
  return cell.GetPort();
}

// --- port tables ------------------------------------------------------------

void rSimRoutePortTableRule::SetKeyText(int i, const rString& text) {
  // Text that does not start with a number gives port 0.
  if (rSimRoutePortRow* row = rows_.At(i)) row->SetKey(int(std::atol(text.c_str())));
}

void rSimRoutePortTableRule::GetKeyText(int i, rString& text) {
  if (rSimRoutePortRow* row = rows_.At(i)) text = Format("%d", row->GetKey());
}

int rSimRoutePortTableRule::GetRowPort(int i) const {
  rSimRoutePortRow* row = rows_.At(i);
  // A missing row answers 0, which a row can also hold as its port, so the caller has to check the
  // index to tell them apart.
  return row ? row->GetKey() : 0;
}

void rSimRoutePortTableRule::SetRowPort(int i, int port) {
  if (rSimRoutePortRow* row = rows_.At(i)) row->SetKey(port);
}

int rSimRouteFixedRule::Route(int port, rSimResource* component, const rFunctionality* routing) {
  for (int i = 0; i < rows_.Count(); ++i) {
    rSimRoutePortRow* row = rows_.At(i);
    // The first match wins: with two rows for port 2, the later one is never reached. The key is
    // only compared; the answer comes from the row's cell.
    if (row->GetKey() == port) return rSimResolveRoute(*row, port, component, routing);
  }
  return DefaultRoute(port, component, routing);
}

int rSimRouteCapacityRule::Route(int port, rSimResource* component, const rFunctionality* routing) {
  if (!rGlobalAssert(routing != nullptr, "iv/simulation/rules/rsimroutecapacityrule", __LINE__)) return -1;
  // GetConnection and CheckCapacity are called through non-const pointers, while Route receives
  // the behaviour as const.
  auto* owner = const_cast<rFunctionality*>(routing);
  for (int i = 0; i < rows_.Count(); ++i) {
    rSimRoutePortRow* row = rows_.At(i);
    // The key is narrowed to 16 bits, so -1 looks up connection 65535.
    rSimConnection* out = owner->GetConnection(std::uint16_t(row->GetKey()));
    if (!out || !out->HasType(rSimConnection::Output)) continue;
    rFunctionality* peer = out->GetConnection();
    if (!peer) continue;
    // The output's GetPort() is the index of the connection on the receiving side, and must name
    // an input there.
    rSimConnection* in = peer->GetConnection(out->GetPort());
    if (!in || !in->HasType(rSimConnection::Input)) continue;
    double retry = -1.0;
    // The row order is the priority: a receiver without room passes the part on to the next row.
    // The retry value is not used here.
    if (!peer->CheckCapacity(component, out->GetPort(), &retry)) continue;
    // The capacity rule answers the row's Port, not its Route.
    if (auto* rule = dynamic_cast<rSimRouteRule*>(row->GetRule())) return rule->Route(port, component, routing);
    return row->GetKey();
  }
  // Reached when no row has a connected receiver with room, and also when the table is empty.
  return DefaultRoute(port, component, routing);
}

void rSimRouteCapacityRule::GetCellText(int i, int column, rString& text) {
  rSimRoutePortRow* row = rows_.At(i);
  if (!row) return;
  if (column == 0)
    GetKeyText(i, text);
  else
    text = row->HasRule() ? rString(row->GetRule()->GetTitle()) : rString();
}

// --- cyclic -----------------------------------------------------------------

bool rSimRouteCyclicRule::ReadToken(rStream* s, rString& key) {
  if (key == "CycleOnlyConnected") {
    int on = 0;
    if (!rSimRuleValues::Read(s, on)) return false;
    cycleOnlyConnected_ = on != 0;
    return true;
  }
  return rSimRoutePortTableRule::ReadToken(s, key);
}

bool rSimRouteCyclicRule::WriteContent(rStream* s) {
  if (!rSimRuleValues::WriteLine(s, "CycleOnlyConnected", cycleOnlyConnected_ ? 1 : 0)) return false;
  return rSimRoutePortTableRule::WriteContent(s);
}

void rSimRouteCyclicRule::Open(rSimEngine* engine) {
  // Each opening starts the cycle at the first row again.
  counter_ = 0;
  rSimRoutePortTableRule::Open(engine);
}

int rSimRouteCyclicRule::Route(int port, rSimResource* component, const rFunctionality* routing) {
  const int n = rows_.Count();
  // Also keeps the cycle below from running with no rows to step through.
  if (n == 0) return ErrorRoute(port, component, routing);
  auto next = [this, n]() {
    // The table can shrink between calls, which may leave the counter past the last row.
    if (counter_ < 0 || counter_ >= n) counter_ = 0;
    rSimRoutePortRow* row = rows_.At(counter_);
    // The counter already points at the following row when this one is returned: with 3 rows, a
    // counter of 2 gives row 2 and becomes 0.
    if (++counter_ >= n) counter_ = 0;
    return row;
  };
  rSimRoutePortRow* candidate = next();
  if (!cycleOnlyConnected_) return rSimResolveRoute(*candidate, port, component, routing);
  // The behaviour is needed only to look up connections, so the plain cycle above works without
  // one.
  if (!rGlobalAssert(routing != nullptr, "iv/simulation/rules/rsimroutecyclicrule", __LINE__)) return -1;
  auto* owner = const_cast<rFunctionality*>(routing);
  for (int tries = 0;;) {
    // A row with a nested rule is taken without a connection test, since its output is known only
    // once that rule has decided.
    if (auto* rule = dynamic_cast<rSimRouteRule*>(candidate->GetRule()))
      return rule->Route(port, component, routing);
    rSimConnection* out = owner->GetConnection(std::uint16_t(candidate->GetPort()));
    if (out && out->GetConnection()) return candidate->GetPort();
    // Each row is tried at most once. With 3 rows, only row 0 connected and the counter at 1, rows
    // 1 and 2 are passed over, row 0 answers and the counter is 1 again.
    if (++tries >= n) return ErrorRoute(port, component, routing);
    candidate = next();
  }
}

// --- percentage -------------------------------------------------------------

bool rSimRoutePercentageRule::ReadToken(rStream* s, rString& key) {
  if (key == "RandomStream") return rSimRuleValues::Read(s, stream_);
  return rTSimRouteTableRule<rSimRoutePercentageRow>::ReadToken(s, key);
}

bool rSimRoutePercentageRule::WriteContent(rStream* s) {
  if (!rSimRuleValues::WriteLine(s, "RandomStream", stream_)) return false;
  return rTSimRouteTableRule<rSimRoutePercentageRow>::WriteContent(s);
}

int rSimRoutePercentageRule::Route(int port, rSimResource* component, const rFunctionality* routing) {
  // Drawn before the table is looked at, so even an empty table advances the shared generator.
  double u = rDistribution::Uniform(stream_, 0.0, 100.0);
  double sum = 0.0;
  for (int i = 0; i < rows_.Count(); ++i) {
    rSimRoutePercentageRow* row = rows_.At(i);
    double share = row->GetKey();
    // The lower bound is included and the upper one is not. With shares 30 and 50, a draw of 30
    // picks the second row and 85 matches neither. A share of 0 is never picked.
    if (sum <= u && u < sum + share) return rSimResolveRoute(*row, port, component, routing);
    sum += share;
  }
  return ErrorRoute(port, component, routing);
}

void rSimRoutePercentageRule::SetKeyText(int i, const rString& text) {
  if (rSimRoutePercentageRow* row = rows_.At(i)) row->SetKey(std::atof(text.c_str()));
}

void rSimRoutePercentageRule::GetKeyText(int i, rString& text) {
  // Six significant digits are shown, so storing the displayed text back can round a share:
  // 33.33333333 becomes 33.3333.
  if (rSimRoutePercentageRow* row = rows_.At(i)) text = Format("%g", row->GetKey());
}

double rSimRoutePercentageRule::GetPercentage(int i) const {
  rSimRoutePercentageRow* row = rows_.At(i);
  return row ? row->GetKey() : 0.0;
}

void rSimRoutePercentageRule::SetPercentage(int i, double percentage) {
  if (rSimRoutePercentageRow* row = rows_.At(i)) row->SetKey(percentage);
}
