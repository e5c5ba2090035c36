// The process-wide list of layer templates (".lay" files of the stock and user folders) that
// the timeline editor offers, with the search score of the context menu. The project manager
// builds the list (ProjectManager::LoadLayerTemplates); the timeline editor reads it, adds to it
// when it saves a template and asks the shell, through LayerTemplateHooks, for the rest.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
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
    int32_t shortcut = -1;           // "Shortcut"; -1 = none, 0..25 the letters A..Z
    int32_t searchScore = 1;         // result of the last ScoreLayerTemplates; 0 = hidden
    bool hasTimestamp = false;       // "Timestamp" could be read
    int64_t timestamp = 0;           // 100 ns units since 1970 (see TemplateHeader.h)
    bool loaded = false;             // set once the loader listed it
    std::string json;                // the file's text as read
};

// Every reload deletes the descriptors: nobody may keep one across LoadLayerTemplates.
using LayerTemplateList = std::vector<std::unique_ptr<LayerTemplateInfo>>;
LayerTemplateList& GetLayerTemplates();

// Sets every searchScore: 1 for an empty text; otherwise the number of space-separated words
// (lower-cased, an empty word between two spaces included) found in the template's name,
// category and keywords. Callers list the templates whose score is not 0.
void ScoreLayerTemplates(const std::string& searchText);

// For each word in order, each template whose lower-cased name contains it, once, in list
// order; true when any was found.
bool FindTemplatesByWords(std::vector<std::string> words, std::vector<const LayerTemplateInfo*>& out);

// What the timeline editor asks the shell about templates. Unset: nothing is reloaded, the
// user folder and the version text are empty.
struct LayerTemplateHooks
{
    // Rebuilds the list from the folders (after a template was created).
    std::function<void()> reload;
    // The folder user templates are saved in ("templates/user" in the program-data folder).
    std::function<std::filesystem::path()> userFolder;
    // The running build's version text, written as a template's "Version".
    std::function<std::string()> versionText;
    // While a template is read, the readers of nodes, pins, layers and curves take it in the
    // numbering of the build that saved it: its "VersionTag" (0 when missing) and its
    // "Version" text stand for the loading version until the read ends, after which no file
    // is being read.
    std::function<void(int64_t versionTag, const std::string& versionText)> beginVersionedRead;
    std::function<void()> endVersionedRead;
};
LayerTemplateHooks& GetLayerTemplateHooks();
