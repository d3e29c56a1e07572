#include "scene/rmemovariable.h"

