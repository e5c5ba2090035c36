// The "Thumbnails" tool window: the live content of every canvas, thrower and projector as a
// grid of tiles, with the canvas "Add" and remove buttons and the tiles' selection, drag and
// delete/duplicate menu.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

class ViewportActor;

// The column count a tile table is drawn with is held to this range whatever the stored value.
constexpr int32_t kMinThumbnailColumns = 1;
constexpr int32_t kMaxThumbnailColumns = 32;
int32_t ClampThumbnailColumns(int32_t columns);

// The window's body, drawn inside the registry window "THUMBNAILS".
void DrawThumbnailsWindow();
// A grid of tiles, one per object, in the Objects window's column count.
void DrawSourceTileTable(const char* tableId, const std::vector<ViewportActor*>& objects);
void DrawSourceTile(ViewportActor* object);
// The tile size for a cell width and the object's content aspect (0 without content).
void ThumbnailTileSize(float cellWidth, float aspect, float& width, float& height);
