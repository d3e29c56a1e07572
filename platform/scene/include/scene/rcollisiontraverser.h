#pragma once
// rCollisionTraverser: collision tests between the meshes of display-graph
// subtrees.
//
// A test gathers the elements of each side: with recursive set every element
// of the subtree, otherwise the node itself and its direct child elements
// that are not groups. Elements under the left-out group are skipped (hidden
// elements are not: a sensor tests its body whether it is drawn or not).
// Every mesh (rPolyMesh) of an element takes part, placed by the element's
// world matrix (run the display graph's update first). A matrix that scales
// or shears cannot move a tree: such an element's meshes get a tree made in
// world coordinates for that one test.
//
// Each mesh gets one triangle tree, kept between tests: moving an element
// only changes the matrix the tree is tested under; a changed mesh (its
// revision grew) has its tree refitted when its triangles are the same, and
// rebuilt otherwise. Trees of meshes not met during a Begin/End session are
// dropped at its end.
//
// Two elements collide when any of their meshes intersect (touching counts)
// or, with a tolerance above 0, lie at most that far apart. Each colliding
// pair of elements is recorded once per session, in the order found: element
// 0 from the first side, element 1 from the second. Records name the
// elements that hold the meshes; the component behind one is found through
// rDsgElement::FindGroup or GetComponentData.
//
// With the collision display on, EndCollisionTesting gives the colliding
// meshes the highlight materials (first slot for side 0, second for side 1)
// until ClearCollisionHilighting or the next session puts the own materials
// back. Meshes that die while highlighted are forgotten, not touched.
#include <cstdint>
#include <memory>

class rDsgNode;
class rDsgElement;
class rGeoSet;
class rMaterial;

class rCollisionTraverser {
public:
  struct CollisionRecord {
    rDsgElement* element[2] = {nullptr, nullptr};
    // The first pair of meshes found to collide.
    rGeoSet* set[2] = {nullptr, nullptr};
  };

  rCollisionTraverser();
  rCollisionTraverser(const rCollisionTraverser&) = delete;
  rCollisionTraverser& operator=(const rCollisionTraverser&) = delete;
  // Puts highlighted meshes back.
  ~rCollisionTraverser();

  // Option bits: StopAtFirst ends a session's testing at its first record.
  enum Options { StopAtFirst = 1 };
  int GetOptions() const;
  void SetOptions(int options);

  bool GetCollisionDisplay() const;
  void SetCollisionDisplay(bool on);
  // Highlight materials (counted), slot 0 or 1; null: that side is not marked.
  void SetHilightMaterial(int slot, rMaterial* m);
  rMaterial* GetHilightMaterial(int slot) const;
  // The subtree that no test enters (null: none). Not owned.
  void SetExcludedGroup(rDsgNode* group);
  rDsgNode* GetExcludedGroup() const;

  // A session: Begin clears the records (and the previous highlighting), End
  // highlights when the display is on and drops trees not used.
  void BeginCollisionTesting();
  void EndCollisionTesting();

  // The elements of a against those of b (an element that lies in both is
  // only taken for a). Answers the number of new records.
  int Traverse(rDsgNode* a, bool recursiveA, rDsgNode* b, bool recursiveB, double tolerance);
  // Every pair of distinct elements of a. Answers the number of new records.
  int SelfTraverse(rDsgNode* a, bool recursive, double tolerance);

  int GetCollisionCount() const;
  // Record i, or null when out of range.
  const CollisionRecord* GetCollisionRecord(int i) const;

  void ClearCollisionHilighting();

  // Triangle trees built and refitted by this traverser so far.
  std::uint64_t GetBuildCount() const;
  std::uint64_t GetRefitCount() const;

private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};
