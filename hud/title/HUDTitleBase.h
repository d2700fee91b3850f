#pragma once
// The title base moved to hud/base; this name stays until its includes follow.
#include "hud/base/HUDTitleBase.h"
