#pragma once
// Opening a layout over the one in the world: instead of clearing the world
// before the new file is read, its top-level nodes are moved aside (detached
// trees, as the clipboard holds them) together with the layout's address,
// record and project information. A read that fails deep inside the file
// then puts the old layout back whole; a read that succeeds lets the parked
// components go for good, as clearing the world would have.
//
// While parked, the world is empty and the selections are clear, so the
// load sees what it sees after a clear.
#include <vector>

#include "foundation/ruri.h"
#include "rt/rtsmartrefptr.h"
#include "scene/rinfoobject.h"

class rCommand;
class rComponentData;
class rSimNode;
class rSimWorldSelection;

class rWorldParking {
public:
  // Resets the simulation, clears every selection and parks the world's
  // content. Without a world selection nothing is parked.
  explicit rWorldParking(rCommand& command);
  // Restores what is still parked.
  ~rWorldParking();
  rWorldParking(const rWorldParking&) = delete;
  rWorldParking& operator=(const rWorldParking&) = delete;

  // Puts the parked nodes back in their order, and the address, record and
  // project information as they were. The world keeps whatever the failed
  // read left in it in front of them (a load takes its own part back).
  void Restore();
  // The parked components leave: each is announced as removed (parents
  // before children), then deleted; the undo history is cleared, since its
  // records name the old layout.
  void Discard();

  int GetParkedCount() const { return int(parked_.size()); }

private:
  rCommand& command_;
  rSimWorldSelection* world_ = nullptr;
  std::vector<rSimNode*> parked_;
  rUri address_;
  rTSmartRefPtr<rComponentData> record_;
  rInfoObject info_;
  bool active_ = false;
};
