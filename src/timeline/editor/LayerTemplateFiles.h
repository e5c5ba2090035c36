// Layer templates as files: a layer's node program saved as a ".lay" file, read back into a new
// layer, placed on the focused timeline, and layers made from a template brought up to a newer
// version of its file.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

class TimelineManager;
class VLayer;
class VXObject;
class VXTimeline;
struct LayerTemplateInfo;

inline constexpr const char* kLayerTemplateSource = "LayerLayouts";
inline constexpr int64_t kLayerTemplateVersionTag = 202205301300;
// A template file larger than this is no template (a show's node program is a few hundred KB).
inline constexpr size_t kMaxLayerTemplateBytes = 64u * 1024u * 1024u;
// More nodes, wires or comments than a layer ever holds.
inline constexpr size_t kMaxLayerTemplateElements = 100000;

struct LayerTemplateSaveRequest
{
    std::filesystem::path path;
    std::string keywords;  // written as "Keywords" when not empty
    bool stock = false;    // carried along, not written
    bool keepList = false; // true when an existing template is overwritten: the list stays
    int32_t shortcut = -1;
    std::string category;
};

// What the lane editor knows of a drop on the lanes when it offers templates for it.
struct LayerDropRecord
{
    VXObject* asset = nullptr;
    VXObject* mappingLabel = nullptr;
    std::vector<const LayerTemplateInfo*> templates;
    int32_t highlighted = 0;
    uint8_t snapping[3] = {0, 0, 0};
    float start = 0.0f;
    float duration = 30.0f;
    int32_t lane = 0;
};

// Writes the layer's node program as a template file; true only when the file was written. The
// list gains an entry for it (unless keepList) only then.
bool SaveLayerTemplate(VLayer* layer, LayerTemplateSaveRequest request);
// "Create template from layer": a user template named `name`; logs and rebuilds the list only
// when the file was written.
bool CreateTemplateFromLayer(VLayer* layer, const std::string& name, const std::string& keywords);
// The template text of a layer (what SaveLayerTemplate writes).
std::string WriteLayerTemplateText(VLayer& layer, const LayerTemplateSaveRequest& request);

// A new layer built from the file, not yet on a timeline; null (with a log line) when the file
// cannot be read, does not parse or holds no layer template.
VLayer* ReadLayerTemplate(TimelineManager* manager, const std::filesystem::path& path);

// mode 1: the timeline's first selected layer; mode 2: every layer of every timeline made from
// the same template whose newer-template flag is set. Other modes do nothing.
void UpdateLayerTemplates(TimelineManager* manager, VXTimeline* timeline, int mode);

