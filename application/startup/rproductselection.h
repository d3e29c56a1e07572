#pragma once
// The current product (the main window's CurrentProduct): a record of the
// product with its internal name and version; OnProductChanged is emitted
// whenever a product is set.
#include <QObject>

#include "foundation/rstring.h"

class rEnvironmentInfo;

struct rProductInfo {
  rString InternalName;
  rString Version;
  // The product family, its contact and support contact, and the product's
  // own contact (company names and web sites).
  rString FamilyName;
  rString FamilyContactCompany;
  rString FamilyContactWebSite;
  rString SupportCompany;
  rString SupportWebSite;
  rString ContactWebSite;
};

class rProductSelection : public QObject {
  Q_OBJECT
public:
  explicit rProductSelection(QObject* owner = nullptr);
  ~rProductSelection() override;

  const rProductInfo& GetProduct() const { return product_; }
  void SetProduct(const rProductInfo& product);

  rEnvironmentInfo* GetEnvironment() const { return environment_; }
  void SetEnvironment(rEnvironmentInfo* environment) { environment_ = environment; }

signals:
  void OnProductChanged(QObject* sender);

private:
  rProductInfo product_;
  rEnvironmentInfo* environment_ = nullptr;
};
