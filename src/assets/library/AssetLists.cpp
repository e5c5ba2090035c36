#include "assets/library/AssetLists.h"

namespace
{
AssetLists* gLists = nullptr;
}

AssetLists* GetAssetLists() { return gLists; }
void SetAssetLists(AssetLists* lists) { gLists = lists; }
