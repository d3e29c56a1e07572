#pragma once
// rDllObject: base of objects that a plug-in library may have made. The object
// keeps that library loaded while it lives (its code runs the object), by a
// reference on the library record that it releases when it dies.
class rDll;

class rDllObject {
public:
  rDllObject() = default;
  // A copy runs the same code: it holds the library as well.
  rDllObject(const rDllObject& o);
  rDllObject& operator=(const rDllObject& o);
  virtual ~rDllObject();

  // Binds the object to module (null: to none), releasing the old one.
  void SetModule(rDll* module);
  rDll* GetModule() const { return module_; }

private:
  rDll* module_ = nullptr;
};
