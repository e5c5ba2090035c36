// The process-wide list of layer templates (".lay" files of the stock and user folders) that
// the timeline editor offers, with the search score and the write-back of the descriptive
// members. ProjectManager::LoadLayerTemplates rebuilds the list.
//
// Creating a layer from a template and saving a layer as a template belong to the timeline
// editor, which is not built yet: each descriptor keeps the file's JSON text as it was read
// for it (LayerTemplateInfo::json).
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

struct LayerTemplateInfo
{
    std::string name = "no name";    // the file's stem
    std::string category;            // "Category"
    std::string keywords;            // "Keywords"
    std::filesystem::path path;      // the template file
    bool stock = false;              // from the stock folder
    int32_t shortcut = -1;           // "Shortcut"; -1 = none
    int32_t searchScore = 1;         // result of the last ScoreLayerTemplates
    bool hasTimestamp = false;       // "Timestamp" could be read
    int64_t timestamp = 0;           // 100 ns units since 1970 (see TemplateHeader.h)
    bool loaded = false;             // set once the loader listed it
    std::string json;                // the file's text as read
};

// Every reload deletes the descriptors: nobody may keep one across LoadLayerTemplates.
using LayerTemplateList = std::vector<std::unique_ptr<LayerTemplateInfo>>;
LayerTemplateList& GetLayerTemplates();

// The layer template extensions, the lower-case form followed by its upper-case copy.
inline constexpr const char* kLayerTemplateExtensions = ".lay.LAY";
// True when the path's extension, dot included, occurs in kLayerTemplateExtensions (so
// ".lay", ".LAY" and shorter pieces such as ".la" pass). A file without an extension fails.
bool IsLayerTemplateFile(const std::filesystem::path& path);

// The per-file steps of the load; stockNames collects the stock file names of one load.
// True when a descriptor was appended.
bool LoadStockTemplate(std::vector<std::filesystem::path>& stockNames, const std::filesystem::directory_entry& entry);
bool LoadUserTemplate(const std::vector<std::filesystem::path>& stockNames, const std::filesystem::directory_entry& entry);

// Sets every searchScore: 1 for an empty text; otherwise the number of space-separated words
// (lower-cased, an empty word between two spaces included) found in the template's name,
// category and keywords. Callers list the templates whose score is not 0.
void ScoreLayerTemplates(const std::string& searchText);

// Writes the category, stock flag, shortcut and keywords into the descriptor's file as its
// last four members. False when the file is missing, unreadable, unparsable or not written.
bool WriteLayerTemplateInfo(const LayerTemplateInfo& info);
