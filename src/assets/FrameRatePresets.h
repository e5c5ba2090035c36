// The frame rates offered for image sequences come from the timeline vocabulary.
#pragma once

#include "core/object/vocabulary/TimelineLabelTables.h"
