#pragma once
// The current product (the main window's CurrentProduct) and the program's
// path variables. OnProductChanged is emitted whenever a product is set; the
// main window's product-changed handler listens there.
//
// The path variables are computed by BuildPaths from the environment
// information's ProgramPath P (the executable's folder) and ComponentPath C:
//   PluginPath   = P's parent folder + "/Plugins/"
//   MoxelPath    = C + "/Moxel/"      BitmapPath  = C + "/Bitmaps/"
//   MaterialPath = C + "/Materials/"  ProgramPath = C + "/Programs/"
//   LogicsPath   = C + "/Logics/"
// They stay empty while no environment is set; they cannot be written.
#include <QObject>

#include "foundation/rstring.h"
#include "startup/rproductinfo.h"

class rEnvironmentInfo;

class rProductSelection : public QObject {
  Q_OBJECT
public:
  explicit rProductSelection(QObject* owner = nullptr);
  ~rProductSelection() override;

  const rProductInfo& GetProduct() const { return product_; }
  // Takes a copy; the flat texts follow the family and contact references
  // where those are set (rproductinfo.h).
  void SetProduct(const rProductInfo& product);

  rEnvironmentInfo* GetEnvironment() const { return environment_; }
  // Stores the reference, then BuildPaths; a failure is shown in an error
  // box ("Error in Setting Product").
  void SetEnvironment(rEnvironmentInfo* environment);
  void BuildPaths();

  // "2.4".
  const rString& GetVersion() const { return version_; }
  const rString& GetPluginPath() const { return pluginPath_; }
  const rString& GetMoxelPath() const { return moxelPath_; }
  const rString& GetBitmapPath() const { return bitmapPath_; }
  const rString& GetMaterialPath() const { return materialPath_; }
  const rString& GetProgramPath() const { return programPath_; }
  const rString& GetLogicsPath() const { return logicsPath_; }

  // The plug-in folder for an executable folder: its parent + "/Plugins/".
  static rString PluginPathOf(const rString& programFolder);

signals:
  void OnProductChanged(QObject* sender);

private:
  rProductInfo product_;
  rEnvironmentInfo* environment_ = nullptr;
  rString version_;
  rString pluginPath_, moxelPath_, bitmapPath_, materialPath_, programPath_, logicsPath_;
};
