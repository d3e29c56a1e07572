#include "startup/rproductselection.h"

rProductSelection::rProductSelection(QObject* owner) : QObject(owner) {}

rProductSelection::~rProductSelection() = default;

void rProductSelection::SetProduct(const rProductInfo& product) {
  product_ = product;
  emit OnProductChanged(this);
}
