#pragma once
// rCollisionTestCommand ("simCollisionTest"): the collision switch. A run
// while checking is off switches it on and waits for a click on the
// component to test (the component under the pointer is marked with display
// flag 0x400 meanwhile); a click on nothing switches checking off again. A
// run while it is on switches it off. While on with a tested component,
// CollisionTest (called by the program at every redraw) tests that
// component against the world and against itself; the collision traverser
// marks what collides. The tested component is held weakly: when it dies
// the test stops by itself.
#include <memory>

#include "rt/rtsmartptr.h"
#include "rt/rtsmartrefptr.h"
#include "service/rcommand.h"

class rApplicationData;
class rCollisionTraverser;
class rCommandEvent;
class rDsgNode;
class rMaterial;
class rSimNode;
class rSimResource;
class rWindowData;

class rCollisionTestCommand : public rCommand {
public:
  rCollisionTestCommand();
  ~rCollisionTestCommand() override;

  void Open() override;
  void Close() override {}

  void init_state();
  void process_events(rCommandEvent* event, rWindowData* window);

  // One collision pass; does nothing while checking is off or nothing is
  // tested.
  void CollisionTest();

  bool IsTestEnabled() const { return enabled_; }
  // The component under test, or null.
  rSimResource* GetTestedResource() const;
  // Starts testing resource (null stops): what a click on it does.
  void SetTestedResource(rSimResource* resource);
  rCollisionTraverser& GetTraverser() { return *traverser_; }

private:
  rSimNode* PickAt(rWindowData* window);
  void MarkResource(rSimResource* resource);

  rTSmartPtr<rSimNode> tested_;
  rTSmartPtr<rSimNode> marked_;
  rDsgNode* worldScene_ = nullptr;
  bool enabled_ = false;
  std::unique_ptr<rCollisionTraverser> traverser_;
  rTSmartRefPtr<rMaterial> blue_;
  rTSmartRefPtr<rMaterial> yellow_;
  rApplicationData* appData_ = nullptr;
};
