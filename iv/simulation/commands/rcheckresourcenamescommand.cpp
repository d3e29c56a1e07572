/*
 * Renames components of an added subtree whose names are taken in the world. Names from outside
 * the subtree fill an ordered set of entries; the subtree's components are then checked against it
 * in pre-order and join it, so an earlier one keeps its name over a later one.
 */
#include "simulation/commands/rcheckresourcenamescommand.h"

#include <cstdlib>
#include <set>
#include <vector>

#include "simulation/commands/rnamecheckcommands.h"
#include "simulation/resource/rsimnode.h"
#include "simulation/resource/rsimresource.h"

namespace {

// The components of a subtree in pre-order, the root included when it is one.
std::vector<rSimResource*> ComponentsOf(rSimNode* root) {
  std::vector<rSimResource*> out;
  root->Walk(rSimResource::CollectInto, &out);
  return out;
}

}  // namespace

rCheckResourceNamesCommand::NameEntry::NameEntry(const char* name) {
  rString text(name);
  int hash = text.Pos('#');
  if (hash >= 0) {
    base = text.Substring(0, hash);
    number = rNameNumber(text.c_str() + hash + 1);
  } else {
    base = text;
  }
  // Trimming drops the blank before "#", so "Robot #3" and "robot#3" share the key "robot".
  base.Trim(" \t\n\r");
  key = base.Lower();
}

bool rCheckResourceNamesCommand::NameEntry::operator<(const NameEntry& o) const {
  int c = key.Compare(o.key);
  return c < 0 || (c == 0 && number < o.number);
}

rString rCheckResourceNamesCommand::NameEntry::GetName() const {
  return number > 1 ? base + Format(" #%llu", number) : base;
}

rCheckResourceNamesCommand::rCheckResourceNamesCommand() : rTCommand2<rSimNode*, rSimNode*>(rCommand::SubStep) {
  AddState(&rCheckResourceNamesCommand::StartState);
}

void rCheckResourceNamesCommand::StartState() {
  Param* p = GetParam();
  rSimNode* subtree = p ? p->Get1() : nullptr;
  rSimNode* world = p ? p->Get2() : nullptr;
  if (!subtree || !world) return;

  std::vector<rSimResource*> added = ComponentsOf(subtree);
  // The world may already contain the subtree, whose components would otherwise clash with
  // themselves.
  std::set<rSimResource*> inSubtree(added.begin(), added.end());
  std::set<NameEntry> names;
  for (rSimResource* r : ComponentsOf(world))
    if (!inSubtree.count(r))
      if (const char* name = r->GetName(nullptr)) names.insert(NameEntry(name));

  for (rSimResource* r : added) {
    const char* name = r->GetName(nullptr);
    if (!name) continue;
    NameEntry e(name);
    // The set sorts by key, then number, so the numbers of one base lie next to each other. With
    // 1, 2 and 4 taken, a second "Robot" steps past 2, finds 4 where 3 would be, and becomes
    // "Robot #3".
    auto it = names.find(e);
    if (it == names.end()) {
      names.insert(e);
      continue;
    }
    // The next number that the names taken after the clash leave free.
    do {
      ++e.number;
      ++it;
    } while (it != names.end() && *it == e);
    names.insert(e);
    r->SetName(e.GetName().c_str());
  }
}
