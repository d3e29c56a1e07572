// A component wizard started the way the user guide tells: its file, named
// with the layout ending ".nwm", chosen in File > Open's real dialog, opens
// the wizard window on its first page; Finish places the template in the
// world. Screenshot: "wizardopen-1-first-page".
#include <QAction>
#include <QApplication>
#include <QFileDialog>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <filesystem>
#include <memory>
#include <gtest/gtest.h>

#include "apptestsupport.h"
#include "commands/rcommander.h"
#include "editortestsupport.h"
#include "foundation/rdialog.h"
#include "foundation/renvironment.h"
#include "mainwindow/unitmain.h"
#include "service/rcommandmanager.h"
#include "testsupport.h"
#include "toolwindows/rformregistry.h"
#include "wizard/rwizard.h"
#include "wizard/unitwizard.h"
#include "wizardtestsupport.h"

TEST(WizardOpenDisplay, FileOpenOfAWizardNamedAsALayoutRunsTheWizard) {
  zstest::TempDir tmp;
  zsapptest::LoggedBoxes boxes;
  zsapptest::WizardFiles files(tmp);
  // The wizard file under the layout ending, beside its template.
  const std::filesystem::path wizard = files.WizardUri().GetLocalPath().c_str();
  const std::filesystem::path named = wizard.parent_path() / "crate.nwm";
  std::filesystem::copy_file(wizard, named);
  auto window = zsapptest::MakeMainWindow(tmp, nullptr);
  window->resize(1200, 800);
  window->show();
  ASSERT_TRUE(zsapptest::WaitUntilDrawn(*window, false));
  auto* form = qobject_cast<TFormWizard*>(GetFormByName("FormWizard"));
  ASSERT_NE(form, nullptr);
  bool shown = false;
  form->RunModal = [&](TFormWizard& f) {
    f.show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(&f));
    shown = f.GetWizard() && f.GetWizard()->GetTemplate();
    zsapptest::ScreenshotWith(window.get(), &f, "wizardopen-1-first-page");
    // Next to the last page, then Finish.
    for (int page = 0; page < 4; ++page) {
      auto* next = f.findChild<QPushButton*>("ButtonNext");
      if (!next || !next->isEnabled() || !f.isVisible()) break;
      QTest::mouseClick(next, Qt::LeftButton);
    }
    return 0;
  };

  // File > Open, the file typed into the real dialog.
  auto* timer = new QTimer(window.get());
  QObject::connect(timer, &QTimer::timeout, [timer, &named] {
    auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
    if (!dialog || !dialog->isVisible()) return;
    timer->stop();
    zsapptest::TypeIntoFileDialog(*dialog, QString::fromStdString(named.string()));
  });
  timer->start(20);
  auto* open = window->findChild<QAction*>("miOpen");
  ASSERT_NE(open, nullptr);
  open->trigger();
  timer->stop();
  EXPECT_TRUE(shown) << "the wizard window did not run with its template";
  EXPECT_EQ(zsapptest::ComponentCount(*window), 1) << "Finish placed no component";
  EXPECT_TRUE(dLogDialog::Default().Log().empty());
  window->GetCommandManager()->GetManager().Abort(true);
  window.reset();
  for (const char* key : {"Moxel.MyDocuments", "L10n.Language"}) rEnvironment::GetGlobal()->SetEntry(key, nullptr, 0);
}
