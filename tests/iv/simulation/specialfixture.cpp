#include "specialfixture.h"

#include <gtest/gtest.h>

#include "foundation/rstream.h"
#include "simulation/functionality/rfunctionalityfactory.h"
#include "simulation/resource/rsimworld.h"

namespace specialfx {

Cell::Cell() : component(new rSimResource) {
  component->SetName("Cell");
  sim.GetWorld()->AddLastChild(component);
}

void Cell::RunTo(double t) {
  sim.Run(t);
  // A bounded host loop: each call runs at most one batch of events.
  for (int i = 0; i < 100000 && sim.Simulate(); ++i) {
  }
}

std::string Write(rFunctionality& f) {
  rMemoryStream s;
  EXPECT_TRUE(f.Write(&s));
  return s.GetText();
}

std::unique_ptr<rFunctionality> Load(const std::string& text, rSimNode* node) {
  rMemoryStream s(text);
  rString keyword;
  s >> keyword;
  EXPECT_EQ(keyword, "Functionality");
  return std::unique_ptr<rFunctionality>(rFunctionalityLoader::Load(&s, node));
}

Messages::Messages() {
  context.MakeCurrent();
  Connect(context.GetMessageEvent(), this, &Messages::On, &client);
}

int Messages::On(rMessageContext*, rMessage* m) {
  // The handler gets the innermost message; its parents are the outer texts.
  std::string text = m->GetText().c_str();
  for (rMessage* outer = m->parent; outer; outer = outer->parent) text = std::string(outer->GetText().c_str()) + "\n" + text;
  texts.push_back(text);
  return 0;
}

bool Messages::Has(const std::string& part) const {
  for (const std::string& t : texts)
    if (t.find(part) != std::string::npos) return true;
  return false;
}

}  // namespace specialfx
