#include "stage/ObjectsStatusLine.h"

#include "stage/SceneRoot.h"
#include "stage/StageHierarchy.h"

#include <imgui.h>

#include <cstdio>

std::string ObjectsStatusLineText(int collections, int objects)
{
    char text[96];
    const char* collectionsPlural = collections == 1 ? "" : "s";
    const char* objectsPlural = objects == 1 ? "" : "s";
    if (collections != 0 && objects != 0)
        std::snprintf(text, sizeof text, "%d collection%s, %d object%s", collections, collectionsPlural, objects,
                      objectsPlural);
    else if (collections != 0)
        std::snprintf(text, sizeof text, "%d collection%s", collections, collectionsPlural);
    else
        std::snprintf(text, sizeof text, "%d object%s", objects, objectsPlural);
    return text;
}

void DrawObjectsStatusLine()
{
    const SceneRoot* root = GetSceneRoot();
    const int objects = root ? static_cast<int>(root->ActorCollection.Size()) : 0;
    const int collections = static_cast<int>(ObjectCollectionList().size());
    ImGui::TextUnformatted(ObjectsStatusLineText(collections, objects).c_str());
}
