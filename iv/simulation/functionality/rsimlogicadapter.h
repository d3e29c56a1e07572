#pragma once
// rSimLogicAdapter: a built-in behaviour that names a logic library by its
// location. The loader reads the location before the block and stores it
// after the block was read; the adapter writes it back the same way, so a
// saved adapter reads back with its library.
#include "scene/rsaveable.h"
#include "simulation/functionality/rfunctionality.h"
#include "simulation/functionality/rfunctionalityfactory.h"

class rSimLogicAdapter : public rFunctionality, public rLogicLibraryUser {
public:
  rSimLogicAdapter();
  rSimLogicAdapter(const rSimLogicAdapter& o);
  ~rSimLogicAdapter() override;

  const char* GetTypeName() const override { return "rSimLogicAdapter"; }
  rFunctionality* Clone() override { return new rSimLogicAdapter(*this); }
  bool Write(rStream* s) override;

  void SetLibraryLocation(const rString& location, const rString& saveName) override;
  const rPersistantUri& GetLibraryUri() const { return library_; }
  void SetLibraryUri(const rUri& uri) { library_.SetUri(uri); }

private:
  rPersistantUri library_;
};
