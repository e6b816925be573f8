// Moved to ui/core/MCanvas.h, the public drawing API; this forwarding header
// stays until every caller includes the new path.
#pragma once

#include "ui/core/MCanvas.h"
