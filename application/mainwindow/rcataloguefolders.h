#pragma once
// The catalogue's folder keys of the product setup: the missing ones of
// "Moxel.RootUri", "Moxel.BitmapUri", "Moxel.SystemMaterialUri",
// "Moxel.LegacyMaterialUri", "Moxel.MaterialUri", "Moxel.MyComponents" and
// "Moxel.MyLayouts" are set (stored) under the component folder of that
// product version; keys present are never changed. The folders of the
// bitmap and material keys written here are made (a first start), since the
// options dialog accepts only folders that exist. The main window runs it
// before it makes the tool windows, so the catalogue's first-start roots
// see the folders, and again on each product change.
#include "foundation/rstring.h"

void SetCatalogueFolderKeys(const rString& version);
