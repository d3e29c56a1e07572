// The interface section editor on a real display over the main window with
// the routed line of the samples: the line gets an interface "Outlets" of
// one section per outlet container, each with a flow field on its
// container's port; the editor opens on it with the flow field of the second
// section selected, then shows a hierarchy field added to that section.
// Screenshots of the window with the editor drawn in its place.
#include <QComboBox>
#include <QDialog>
#include <QImage>
#include <QPainter>
#include <QPushButton>
#include <QTest>
#include <QTreeWidget>
#include <gtest/gtest.h>
#include <string>

#include "apptestsupport.h"
#include "editors/rfieldattributepanels.h"
#include "editors/robjectpickers.h"
#include "editors/unitsectionedit.h"
#include "mainwindow/unitmain.h"
#include "simcontext/rsimcontext.h"
#include "simulation/functionality/rsimcontainer.h"
#include "simulation/interface/rsiminterface.h"
#include "simulation/resource/rsimresource.h"
#include "simulation/resource/rsimworld.h"

namespace {

class IfaceEdDisplay : public zsapptest::SampleWindowTest {
protected:
  // The main window with the editor painted where it stands on the screen.
  void ShootWith(QWidget* editor, const QString& name) {
    EXPECT_FALSE(zsapptest::ScreenshotWith(window.get(), editor, name).isEmpty());
  }
};

}  // namespace

TEST_F(IfaceEdDisplay, TheRoutedLinesOutletsInTheSectionEditor) {
  ASSERT_NO_FATAL_FAILURE(Open("routedline.rsc", nullptr));
  rSimWorld* world = window->GetSimContext()->Simulation.GetWorld();
  rSimResource* line = nullptr;
  for (rSimNode* n = world->GetFirstChild(); n && !line; n = n->GetNextSibling())
    if (n->GetName() && std::string(n->GetName()) == "Router") line = dynamic_cast<rSimResource*>(n);
  ASSERT_NE(line, nullptr);

  auto* outlets = new rSimInterface;
  outlets->SetName("Outlets");
  line->AddFunctionality(outlets);
  rSimInterfaceSection* middle = nullptr;
  for (const char* name : {"Left", "Middle", "Right"}) {
    auto* container = dynamic_cast<rSimContainer*>(line->FindFunctionality(name));
    ASSERT_NE(container, nullptr) << name;
    auto* section = new rSimInterfaceSection;
    section->SetName(name);
    auto* field = new rSimFlowField;
    field->SetName("In");
    field->SetFunctionality(container);
    field->SetPort(0);
    section->AddField(field);
    outlets->AddSection(section);
    if (std::string(name) == "Middle") middle = section;
  }

  auto saved = TFormSectionEdit::Exec;
  std::string container, fields;
  TFormSectionEdit::Exec = [&](QDialog* d) {
    auto* e = static_cast<TFormSectionEdit*>(d);
    e->show();
    e->move(window->mapToGlobal(QPoint(40, window->height() - e->height() - 140)));
    EXPECT_TRUE(QTest::qWaitForWindowExposed(e));
    e->SelectSection(middle);
    container = e->GetAttributes()->containerBox->currentText().toStdString();
    ShootWith(e, "sectioneditor-0-middle");
    e->AddField("Hierarchy Field");
    for (int i = 0; i < e->GetFieldList()->topLevelItemCount(); ++i)
      fields += e->GetFieldList()->topLevelItem(i)->text(1).toStdString() + " ";
    ShootWith(e, "sectioneditor-1-hierarchy");
    e->GetCloseButton()->click();
    return int(QDialog::Accepted);
  };
  EXPECT_TRUE(EditInterfaceSections(window.get(), outlets));
  TFormSectionEdit::Exec = saved;
  EXPECT_EQ(container, "Middle");
  EXPECT_EQ(fields, "rSimFlowField rSimHierarchyField ");
  EXPECT_EQ(middle->FieldCount(), 2);
}
