#include "commands/rgetplatformdelimitercommand.h"

#include <QLocale>

#include "foundation/rassert.h"

// The platform has no list separator of its own in its locale data. The rule
// that desktop locales follow is used instead: the list separator is ";"
// where the decimal separator is a comma and "," otherwise. The locale asked
// is Qt's default locale, which is the user's system locale unless the
// program chose another one.

rGetPlatformDelimiterCommand::rGetPlatformDelimiterCommand() : rTCommand1(rCommand::SubStep), default_(";") {
  SetDoesNotChangeWorld(true);
  AddState(&rGetPlatformDelimiterCommand::Run);
}

rString rGetPlatformDelimiterCommand::SeparatorFor(const char* decimalPoint, const rString& fallback) {
  if (!decimalPoint || !*decimalPoint) return fallback;
  return rString(decimalPoint) == "," ? rString(";") : rString(",");
}

void rGetPlatformDelimiterCommand::Run() {
  Param* p = GetParam();
  if (!p) return;
  QByteArray decimal = QLocale().decimalPoint().toUtf8();
  rString separator = SeparatorFor(decimal.constData(), default_);
  if (!rASSERT(!separator.IsEmpty())) separator = default_;
  p->Get1() = separator;
}
