#pragma once
// The program billboards of the teach window: while the window is shown,
// every WEX executor of the world carries a small textured square at the
// centre of its component in the 3D view. The billboard of the executor the
// window is bound to uses the active texture, all others the normal one. A
// click on a billboard binds the window to that billboard's executor.
//
// How the teach window uses it (it owns one rWexBillboards, made when the
// window is made):
//   rWexBillboards billboards(&manager,
//                             main->LoadSkinBitmap("imgWexProgramBillboard.tga"),
//                             main->LoadSkinBitmap("imgWexProgramActiveBillboard.tga"));
//   billboards.SetBindHandler([this](rWexExecutor* e) { BindExecutor(e, true); });
//   billboards.SetRemovedHandler([this](rWexExecutor* gone) { ...unbind... });
//   on show:  if (!billboards.IsShown()) billboards.Show(world, boundExecutor);
//   on hide:  if (billboards.IsShown()) billboards.Hide();
//   on bind:  billboards.SetActive(old, false); billboards.SetActive(now, true);
//   in the class: using ProgHandleCommand = rWexProgHandleCommand;
//
// The layer "ProgramBillboards" is made invisible: the squares draw only
// once whoever manages the layer turns it on (GetLayer()->SetVisibility).
// The scene's picker finds a square within the circle around its
// element's origin, so a second square of a component, drawn shifted, is
// clicked where the first one lies.
//
// Show walks the world depth first; for each component it walks the
// component's own nodes (not entering nested components) and each node's
// behaviours in list order, and gives every executor one billboard linked
// under the component's display node, so that it moves with it. The
// billboards of one component lie diagonally, each half a billboard right of
// and below the one before. A billboard is hw × hh half-sizes, half the size
// of the normal picture in whole pixels (32 × 32 without a picture).
//
// The executors are held weakly: an executor that dies takes its billboard
// with it, and the removed handler runs (the window then unbinds when it is
// bound). Hide takes every billboard away; the executors stay listed until
// the next Show. Everything here runs on the GUI thread.
#include <QImage>
#include <functional>
#include <memory>
#include <vector>

#include "rt/rtsmartptr.h"
#include "rt/rtsmartrefptr.h"
#include "scene/rbitmap.h"
#include "scene/rdsgnode.h"
#include "scene/rmaterial.h"
#include "service/rcommand.h"

class rCommandEvent;
class rCommandManager;
class rGeoSet;
class rLayer;
class rSimNode;
class rWexBillboards;
class rWexExecutor;
class rWindowData;

// The command a click on a billboard runs (a handle of the handle
// controller): the press binds the window to the billboard's executor, or
// to none when the picked geometry belongs to no billboard.
class rWexProgHandleCommand : public rCommand {
public:
  explicit rWexProgHandleCommand(rWexBillboards* owner);
  ~rWexProgHandleCommand() override;
  bool UndoInvalidate() override { return false; }
  // The geometry set of the handle that was hit.
  void SetCommandData(void* data) override;
  bool SupportsOverrideActivation() override { return false; }
  rGeoSet* GetPickedSet() const { return picked_; }

private:
  void Start();
  void Click(rCommandEvent* event, rWindowData* window);

  rWexBillboards* owner_;
  rGeoSet* picked_ = nullptr;
};

class rWexBillboards {
public:
  using BindHandler = std::function<void(rWexExecutor* executor)>;
  // gone is the executor that is dying: only to be compared, never used.
  using RemovedHandler = std::function<void(rWexExecutor* gone)>;

  // Pictures from the skin; a null picture leaves its material without a
  // texture. Makes the layer "ProgramBillboards" (invisible) and the two
  // materials.
  rWexBillboards(rCommandManager* manager, const QImage& normal, const QImage& active);
  ~rWexBillboards();
  rWexBillboards(const rWexBillboards&) = delete;
  rWexBillboards& operator=(const rWexBillboards&) = delete;

  // Runs for a click on a billboard, with its executor (null: none found).
  void SetBindHandler(BindHandler handler) { bind_ = std::move(handler); }
  // Runs after the billboard of an executor that died was removed.
  void SetRemovedHandler(RemovedHandler handler) { removed_ = std::move(handler); }

  // Builds a billboard for every executor under world; bound gets the
  // active material. Billboards shown before are taken away first.
  void Show(rSimNode* world, rWexExecutor* bound);
  // Takes every billboard away (the executors stay listed).
  void Hide();
  bool IsShown() const { return shown_; }
  // Gives the billboard of executor the active or the normal material;
  // an executor without a billboard is left alone.
  void SetActive(rWexExecutor* executor, bool active);

  int GetCount() const { return int(billboards_.size()); }
  int GetExecutorCount() const { return int(executors_.size()); }
  // The executor of entry i (null when out of range or dead).
  rWexExecutor* GetExecutor(int i) const;
  // The billboard of entry i, or null.
  rDsgGroup* GetBillboard(int i) const;
  // The entry of executor, or -1.
  int IndexOf(const rWexExecutor* executor) const;
  // The index of the billboard whose geometry holds set, or -1.
  int FindBillboardOfSet(const rGeoSet* set) const;

  int GetHalfWidth() const { return halfWidth_; }
  int GetHalfHeight() const { return halfHeight_; }
  rMaterial* GetNormalMaterial() const { return normalMaterial_.Get(); }
  rMaterial* GetActiveMaterial() const { return activeMaterial_.Get(); }
  rLayer* GetLayer() const { return layer_; }
  rWexProgHandleCommand* GetHandleCommand() { return handle_.get(); }
  rCommandManager* GetCommandManager() const { return manager_; }

  // The command's press: bind the executor of the billboard holding set.
  void PickSet(const rGeoSet* set);

private:
  using Entry = rTSmartCallback<rWexExecutor, rWexBillboards>;

  rDsgGroup* BuildBillboard(rSimNode* node, rSimNode* component, bool active, int ox, int oy);
  int OnExecutorDied(rSmartPtrTarget* dead, Entry* entry);
  void RemoveBillboard(int index);
  void UnregisterHandles();

  rCommandManager* manager_;
  rBitmap normalBitmap_;
  rBitmap activeBitmap_;
  bool hasNormal_ = false;
  bool hasActive_ = false;
  rTSmartRefPtr<rMaterial> normalMaterial_;
  rTSmartRefPtr<rMaterial> activeMaterial_;
  rLayer* layer_ = nullptr;  // kept by the layer control
  int halfWidth_ = 32;
  int halfHeight_ = 32;
  struct Slot {
    std::unique_ptr<Entry> link;
    rWexExecutor* raw = nullptr;  // only compared, for the removed handler
  };
  std::vector<Slot> executors_;
  std::vector<rTSmartPtr<rDsgGroup>> billboards_;
  std::unique_ptr<rWexProgHandleCommand> handle_;
  bool shown_ = false;
  BindHandler bind_;
  RemovedHandler removed_;
};
