#pragma once
// Feature text: the blocks a node class hands to the feature loader, each
// after its keyword "Feature", read under a root feature bound to a
// component's variables and evaluated into geometry. A tree that read
// writes a text that reads again and writes the same.
#include <string>
#include <string_view>

#include "foundation/rexception.h"
#include "foundation/rstream.h"
#include "messages.h"
#include "rt/rtvariable.h"
#include "scene/rgeocontainer.h"
#include "scene/rvariablespace.h"
#include "service/rfeature.h"
#include "service/rfeatures.h"
#include "service/rmatreader.h"
#include "support.h"

namespace zsfuzz {

namespace detail {

// Reads "Feature" blocks under root until another word or the end; answers
// whether every block read.
inline bool ReadFeatureBlocks(rStream& s, rFeatureNode& root) {
  Attached messages(&s);
  bool all = true;
  for (;;) {
    rStringToken keyword;
    s >> keyword;
    if (keyword != "Feature") break;
    if (!rFeatureLoader::Load(&s, "Feature", &root)) {
      all = false;
      break;
    }
  }
  return all;
}

inline std::string WriteFeatures(const rFeatureNode& root) {
  rMemoryStream s;
  for (rFeatureNode* f = root.GetFirstChild(); f; f = f->GetNextSibling()) rFeatureLoader::Write(&s, f);
  return s.GetText();
}

}  // namespace detail

inline void ReadFeatures(std::string_view data) {
  {
    rVariableSpace component;
    auto* length = new rTVariable<double>("L");
    length->SetValue(10.0);
    component.Add(length);
    auto* count = new rTVariable<int>("N");
    count->SetValue(3);
    component.Add(count);

    rGeoContainer geometry;
    rRootFeature root;
    root.SetGeometry(&geometry);
    rMemoryStream s{std::string(data)};
    try {
      detail::ReadFeatureBlocks(s, root);
      root.TraverseSetVariableSpace(&component);
      rFeatureEvaluation ev;
      root.EvaluateFeaturesBegin(&ev, true);
      root.EvaluateFeaturesEnd(&ev, true);
    } catch (const rException&) {
      // A failure of a read or an evaluation: an answer.
    }

    if (root.GetFirstChild()) {
      std::string text = detail::WriteFeatures(root);
      rRootFeature again;
      rMemoryStream in(text);
      bool read = false;
      try {
        read = detail::ReadFeatureBlocks(in, again);
      } catch (const rException& e) {
        RoundTripFailed("a written feature tree throws on reading", text, e.GetError().Str());
      }
      if (!read) RoundTripFailed("a written feature tree does not read again", text, rFeatureLoader::GetLastError().Str());
      std::string text2 = detail::WriteFeatures(again);
      if (text2 != text) RoundTripFailed("a feature tree read back writes another text", text, text2);
    }
  }
  // Names read from the data made materials in the manager.
  rMatReader::Clear();
}

}  // namespace zsfuzz
