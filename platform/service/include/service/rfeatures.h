#pragma once
// The feature classes. Parameters are expression texts in the feature's own
// variable space (see rfeature.h); the names are the keys of the text form.
//
//   class                      type  parameters
//   rGeoFeature                 1    (meshes in a Geometry block)
//   rPrimitiveBoxFeature        2    Length Width Height Material
//   rPrimitiveCylinderFeature   2    Radius Height Sections Material
//   rPrimitiveConeFeature       2    BottomRadius TopRadius Height Sections Material
//   rPrimitiveSphereFeature     2    Radius Sections Material
//   rCreatorFeature             2    Material
//   rTransformFeature           3    Transform
//   rSwitchFeature              4    Selector (1-based)
//   rFrameFeature               5    Transform (plus the frame's name)
//   rPlaneFeature               6    Transform
//   rBooleanFeature             7    Operation
//   rExtrudeFeature             7    Length
//   rRevolveFeature             7    Angle Sections
//   rMirrorFeature              7    Plane
//   rLinearCloneFeature         7    Count Step
//   rAngularCloneFeature        7    Count Angle
//
// Primitives stand on the XY plane around the Z axis (the box and sphere
// centred on the origin in X and Y; the sphere centred on the origin).
// A boolean evaluates to the union of its operands (its children); extrude,
// revolve, mirror and the clones make geometry from theirs (see
// rGeneratingFeature); the plane and the creator generate nothing.
#include <memory>
#include <vector>

#include "foundation/ruri.h"
#include "service/rfeature.h"

class rFrame;
class rMaterial;
class rMaterialVariable;
class rPolyMesh;
class rPolygon;
class rGeoSet;

// A feature that holds meshes of its own, in its own coordinates, and
// places copies of them when evaluated.
class rGeoFeature : public rFeatureNode {
public:
  // A texture applied to the feature's sets (GUI data; not written yet).
  struct TexObject {
    rString name;
    rMatrix placement;
  };

  rGeoFeature();
  rGeoFeature(const rGeoFeature& o);
  ~rGeoFeature() override;

  const char* GetClassName() const override { return "rGeoFeature"; }
  int GetType() const override { return GeoType; }

  // The feature's own meshes (owned by the container).
  rGeoContainer& GetGeometry() { return *geometry_; }
  const rGeoContainer& GetGeometry() const { return *geometry_; }
  // Takes the mesh over.
  void AddMesh(rPolyMesh* mesh);
  // True when set is one of the feature's meshes or a set it generated.
  bool ContainsSet(const rGeoSet* set) const;
  // Reads a geometry file (rGeoReader::ReadFile) in place of the feature's
  // meshes; afterwards the file's address is the feature's file address and
  // the feature counts as loaded. A file that is no geometry throws rMessage
  // "File not recognized as a geometry" and leaves the feature as it was.
  void ReadGeometry(const rUri& uri);
  // The geometry file the meshes were read from (empty for meshes of a
  // component file, where they are written inline).
  const rUri& GetFileUri() const { return fileUri_; }
  void SetFileUri(const rUri& uri) { fileUri_ = uri; }
  // True after a successful ReadGeometry (and in copies of such a feature).
  bool IsLoaded() const { return loaded_; }
  std::vector<TexObject*>& GetTexObjects() { return texObjects_; }

  // The "Geometry { Mesh { ... } ... }" block.
  bool ReadToken(const rString& key, rStream* s) override;
  bool WriteContent(rStream* s) const override;
  // Reads a Geometry block after its keyword into container; throws
  // rMessage on malformed input.
  static void ReadGeometryBlock(rStream* s, rGeoContainer& container);
  static bool WriteGeometryBlock(rStream* s, const rGeoContainer& container);

protected:
  rFeatureNode* CloneSelf() const override { return new rGeoFeature(*this); }
  bool LocalEvaluateBegin(rFeatureEvaluation* ev, bool flag) override;

private:
  std::unique_ptr<rGeoContainer> geometry_;
  std::vector<TexObject*> texObjects_;
  rUri fileUri_;
  bool loaded_ = false;
};

// Places its children by its Transform.
class rTransformFeature : public rFeatureNode {
public:
  rTransformFeature();
  const char* GetClassName() const override { return "rTransformFeature"; }
  int GetType() const override { return TransformType; }
  const char* const* GetParameterNames() const override;
  rMatrix GetLocalTransform() const override;

protected:
  rFeatureNode* CloneSelf() const override { return new rTransformFeature(*this); }
  bool LocalEvaluateBegin(rFeatureEvaluation* ev, bool flag) override;
  void LocalEvaluateEnd(rFeatureEvaluation* ev, bool flag) override;
};

// A named frame placed by its Transform; its children are placed by it as
// well. The frame's matrix is the placement from the last evaluation.
class rFrameFeature : public rTransformFeature {
public:
  rFrameFeature();
  rFrameFeature(const rFrameFeature& o);
  ~rFrameFeature() override;
  const char* GetClassName() const override { return "rFrameFeature"; }
  int GetType() const override { return FrameType; }

  rFrame* GetFrame() const { return frame_.get(); }
  bool ReadToken(const rString& key, rStream* s) override;
  bool WriteContent(rStream* s) const override;

protected:
  rFeatureNode* CloneSelf() const override { return new rFrameFeature(*this); }
  bool LocalEvaluateBegin(rFeatureEvaluation* ev, bool flag) override;

private:
  std::unique_ptr<rFrame> frame_;
};

// Evaluates only the child its Selector names (1-based); 0 or less, or a
// number past the children, evaluates none.
class rSwitchFeature : public rFeatureNode {
public:
  rSwitchFeature();
  const char* GetClassName() const override { return "rSwitchFeature"; }
  int GetType() const override { return SwitchType; }
  const char* const* GetParameterNames() const override;
  int GetSelector() const { return GetIntParameter("Selector", 0); }
  // A branch may change with a variable, so the geometry is never frozen.
  bool GeometryOptimizationPossible(rFeatureEvaluation* ev, rGeoContainer** container = nullptr) override;

protected:
  rFeatureNode* CloneSelf() const override { return new rSwitchFeature(*this); }
  void GetActiveChildren(std::vector<rFeatureNode*>& out) override;
};

// The base of the features that make geometry from parameters; it carries
// the material ("Material", a material name).
class rPrimitiveFeature : public rFeatureNode {
public:
  rPrimitiveFeature();
  rPrimitiveFeature(const rPrimitiveFeature& o);
  int GetType() const override { return PrimitiveType; }
  rMaterialVariable* GetMaterialVariable() const { return material_; }
  rMaterial* GetMaterial() const;
  bool ReadToken(const rString& key, rStream* s) override;
  bool WriteContent(rStream* s) const override;

protected:
  bool LocalEvaluateBegin(rFeatureEvaluation* ev, bool flag) override;
  // The mesh of the primitive in its own coordinates, or null.
  virtual rPolyMesh* MakeMesh() const { return nullptr; }

private:
  rMaterialVariable* material_;  // owned by the space
};

class rPrimitiveBoxFeature : public rPrimitiveFeature {
public:
  rPrimitiveBoxFeature();
  const char* GetClassName() const override { return "rPrimitiveBoxFeature"; }
  const char* const* GetParameterNames() const override;

protected:
  rFeatureNode* CloneSelf() const override { return new rPrimitiveBoxFeature(*this); }
  rPolyMesh* MakeMesh() const override;
};

class rPrimitiveCylinderFeature : public rPrimitiveFeature {
public:
  rPrimitiveCylinderFeature();
  const char* GetClassName() const override { return "rPrimitiveCylinderFeature"; }
  const char* const* GetParameterNames() const override;

protected:
  rFeatureNode* CloneSelf() const override { return new rPrimitiveCylinderFeature(*this); }
  rPolyMesh* MakeMesh() const override;
};

class rPrimitiveConeFeature : public rPrimitiveFeature {
public:
  rPrimitiveConeFeature();
  const char* GetClassName() const override { return "rPrimitiveConeFeature"; }
  const char* const* GetParameterNames() const override;

protected:
  rFeatureNode* CloneSelf() const override { return new rPrimitiveConeFeature(*this); }
  rPolyMesh* MakeMesh() const override;
};

class rPrimitiveSphereFeature : public rPrimitiveFeature {
public:
  rPrimitiveSphereFeature();
  const char* GetClassName() const override { return "rPrimitiveSphereFeature"; }
  const char* const* GetParameterNames() const override;

protected:
  rFeatureNode* CloneSelf() const override { return new rPrimitiveSphereFeature(*this); }
  rPolyMesh* MakeMesh() const override;
};

// Made interactively by the modelling commands; generates nothing yet.
class rCreatorFeature : public rPrimitiveFeature {
public:
  const char* GetClassName() const override { return "rCreatorFeature"; }

protected:
  rFeatureNode* CloneSelf() const override { return new rCreatorFeature(*this); }
};

class rPlaneFeature : public rFeatureNode {
public:
  rPlaneFeature();
  const char* GetClassName() const override { return "rPlaneFeature"; }
  int GetType() const override { return PlaneType; }
  const char* const* GetParameterNames() const override;

protected:
  rFeatureNode* CloneSelf() const override { return new rPlaneFeature(*this); }
};

// The operations: their children are the operands.
class rBooleanFeature : public rFeatureNode {
public:
  rBooleanFeature();
  const char* GetClassName() const override { return "rBooleanFeature"; }
  int GetType() const override { return OperationType; }
  const char* const* GetParameterNames() const override;

protected:
  rFeatureNode* CloneSelf() const override { return new rBooleanFeature(*this); }
};

// An operation that makes geometry from its operands: the children are
// evaluated as usual, then the meshes they placed are taken (in the root's
// coordinates) and turned into the operation's own sets, which carry the
// operation as their feature. Parameters are read in the operation's
// coordinates (its placement in the tree).
class rGeneratingFeature : public rFeatureNode {
public:
  int GetType() const override { return OperationType; }
  // A change below an operation re-evaluates the operation (LocalUpdate).
  bool UsesChildGeometry() const override { return true; }

protected:
  bool LocalEvaluateBegin(rFeatureEvaluation* ev, bool flag) override;
  void LocalEvaluateEnd(rFeatureEvaluation* ev, bool flag) override;
  // Makes the output from the operand meshes (root coordinates); place is
  // the operation's placement. Sets it answers are taken over as this
  // feature's; operands the operation consumes are listed in consumed.
  virtual void Generate(const rMatrix& place, const std::vector<rPolyMesh*>& operands,
                        std::vector<rGeoSet*>& out, std::vector<rGeoSet*>& consumed) = 0;

private:
  int start_ = 0;
  rMatrix place_;
};

// Pushes the faces of its operands along its Z axis by Length (negative:
// the other way) into closed solids: the face, the moved face and a side
// face on every open edge.
class rExtrudeFeature : public rGeneratingFeature {
public:
  rExtrudeFeature();
  const char* GetClassName() const override { return "rExtrudeFeature"; }
  const char* const* GetParameterNames() const override;

protected:
  rFeatureNode* CloneSelf() const override { return new rExtrudeFeature(*this); }
  void Generate(const rMatrix& place, const std::vector<rPolyMesh*>& operands, std::vector<rGeoSet*>& out,
                std::vector<rGeoSet*>& consumed) override;
};

// Turns the faces of its operands about its Z axis by Angle degrees in
// Sections steps (3 ... 256); less than a full turn closes the ends with
// the first and the last face.
class rRevolveFeature : public rGeneratingFeature {
public:
  rRevolveFeature();
  const char* GetClassName() const override { return "rRevolveFeature"; }
  const char* const* GetParameterNames() const override;

protected:
  rFeatureNode* CloneSelf() const override { return new rRevolveFeature(*this); }
  void Generate(const rMatrix& place, const std::vector<rPolyMesh*>& operands, std::vector<rGeoSet*>& out,
                std::vector<rGeoSet*>& consumed) override;
};

// Keeps its operands and adds their mirror image across the XY plane of
// Plane (a placement in the operation's coordinates); the image's faces
// are turned so that they face outwards again.
class rMirrorFeature : public rGeneratingFeature {
public:
  rMirrorFeature();
  const char* GetClassName() const override { return "rMirrorFeature"; }
  const char* const* GetParameterNames() const override;

protected:
  rFeatureNode* CloneSelf() const override { return new rMirrorFeature(*this); }
  void Generate(const rMatrix& place, const std::vector<rPolyMesh*>& operands, std::vector<rGeoSet*>& out,
                std::vector<rGeoSet*>& consumed) override;
};

// Count copies in all (the operands are the first): copy i is placed by
// Step applied i times. Count is kept within 1 ... MaxCopies.
class rLinearCloneFeature : public rGeneratingFeature {
public:
  static constexpr int MaxCopies = 1000;
  rLinearCloneFeature();
  const char* GetClassName() const override { return "rLinearCloneFeature"; }
  const char* const* GetParameterNames() const override;

protected:
  rFeatureNode* CloneSelf() const override { return new rLinearCloneFeature(*this); }
  void Generate(const rMatrix& place, const std::vector<rPolyMesh*>& operands, std::vector<rGeoSet*>& out,
                std::vector<rGeoSet*>& consumed) override;
};

// Count copies in all about the operation's Z axis, copy i turned by
// i * Angle degrees. Count is kept within 1 ... MaxCopies.
class rAngularCloneFeature : public rGeneratingFeature {
public:
  static constexpr int MaxCopies = 1000;
  rAngularCloneFeature();
  const char* GetClassName() const override { return "rAngularCloneFeature"; }
  const char* const* GetParameterNames() const override;

protected:
  rFeatureNode* CloneSelf() const override { return new rAngularCloneFeature(*this); }
  void Generate(const rMatrix& place, const std::vector<rPolyMesh*>& operands, std::vector<rGeoSet*>& out,
                std::vector<rGeoSet*>& consumed) override;
};

// Mesh helpers the operations and the modelling commands share.
namespace rMeshOps {
// Reverses the corner order of every polygon (or only of those in which),
// keeping the polygon order, materials and flags; updates the mesh.
void ReversePolygons(rPolyMesh& mesh, const std::vector<rPolygon*>* which = nullptr);
// Six times the enclosed volume (positive when the faces face outwards).
double SignedVolume6(const rPolyMesh& mesh);
// Appends copies of polygons of src (all when which is null) and of the
// points they use to dst, the points placed by m, the corner order reversed
// when reverse is set; dst is updated.
void AppendPolygons(rPolyMesh& dst, const rPolyMesh& src, const rMatrix& m, bool reverse,
                    const std::vector<rPolygon*>* which = nullptr);
}  // namespace rMeshOps
