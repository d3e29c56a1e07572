#pragma once
// rPlugPlayHelper: the geometry of plug-and-play. While the user drags the
// selected components, it looks for interface sections of other components
// whose frames lie near the frames of the dragged components' sections and
// whose fields match, shows a line from each candidate peer frame to the
// dragged frame, pulls the dragged components onto the best candidate when
// it is near enough (magnet), holds them there until they are dragged far
// enough away, and on release connects every matching pair within the magnet
// distance. Dragging a docked component away unconnects the recorded pairs.
//
// Distances: world space compares squared distances against the indicate
// (600) and magnet (250) distances; screen space (the default) measures a
// candidate's frame against a ray through the dragged frame and compares
// with k·px², k being the world size of one pixel at the near plane and px
// the screen indicate (200) or magnet (50) distance in pixels. Two
// candidates whose measures differ by less than the tie tolerance (0.1) are
// told apart by the angle between their frames. Of the interfaces only the
// angle tolerance is read (the smaller of a pair applies).
//
// The helper is owned by the plug-and-play command, which feeds it the
// selection, the view and the pointer steps; it keeps no reference to it.
#include "foundation/rmatrix.h"
#include "foundation/rstring.h"
#include "foundation/rvector.h"
#include "rt/rtcmdevent.h"
#include "rt/rtqtable.h"
#include "rt/rtsmartrefptr.h"
#include "scene/rray.h"

class r3dWindowData;
class rDsgGroup;
class rLineSet;
class rMaterial;
class rSimInterface;
class rSimInterfaceSection;
class rSimNode;
class rSimResourceSelection;

class rPlugPlayHelper {
public:
  enum plug_status : unsigned char {
    NothingSelected = 0,
    NoCandidate = 1,      // nothing within the indicate distance
    BeyondMagnet = 2,     // the best candidate lies beyond the magnet distance
    WithinMagnet = 3      // snapped, held or already docked
  };

  // One candidate pair (dragged section, peer section), with its display:
  // two markers at the two frames and a line between them. Records are
  // reused and freed only with the helper.
  struct rPlugInfo {
    rPlugInfo();
    ~rPlugInfo();
    rPlugInfo(const rPlugInfo&) = delete;
    rPlugInfo& operator=(const rPlugInfo&) = delete;

    rSimInterfaceSection* own = nullptr;
    rSimInterfaceSection* peer = nullptr;
    bool shadowed = false;
    double distance = 0.0;  // squared world distance or the screen measure
    double angle = 0.0;     // degrees between the two frames
    rDsgGroup* ownMarker = nullptr;
    rDsgGroup* peerMarker = nullptr;
    rLineSet* line = nullptr;  // in the peer marker's geometry
    rVector offset;            // own origin to peer origin, in the peer frame's axes
  };

  rPlugPlayHelper();
  ~rPlugPlayHelper();
  rPlugPlayHelper(const rPlugPlayHelper&) = delete;
  rPlugPlayHelper& operator=(const rPlugPlayHelper&) = delete;

  void Init();

  void SetIndicateDistance(const double d);
  void SetMagnetDistance(const double d);
  double GetIndicateDistance() const { return indicate_; }
  double GetMagnetDistance() const { return magnet_; }
  void SetScreenSpacePlugPlay(const bool on) { screenSpace_ = on; }
  bool GetScreenSpacePlugPlay() const { return screenSpace_; }
  void SetScreenSpaceIndicateDistance(const int pixels) { screenIndicate_ = pixels; }
  int GetScreenSpaceIndicateDistance() const { return screenIndicate_; }
  void SetScreenSpaceMagnetDistance(const int pixels) { screenMagnet_ = pixels; }
  int GetScreenSpaceMagnetDistance() const { return screenMagnet_; }

  // The root under which candidates are searched (the world).
  void SetWorldNode(rSimNode* world) { world_ = world; }
  rSimNode* GetWorldNode() const { return world_; }

  // Starts a drag; true when interfaces were unconnected at its start.
  // connectWhereSnapped: a component that snaps onto free sections right at
  // this start is connected by an end that finds it still there (a
  // catalogue entry dropped onto a free interface); otherwise only what
  // snaps during the drag is.
  bool BeginPlugPlay(rSimResourceSelection* selection, r3dWindowData* window, bool connectWhereSnapped = false);
  // How far the components follow this pointer step: result is the world
  // offset to apply (true), or nothing moves (false).
  bool TranslatePlugPlay(const rMatrix& current, const rVector& offset, rVector& result, r3dWindowData* window);
  // Refreshes the search after a move (skipSearch: only the prompt and the
  // undock follow the statuses).
  bool UpdatePlugPlay(rSimResourceSelection* selection, const bool skipSearch, r3dWindowData* window);
  // Ends a drag; true when it docked, with docked the OR of the connection
  // results (false when no pair could be connected).
  bool EndPlugPlay(rSimResourceSelection* selection, bool& docked, r3dWindowData* window);
  // Back to idle; always true.
  bool ClearPlugPlay(rSimResourceSelection* selection, r3dWindowData* window);

  // The search and decision; applySnap moves the dragged components onto the
  // best candidate when it snaps.
  plug_status CheckProximity(r3dWindowData* window, const bool applySnap, const bool allowConnected);
  void CheckNodeProximity(rSimNode* node, const bool allowConnected);
  void CheckNodeProximityAtScreenSpace(rSimNode* node, r3dWindowData* window, const bool allowConnected);
  void WalkNodes(rSimNode* node, r3dWindowData* window, const bool allowConnected);
  bool SelectionNestsItself() const;
  void BuildInterfaceList(rSimResourceSelection* selection);
  void BuildNodesInterfaceList(rSimNode* node);
  void BuildInterfaceRays(r3dWindowData* window);
  void BuildPlugList();
  bool CheckIfNeedsToUnconnect(r3dWindowData* window);
  bool ElementDocked();
  void ElementUnDocked();
  rPlugInfo* NewPlugInfo();
  void FlushPlugged();
  void FlushUnplugged();
  void AttachIndicators();
  void DetachIndicators();
  void IndicatePlugPlay(plug_status) {}

  int GetBeforeInterfaceSectionCount() const { return plugList_.Count(); }
  void GetBeforeInterfaceSection(const int index, rSimInterfaceSection** own, rSimInterfaceSection** peer) const;
  bool NoRecordedConnectionYet(rSimInterfaceSection* section) const;

  // Connects every unconnected matching interface pair of a and b whose
  // frames lie closer than tolerance.
  static void ConnectAllInterfaces(rSimNode* a, rSimNode* b, double tolerance);
  // The world matrix of b that plugs one of its sections onto a matching
  // section of a (checkFlow: only output-to-input flow pairs).
  static bool CalcPlugPlayPosition(rSimNode* a, rSimNode* b, rMatrix& result, const bool checkFlow);

  // --- read access for the command and the tests ---
  rTCmdEvent1<rSimResourceSelection*>& GetDockedEvent() { return docked_; }
  rTCmdEvent1<rSimResourceSelection*>& GetUnDockedEvent() { return undocked_; }
  rTCmdEvent1<rSimResourceSelection*>& GetBeforeDockEvent() { return beforeDock_; }
  rTCmdEvent1<rSimResourceSelection*>& GetBeforeUnDockEvent() { return beforeUndock_; }
  bool IsActive() const { return active_; }
  plug_status GetStartStatus() const { return startStatus_; }
  plug_status GetCurrentStatus() const { return currentStatus_; }
  const rString& GetPrompt() const { return prompt_; }
  int CandidateCount() const { return candidates_.Count(); }
  const rPlugInfo* GetCandidate(int i) const { return candidates_[i]; }
  int InterfaceCount() const { return interfaces_.Count(); }
  double GetScreenMagnetThreshold() const { return screenMagnetThreshold_; }
  double GetScreenIndicateThreshold() const { return screenIndicateThreshold_; }

  // The world size of one pixel at the view's near plane (0 without a
  // usable view).
  static double PixelScale(const r3dWindowData* window);

private:
  double MagnetThreshold() const;
  // Both statuses and the plug list at the start of a drag.
  void DecideStart(r3dWindowData* window);
  void UpdateWorld();
  void ConsiderPair(rSimInterface* own, rSimInterface* peer, rSimNode* node, const rMatrix& invNode,
                    r3dWindowData* window, bool allowConnected);

  rTCmdEvent1<rSimResourceSelection*> docked_;
  rTCmdEvent1<rSimResourceSelection*> undocked_;
  rTCmdEvent1<rSimResourceSelection*> beforeDock_;
  rTCmdEvent1<rSimResourceSelection*> beforeUndock_;
  rTSmartRefPtr<rMaterial> candidateMaterial_;
  rTSmartRefPtr<rMaterial> shadowedMaterial_;
  rSimNode* world_ = nullptr;
  bool active_ = false;
  rTQTable<rSimInterface*> interfaces_;
  rTQTable<rRay> rays_;
  double indicate_ = 600.0, indicate2_ = 600.0 * 600.0;
  double magnet_ = 250.0, magnet2_ = 250.0 * 250.0;
  double tie_ = 0.1;
  rTQTable<rPlugInfo*> free_;
  rTQTable<rPlugInfo*> plugList_;
  rTQTable<rPlugInfo*> candidates_;
  plug_status startStatus_ = NothingSelected;
  plug_status currentStatus_ = NothingSelected;
  bool lastAllDocked_ = false;  // every candidate of the latest decision was connected to its peer
  // The start of this drag (one that connects where it snaps) found free
  // sections within the magnet distance and snapped onto them: held there
  // as a docked component is, and connected by an end that finds it still
  // there.
  bool connectWhereSnapped_ = false;
  bool pressSnapped_ = false;
  rMatrix startPlacement_;
  bool screenSpace_ = true;
  int screenIndicate_ = 200;
  double screenIndicateThreshold_ = 0.0;
  int screenMagnet_ = 50;
  double screenMagnetThreshold_ = 0.0;
  double pixelScale_ = 0.0;  // k of the latest screen-space search
  double near_ = 0.0;        // near distance of the latest screen-space search
  rSimResourceSelection* selection_ = nullptr;
  rString prompt_;
};
