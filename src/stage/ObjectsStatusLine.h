// The line under the Objects tool window's panel: how many object collections and stage
// objects the stage holds.
#pragma once

#include <string>

// "%d collection%s, %d object%s" when both counts are non-zero, only the collections when
// there are no objects, only the objects otherwise (also "0 objects"); singular for one.
std::string ObjectsStatusLineText(int collections, int objects);

// The line for the stage as it is now (the object collections and the scene root's stage
// objects), drawn in the current window.
void DrawObjectsStatusLine();
