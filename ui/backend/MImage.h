// Moved to ui/core/MImage.h, the public drawing API; this forwarding header
// stays until every caller includes the new path.
#pragma once

#include "ui/core/MImage.h"
