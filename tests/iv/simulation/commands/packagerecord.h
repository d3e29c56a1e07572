#pragma once
// The record ("component.dat") of a saved layout or component file.
#include <gtest/gtest.h>
#include <memory>
#include <string>

#include "foundation/rstream.h"
#include "foundation/ruri.h"
#include "service/rcomponentdata.h"

namespace zstest {

inline rComponentData PackageRecord(const std::string& path) {
  rComponentData record;
  rUri u = rUri::FromLocalPath(path.c_str());
  u.SetFragment("component.dat");
  std::unique_ptr<rStream> in(u.Open(0));
  EXPECT_TRUE(in && in->Assert()) << path;
  if (in && in->Assert()) record.Read(in.get());
  return record;
}

}  // namespace zstest
