// The process-wide list of layer templates (".lay" files of the stock and user folders) that
// the timeline editor offers, with the search score and the write-back of the descriptive
// members. ProjectManager::LoadLayerTemplates rebuilds the list.
#pragma once

#include "timeline/editor/LayerTemplateList.h"

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

// LayerTemplateInfo, the list and its search score live with the timeline editor that offers
// them (timeline/editor/LayerTemplateList.h).

// True when the path's extension is ".lay" or ".LAY", the two forms templates are saved under.
// Another mix of cases, a part of the extension (".la") and no extension fail.
bool IsLayerTemplateFile(const std::filesystem::path& path);

// The per-file steps of the load; stockNames collects the stock file names of one load. A user
// template whose name (its file name without the extension) is a stock one's is not loaded,
// whichever case its extension has: the list would offer two templates of that name.
// True when a descriptor was appended.
bool LoadStockTemplate(std::vector<std::filesystem::path>& stockNames, const std::filesystem::directory_entry& entry);
bool LoadUserTemplate(const std::vector<std::filesystem::path>& stockNames, const std::filesystem::directory_entry& entry);

// Writes the category, stock flag, shortcut and keywords into the descriptor's file as its
// last four members. False when the file is missing, unreadable, unparsable or not written.
bool WriteLayerTemplateInfo(const LayerTemplateInfo& info);

// The shell's answers to the timeline editor's template questions: the list rebuilt by the
// project manager, the user folder, the running build's version text.
void BindLayerTemplateHooks();
