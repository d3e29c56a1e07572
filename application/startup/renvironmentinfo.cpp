#include "startup/renvironmentinfo.h"

rEnvironmentInfo::rEnvironmentInfo(QObject* owner) : QObject(owner) {}

rEnvironmentInfo::~rEnvironmentInfo() = default;
