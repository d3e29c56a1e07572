// The domain editors: which one a domain gets, what a free field takes and
// reports, and a list of a finite domain's values that is chosen from,
// set and rebound.
#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QTest>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <typeinfo>

#include "editors/rdomainedit.h"
#include "scene/rdomain.h"

namespace {

// A shown window that holds the editor, so its field can take the focus.
struct DomainEditHost : ::testing::Test {
  DomainEditHost() {
    host.resize(300, 60);
    other = new QLineEdit(&host);
    other->setGeometry(0, 30, 100, 21);
    host.show();
  }
  // The fields must be able to take and lose the focus.
  void SetUp() override {
    host.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&host));
  }
  template <class E>
  E* MakeDomainEdit(rDomain* domain) {
    auto* e = new E(&host);
    e->setGeometry(0, 0, 200, 25);
    e->Associate(domain);
    e->OnChange = [this](QObject* sender) {
      ++changes;
      sender_ = sender;
    };
    e->show();
    return e;
  }
  QWidget host;
  QLineEdit* other;
  int changes = 0;
  QObject* sender_ = nullptr;
};

std::string DomainEditItems(const QComboBox* box) {
  std::string out;
  for (int i = 0; i < box->count(); ++i) out += (i ? "," : "") + box->itemText(i).toStdString();
  return out;
}

}  // namespace

TEST(DomainEditCreate, AFiniteDomainGetsAListEverythingElseAField) {
  rTextDomain text;
  rStringSetDomain colours({"red", "green"});
  rResolverDomain nothingToName;  // finite, and empty
  struct Case {
    const char* what;
    rDomain* domain;
    const std::type_info* editor;
  };
  const Case cases[] = {
      {"no domain", nullptr, &typeid(rSimpleDomainEdit)},
      {"every text", &text, &typeid(rSimpleDomainEdit)},
      {"a set of texts", &colours, &typeid(rSetDomainEdit)},
      {"an empty set", &nothingToName, &typeid(rSetDomainEdit)},
  };
  QWidget owner;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::unique_ptr<rDomainEdit> e(rDomainEdit::CreateEdit(c.domain, &owner));
    ASSERT_NE(e, nullptr);
    const auto& editor = *e;
    EXPECT_EQ(typeid(editor), *c.editor);
    EXPECT_EQ(e->parent(), &owner);
    EXPECT_EQ(e->GetDomain(), nullptr);  // not yet bound
  }
}

// A field reports a typed text only when the domain takes it; a refused
// text stays as typed. Without a domain nothing is ever taken or reported.
TEST_F(DomainEditHost, AFieldReportsOnlyTextsTheDomainTakes) {
  rStringSetDomain colours({"red", "green"});
  struct Case {
    const char* what;
    rDomain* domain;
    const char* typed;
    bool byEnter;  // else by leaving the field
    int changes;
  };
  const Case cases[] = {
      {"a value, Enter", &colours, "red", true, 1},
      {"a value, left", &colours, "green", false, 1},
      {"a refused text, Enter", &colours, "purple", true, 0},
      {"a refused text, left", &colours, "Red", false, 0},
      {"no domain, Enter", nullptr, "red", true, 0},
      {"no domain, left", nullptr, "red", false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    changes = 0;
    sender_ = nullptr;
    std::unique_ptr<rSimpleDomainEdit> e(MakeDomainEdit<rSimpleDomainEdit>(c.domain));
    e->GetEdit()->setFocus();
    QTest::keyClicks(e->GetEdit(), c.typed);
    EXPECT_EQ(changes, 0);  // typing is no end of an edit
    if (c.byEnter)
      QTest::keyClick(e->GetEdit(), Qt::Key_Return);
    else
      other->setFocus();
    EXPECT_EQ(changes, c.changes);
    if (c.changes) {
      EXPECT_EQ(sender_, e.get());
    }
    EXPECT_STREQ(e->GetValue().c_str(), c.typed);
  }
}

TEST_F(DomainEditHost, AFieldShowsOnlyValuesOfItsDomain) {
  rStringSetDomain colours({"red", "green"});
  std::unique_ptr<rSimpleDomainEdit> unbound(MakeDomainEdit<rSimpleDomainEdit>(nullptr));
  std::unique_ptr<rSimpleDomainEdit> e(MakeDomainEdit<rSimpleDomainEdit>(&colours));
  struct Case {
    rSimpleDomainEdit* edit;
    const char* value;
    bool taken;
    const char* shown;
  };
  const Case cases[] = {
      {unbound.get(), "red", false, ""},  {unbound.get(), "", false, ""},    {e.get(), "green", true, "green"},
      {e.get(), "purple", false, "green"}, {e.get(), "", false, "green"}, {e.get(), "red", true, "red"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    EXPECT_EQ(c.edit->SetValue(c.value), c.taken);
    EXPECT_STREQ(c.edit->GetValue().c_str(), c.shown);
  }
  EXPECT_EQ(changes, 0);  // showing a value is no edit
}

TEST_F(DomainEditHost, AListOffersTheSetsValuesAndReportsEachChoice) {
  rStringSetDomain colours({"red", "green", "blue"});
  std::unique_ptr<rSetDomainEdit> e(MakeDomainEdit<rSetDomainEdit>(&colours));
  QComboBox* box = e->GetComboBox();
  EXPECT_EQ(DomainEditItems(box), "red,green,blue");
  EXPECT_STREQ(e->GetValue().c_str(), "red");  // the first value is chosen
  EXPECT_EQ(changes, 0);

  // Setting a value chooses it; one that is no value keeps the choice.
  struct Case {
    const char* value;
    bool taken;
    const char* chosen;
  };
  const Case cases[] = {{"blue", true, "blue"}, {"purple", false, "blue"}, {"Green", false, "blue"},
                        {"", false, "blue"},    {"green", true, "green"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    EXPECT_EQ(e->SetValue(c.value), c.taken);
    EXPECT_STREQ(e->GetValue().c_str(), c.chosen);
  }
  EXPECT_EQ(changes, 0);

  // The user's choice is reported, each time.
  box->setFocus();
  QTest::keyClick(box, Qt::Key_Down);
  EXPECT_STREQ(e->GetValue().c_str(), "blue");
  EXPECT_EQ(changes, 1);
  EXPECT_EQ(sender_, e.get());
  QTest::keyClick(box, Qt::Key_Up);
  EXPECT_EQ(changes, 2);
}

TEST_F(DomainEditHost, RebindingAListReplacesTheValuesAndChoosesTheFirst) {
  rStringSetDomain colours({"red", "green", "blue"});
  rStringSetDomain sizes({"small", "large"});
  rStringSetDomain none;
  rTextDomain text;
  std::unique_ptr<rSetDomainEdit> e(MakeDomainEdit<rSetDomainEdit>(&colours));
  ASSERT_TRUE(e->SetValue("blue"));
  struct Case {
    const char* what;
    rDomain* domain;
    const char* items;
    const char* chosen;
  };
  const Case cases[] = {
      {"another set", &sizes, "small,large", "small"},
      {"an empty set", &none, "", ""},
      {"a domain that lists nothing", &text, "", ""},
      {"no domain", nullptr, "", ""},
      {"the first set again", &colours, "red,green,blue", "red"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    e->Associate(c.domain);
    EXPECT_EQ(e->GetDomain(), c.domain);
    EXPECT_EQ(DomainEditItems(e->GetComboBox()), c.items);
    EXPECT_STREQ(e->GetValue().c_str(), c.chosen);
  }
  EXPECT_EQ(changes, 0);  // rebinding is no choice of the user
}
