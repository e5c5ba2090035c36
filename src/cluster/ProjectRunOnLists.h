// Every run-on list the project holds, walked in one order: the scene's actors, canvases and
// device nodes, then every layer of every timeline. Main thread.
#pragma once

#include "graph/pins/SimpleCollectionProperty.h"

#include <functional>
#include <string>
#include <vector>

// Stage objects and layers keep their machines in a property; device nodes in a plain list.
// Calls onProperty or onPlain for each list; true when the project has timelines.
bool ForEachProjectRunOnList(const std::function<void(VXSimpleCollectionProperty<std::string>&)>& onProperty,
                             const std::function<void(std::vector<std::string>&)>& onPlain);
// The layers' lists alone, in the same order; true when the project has timelines.
bool ForEachLayerRunOnList(const std::function<void(VXSimpleCollectionProperty<std::string>&)>& onList);
