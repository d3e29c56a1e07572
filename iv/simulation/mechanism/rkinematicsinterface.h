#pragma once
// rKinematicsInterface: the base of a kinematics solver whose code lives in
// a user logic library (type name "rKinematics"). The library's class
// supplies the solution; used directly it reaches nothing and stands at the
// identity. Its block header names the library, as the behaviour loader
// expects of a loader type:
//   Functionality "rKinematics" "<library>"
#include "foundation/rmatrix.h"
#include "scene/rsaveable.h"
#include "simulation/functionality/rfunctionality.h"
#include "simulation/functionality/rfunctionalityfactory.h"

// The loader gives it the library location it read before the block, which
// its Write names again.
class rKinematicsInterface : public rFunctionality, public rLogicLibraryUser {
public:
  rKinematicsInterface() = default;
  rKinematicsInterface(const rKinematicsInterface& o) : rFunctionality(o), library_(o.library_) {}
  ~rKinematicsInterface() override = default;

  const char* GetTypeName() const override { return "rKinematics"; }
  // A library's class that can be copied supplies its own.
  rFunctionality* Clone() override { return nullptr; }
  bool Write(rStream* s) override;

  // --- own virtual operations ---
  virtual bool Inverse(const rMatrix&) { return false; }
  virtual rMatrix Forward();

  rPersistantUri& Library() { return library_; }
  void SetLibraryLocation(const rString& location, const rString&) override { library_.SetUri(rUri(location)); }

private:
  rPersistantUri library_;
};
