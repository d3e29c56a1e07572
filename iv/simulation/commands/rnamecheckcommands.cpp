/*
 * Keeps names distinct at two levels: components within a world, and behaviours within one
 * component. The component side walks the node tree to collect resources, then either derives the
 * next free " #n" name or tests whether an exact name is present. The behaviour side renames the
 * given object itself. Each command's state method just unpacks its parameter and calls a static
 * function that does the work.
 */
#include "simulation/commands/rnamecheckcommands.h"

#include <cstdlib>
#include <cstring>
#include <set>
#include <vector>

#include "simulation/commands/rsimworldselection.h"
#include "simulation/functionality/rfunctionality.h"
#include "simulation/resource/rsimnode.h"
#include "simulation/resource/rsimresource.h"

namespace {

// A null root gives an empty list, so the callers need no check of their own.
std::vector<rSimResource*> ComponentsOf(rSimNode* root) {
  std::vector<rSimResource*> out;
  if (root) root->Walk(rSimResource::CollectInto, &out);
  return out;
}

bool SameIgnoringCase(const rString& a, const rString& b) { return a.Lower() == b.Lower(); }

}  // namespace

unsigned long long rNameNumber(const char* text) {
  // strtoll stops at the first non-digit and yields 0 without digits: "12a" gives 12, "x" gives 0.
  // Huge numbers saturate at the signed maximum, so adding 1 in unsigned arithmetic cannot wrap.
  const long long n = std::strtoll(text, nullptr, 10);
  return n < 0 ? 0ULL : static_cast<unsigned long long>(n);
}

// --- rGetUniqueResourceNameCommand -------------------------------------------

rGetUniqueResourceNameCommand::rGetUniqueResourceNameCommand() : rTCommand1<rString&>(rCommand::SubStep) {
  AddState(&rGetUniqueResourceNameCommand::StartState);
}

// Unnumbered matches are counted, numbered ones contribute their highest number, and the larger of
// the two plus 1 is used. With "Arm", "arm" and "Arm #5" the count is 2 and the highest 5, giving
// "Arm #6"; without a match the result is 1 and the name stays bare.
rString rGetUniqueResourceNameCommand::MakeUnique(rSimNode* world, const rString& name) {
  unsigned long long count = 0, highest = 0;
  for (rSimResource* r : ComponentsOf(world)) {
    const char* raw = r->GetName(nullptr);
    rString text(raw ? raw : "");
    const char* hash = std::strrchr(text.c_str(), '#');
    if (!hash) {
      rString trimmed = text;
      trimmed.Trim(" \t\n\r");
      if (SameIgnoringCase(trimmed, name)) ++count;
      continue;
    }
    int at = int(hash - text.c_str());
    rString base = text.Substring(0, at);
    base.Trim(" \t\n\r");
    const unsigned long long number = rNameNumber(hash + 1);
    if (SameIgnoringCase(base, name) && number > highest) highest = number;
  }
  const unsigned long long n = (highest > count ? highest : count) + 1;
  return n > 1 ? name + Format(" #%llu", n) : name;
}

void rGetUniqueResourceNameCommand::StartState() {
  Param* p = GetParam();
  if (!p) return;
  auto* world = dynamic_cast<rSimWorldSelection*>(GetSelectionClass(rSimWorldSelection::ClassID));
  rSimNode* root = world ? world->GetWorldRootNode() : nullptr;
  rString& name = p->Get1();
  // The parameter is a reference, so the caller's string is overwritten. Without a world the list
  // is empty and the name comes back unchanged.
  name = MakeUnique(root, name);
}

// --- rCheckResourceNameCommand --------------------------------------------------

rCheckResourceNameCommand::rCheckResourceNameCommand() : rTCommand3<rSimNode*, rString&, bool&>(rCommand::SubStep) {
  AddState(&rCheckResourceNameCommand::StartState);
}

// The comparison is exact, including case, unlike the one in MakeUnique; a component without a
// name matches nothing, not even an empty string.
bool rCheckResourceNameCommand::Contains(rSimNode* root, const rString& name) {
  for (rSimResource* r : ComponentsOf(root)) {
    const char* n = r->GetName(nullptr);
    if (n && name == rString(n)) return true;
  }
  return false;
}

void rCheckResourceNameCommand::StartState() {
  Param* p = GetParam();
  if (!p) return;
  bool& found = p->Get3();
  found = false;
  found = Contains(p->Get1(), p->Get2());
}

// --- rCheckFunctionalityNameCommand ------------------------------------------

rCheckFunctionalityNameCommand::rCheckFunctionalityNameCommand() : rTCommand1<rFunctionality*>(rCommand::SubStep) {
  AddState(&rCheckFunctionalityNameCommand::start_state);
}

bool rCheckFunctionalityNameCommand::MakeUnique(rFunctionality* f) {
  rSimResource* resource = f ? f->GetResource() : nullptr;
  if (!resource) return false;
  std::set<rString> others;
  for (auto it = resource->FuncBegin(); !it.AtEnd(); ++it) {
    rFunctionality* g = &*it;
    if (g == f) continue;
    if (const char* n = g->GetName()) others.insert(rString(n));
  }
  const char* own = f->GetName();
  const rString name(own ? own : "");
  rString candidate = name;
  // The suffix is put on the original name each time: with siblings "Grip" and "Grip_2", a second
  // "Grip" becomes "Grip_3". The loop ends because the set of sibling names is finite.
  for (int n = 2; others.count(candidate); ++n) candidate = name + Format("_%d", n);
  if (candidate == name) return false;
  f->SetName(candidate.c_str());
  return true;
}

void rCheckFunctionalityNameCommand::start_state() {
  Param* p = GetParam();
  if (p) MakeUnique(p->Get1());
}
