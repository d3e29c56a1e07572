#pragma once
// Objects kept by name in a manager. A managed object knows its manager and
// leaves it when destroyed; a manager that goes first detaches its objects,
// so neither side is left pointing at the other.

class rObjectManager;

class rManagedObject {
public:
  rManagedObject() = default;
  // A copy belongs to no manager.
  rManagedObject(const rManagedObject&) {}
  rManagedObject& operator=(const rManagedObject&) { return *this; }
  // Removes the object from its manager, if it still has one.
  virtual ~rManagedObject();

  rObjectManager* GetManager() const { return manager_; }
  // Records the manager that holds this object (the manager's owner calls it
  // when inserting the object).
  void SetManager(rObjectManager* m) { manager_ = m; }

private:
  friend class rObjectManager;
  rObjectManager* manager_ = nullptr;
};

class rObjectManager {
public:
  virtual ~rObjectManager() = default;
  virtual bool HasObject(const rManagedObject* object) const = 0;
  virtual void RemoveObject(const rManagedObject* object) = 0;
  // Two hooks that managers may fill; they do nothing here.
  virtual void ObjectAdded(rManagedObject*) {}
  virtual void ObjectChanged(rManagedObject*) {}

  // Cuts the object's link to its manager; the object then no longer removes
  // itself when destroyed.
  static void DetachObject(rManagedObject* object);
};
