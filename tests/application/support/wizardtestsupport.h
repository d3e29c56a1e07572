#pragma once
// A component wizard written into a test's folder: the template "crate.rsc"
// (component "Crate" with the parameter Speed 30 and the box feature "Body",
// Length 400), the web pages and the wizard file "crate.wiz" of two pages:
//   1 "Speed and name" (500 x 300): Speed labelled "Belt speed", the name row;
//   2 "Size": the feature's Length, an action whose feature does not exist.
// The front page shows the picture "web/crate.png" beside it (64 x 48,
// orange with a dark blue band). Moxel.TempPath points at <folder>/temp for
// the life of the object; each run copies the web files into a folder of its
// own in there and removes it when the run ends.
#include <filesystem>
#include <string>

#include "foundation/renvironment.h"
#include "foundation/rstorable.h"
#include "foundation/ruri.h"
#include "scene/rbitmap.h"
#include "service/rbitmapreader.h"
#include "testsupport.h"

namespace zsapptest {

inline const char* const kWizardTemplate =
    "#!COMPONENT\n"
    "Node \"rSimResource\"\n{\nName \"Crate\"\nId 1\nNodeClass\n{\nId 1\n"
    "Feature \"rPrimitiveBoxFeature\"\n{\nName \"Body\"\nId 1\nLength \"400\"\nWidth \"300\"\nHeight \"200\"\n}\n"
    "}\n"
    "Location 1 0 0 0 0 1 0 0 0 0 1 0 0 0 0 1\n"
    "VariableSpace \"\"\n{\nVariable \"rTVariable<rDouble>\"\n{\nName \"Speed\"\nFlags 316\nGroup 0\nValue 30\n}\n}\n"
    "}\n";

inline std::string WizardText(const char* pages, const char* moreWebFiles = "") {
  return std::string(
             "<Wizard>\n<Name>Crate</Name>\n<WizardFrontPage>web/front.html</WizardFrontPage>\n"
             "<Template>crate.rsc</Template>\n<WebDirectory>\n<STRING>web/front.html</STRING>\n"
             "<STRING>web\\img/size.html</STRING>\n<STRING>web/crate.png</STRING>\n") +
         moreWebFiles + "</WebDirectory>\n" + pages + "</Wizard>\n";
}

inline const char* const kWizardTwoPages =
    "<WizardPage>\n<Description>Speed and name</Description>\n<PageUri>web/front.html</PageUri>\n"
    "<PageWidth>500</PageWidth>\n<PageHeight>300</PageHeight>\n<Actions>\n"
    "<FunctionalityPropertyAction><DisplayName>Belt speed</DisplayName><PropertyName>Speed</PropertyName>"
    "</FunctionalityPropertyAction>\n"
    "<ComponentNameAction><ComponentName>Crate</ComponentName></ComponentNameAction>\n"
    "</Actions>\n</WizardPage>\n"
    "<WizardPage>\n<Description>Size</Description>\n<PageUri>web/img/size.html</PageUri>\n<Actions>\n"
    "<FeaturePropertyAction><PropertyName>Length</PropertyName><FeatureName>Body</FeatureName>"
    "</FeaturePropertyAction>\n"
    "<FeaturePropertyAction><PropertyName>Length</PropertyName><FeatureName>NoSuchFeature</FeatureName>"
    "</FeaturePropertyAction>\n"
    "</Actions>\n</WizardPage>\n";

class WizardFiles {
public:
  explicit WizardFiles(const zstest::TempDir& dir, const char* pages = kWizardTwoPages) : dir_(dir) {
    namespace fs = std::filesystem;
    fs::create_directories(dir.Path() / "wizard" / "web" / "img");
    fs::create_directories(dir.Path() / "temp");
    zstest::WriteFile(dir / "wizard/crate.rsc", kWizardTemplate);
    zstest::WriteFile(dir / "wizard/web/front.html",
                      "<html><body><h2>Crate wizard</h2><p><img src=\"crate.png\" width=\"64\" height=\"48\"></p>"
                      "<p>Set the belt speed and name the crate.</p></body></html>");
    rBitmap picture(64, 48, 3);
    for (int y = 0; y < 48; ++y)
      for (int x = 0; x < 64; ++x) {
        unsigned char* p = picture.GetRow(y) + 3 * x;
        const bool band = y >= 20 && y < 28;
        p[0] = band ? 20 : 240;
        p[1] = band ? 30 : 140;
        p[2] = band ? 120 : 20;
      }
    picture.Changed();
    rBitmapReader::WriteBitmap(rUri::FromLocalPath((dir / "wizard/web/crate.png").c_str()), picture, nullptr, nullptr);
    zstest::WriteFile(dir / "wizard/web/img/size.html", "<html><body><h2>Size</h2><p>How long?</p></body></html>");
    zstest::WriteFile(dir / "wizard/crate.wiz", WizardText(pages));
    rEnvironment* env = rEnvironment::GetGlobal();
    flags_ = env->GetKeyFlags("Moxel.TempPath");
    if (rBagEntry* old = env->GetPtr("Moxel.TempPath")) old_ = old->Clone();
    rUri temp = rUri::FromLocalPath((dir / "temp").c_str());
    temp.ChangeToDir();
    rEnvironment::SetValue<rStoreString>(env, "Moxel.TempPath", rStoreString(temp.GetString()), 0);
  }
  ~WizardFiles() { rEnvironment::GetGlobal()->SetEntry("Moxel.TempPath", old_, flags_); }
  WizardFiles(const WizardFiles&) = delete;
  WizardFiles& operator=(const WizardFiles&) = delete;

  rUri WizardUri() const { return rUri::FromLocalPath((dir_ / "wizard/crate.wiz").c_str()); }
  // The temporary folder the runs make their folders in.
  std::filesystem::path TempFolder() const { return dir_.Path() / "temp"; }

private:
  const zstest::TempDir& dir_;
  rBagEntry* old_ = nullptr;
  int flags_ = 0;
};

}  // namespace zsapptest
