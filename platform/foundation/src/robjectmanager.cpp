/*
 * Unlinks a destroyed object from its manager, clearing the back pointer first.
 */
#include "foundation/robjectmanager.h"

rManagedObject::~rManagedObject() {
  rObjectManager* m = manager_;
  manager_ = nullptr;
  if (m) m->RemoveObject(this);
}

void rObjectManager::DetachObject(rManagedObject* object) {
  if (object) object->manager_ = nullptr;
}
