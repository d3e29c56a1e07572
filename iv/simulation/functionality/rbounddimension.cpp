/*
 * Draws the width (x) and depth (y) of a node's bound as dimension lines with texts, at the height
 * of the bound's lower face. Init builds materials, points and lines once; afterwards
 * UpdateDimension only moves the points and rewrites the texts, and the lines follow because they
 * are defined by those points. Associate and UnAssociate put the three sets into the node's
 * geometry container and take them out, and UpdateFlags shows or hides them together.
 */
#include "simulation/functionality/rbounddimension.h"

#include "foundation/rvector.h"
#include "scene/rbound.h"
#include "scene/rdsgnode.h"
#include "scene/rgeocontainer.h"
#include "scene/rmaterial.h"
#include "simulation/resource/rsimnode.h"

namespace {

// Drawn over whatever stands in front of them (blend mode 3; depth
// function 1 for the texts).
constexpr int BlendMode = 3;
constexpr int TextDepthFunction = 1;
// Geometry-set flags 4 and 8 of the dimension's sets.
constexpr std::uint32_t DimensionSetFlags = 12;

// The point pairs of the lines L0 ... L5.
constexpr int LinePoints[rBoundDimension::LineCount][2] = {{0, 2}, {3, 5}, {1, 4}, {6, 8}, {0, 10}, {7, 9}};

// Prefers the container the element already has; otherwise one is allocated from its geometry. The
// answer is null without a node or without either of the two, and Associate then adds nothing.
rGeoContainer* ContainerOf(rSimNode* node) {
  if (!node) return nullptr;
  rDsgGroup* element = node->Visualization();
  if (rGeoContainer* c = element->GetGeoContainer()) return c;
  rGeometry* geometry = element->GetGeometry();
  return geometry ? geometry->AllocContainer() : nullptr;
}

}  // namespace

rBoundDimension::rBoundDimension() { Init(); }

// Only manual_ is taken over here; Init builds this copy's own points, lines and materials.
rBoundDimension::rBoundDimension(const rBoundDimension& o) : rFunctionality(o), manual_(o.manual_) { Init(); }

rBoundDimension::~rBoundDimension() = default;

void rBoundDimension::Init() {
  SetFlag(FlagDisplay | FlagOn);

  auto* lineMaterial = new rMaterial();
  lineMaterial->SetDiffuse(1.0f, 1.0f, 1.0f, 1.0f);
  lineMaterial->SetBlendMode(BlendMode);
  lineMaterial_ = lineMaterial;
  auto* textMaterial = new rMaterial();
  textMaterial->SetDiffuse(1.0f, 1.0f, 1.0f, 1.0f);
  textMaterial->SetBlendMode(BlendMode);
  textMaterial->SetDepthSelector(TextDepthFunction);
  textMaterial_ = textMaterial;

  // All points start at the origin and get their real places from the first valid bound.
  for (int i = 0; i < PointCount; ++i) points_[i] = lines_.AddPoint(rVector(0.0));
  for (int i = 0; i < LineCount; ++i)
    lineHandles_[i] = lines_.NewLine(points_[LinePoints[i][0]], points_[LinePoints[i][1]]);

  lines_.AddFlags(DimensionSetFlags);
  lines_.SetMaterial(lineMaterial_.Get());
  for (rText2DSet* text : {&xText_, &yText_}) {
    text->SetMaterial(textMaterial_.Get());
    text->AddFlags(DimensionSetFlags);
  }

  xFormat_ = "X = %g mm";
  yFormat_ = "Y = %g mm";
  UpdateFlags(GetFlags());
}

void rBoundDimension::UpdateFlags(FlagType) {
  const bool shown = TestFlag(FlagDisplay);
  // The argument is ignored: the state comes from FlagDisplay, which must be up to date before
  // this is called.
  for (rGeoSet* set : {static_cast<rGeoSet*>(&lines_), static_cast<rGeoSet*>(&xText_), static_cast<rGeoSet*>(&yText_)}) {
    if (shown)
      set->AddFlags(rGeoSet::Shown);
    else
      set->RemoveFlags(rGeoSet::Shown);
  }
}

void rBoundDimension::Associate() {
  rGeoContainer* container = ContainerOf(GetNode());
  if (!container) return;
  container->AddSet(&lines_, false);
  container->AddSet(&xText_, false);
  container->AddSet(&yText_, false);
}

void rBoundDimension::UnAssociate() {
  // Each set is asked for its own container, so removal does not depend on what the node answers
  // by now, and a set that was never added is skipped.
  for (rGeoSet* set : {static_cast<rGeoSet*>(&lines_), static_cast<rGeoSet*>(&xText_), static_cast<rGeoSet*>(&yText_)})
    if (rGeoContainer* container = set->GetContainer()) container->RemoveSet(set);
}

void rBoundDimension::Update(double) {
  if (manual_) return;
  if (rSimNode* node = GetNode()) UpdateDimension(node->Visualization()->GetBound());
}

void rBoundDimension::UpdateDimension(rBound* bound) {
  // A missing or invalid bound leaves the last drawn dimension as it is.
  if (!bound || !bound->IsValid()) return;
  const rVector c = bound->GetCenter();
  const rVector h = bound->GetHalfDiagonal();
  const double hx = h.x, hy = h.y, hz = h.z;
  // Both dimensions stand off by a share of the y half extent.
  const double d = hy < 0.0 ? -hy : hy;
  auto place = [&](int i, double x, double y) { points_[i]->position = c + rVector(x, y, -hz); };

  place(0, -hx, hy);
  // With hx = 500 and hy = 200, d is 200: the x dimension line lies at y = -240 from the centre,
  // the extension lines run on to -250, and the text reads "X = 1000 mm".
  place(1, -hx, -hy - 0.2 * d);
  place(2, -hx, -hy - 0.25 * d);
  place(3, hx, hy);
  place(4, hx, -hy - 0.2 * d);
  place(5, hx, -hy - 0.25 * d);
  xText_.SetPosition((points_[1]->position + points_[4]->position) * 0.5);
  xText_.SetText(Format(xFormat_.c_str(), 2.0 * hx));
  xText_.SetChanged();

  place(6, -hx, -hy);
  // The y dimension stands to the right of the bound. Its upper extension line starts at point 0,
  // shared with the x dimension, so it runs along the whole upper edge.
  place(7, hx + 0.2 * d, -hy);
  place(8, hx + 0.25 * d, -hy);
  place(9, hx + 0.2 * d, hy);
  place(10, hx + 0.25 * d, hy);
  lines_.SetChanged();

  yText_.SetPosition((points_[7]->position + points_[9]->position) * 0.5);
  yText_.SetText(Format(yFormat_.c_str(), 2.0 * hy));
  yText_.SetChanged();
}
