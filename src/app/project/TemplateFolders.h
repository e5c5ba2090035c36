// The layer template folders under the program data folder ("templates" with "stock" and
// "user") and the two ways template files reach the user folder: dropped files are copied
// there, and files an older layout left directly in "templates" are moved there or removed.
#pragma once

#include <filesystem>
#include <vector>

class ProjectManager;
ProjectManager* GetProjectManager();

// Program data + "templates": the old single-folder layout kept its files directly in it.
std::filesystem::path TemplatesFolder();
// "templates" + "stock" (templates that come with the program) and + "user".
std::filesystem::path StockTemplatesFolder();
std::filesystem::path UserTemplatesFolder();

// Copies dropped ".lay" files, in order, into the user folder (a file of the same name is
// replaced). Nothing happens, silently, when the user folder does not exist. When at least
// one file was copied the count is logged and notified through the manager, which then
// reloads every template. Returns the number of files copied.
int CopyTemplatesToUserFolder(const std::vector<std::filesystem::path>& paths,
                              ProjectManager* manager = GetProjectManager());

// One regular file found directly in "templates" while templates are loaded, a ".lay" in any
// case: a user template ("Stock" present and not true) moves into the user folder, a stock
// template or one without "Stock" is removed, anything unreadable or unparsable is left alone.
// The move never replaces a file: when the name is taken in the user folder, or by a stock
// template, the template takes the first free "Name (n).lay" and the log names both. A removal
// that fails sets the manager's oldTemplateDeleteFailed (with the system's reason).
void TransferLegacyTemplate(const std::filesystem::directory_entry& entry, ProjectManager& manager);
