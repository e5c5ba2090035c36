// The fixture template library: the process-wide list of fixture models that stage fixtures
// use and the fixture editor edits, and the file operations on its templates. A template's
// file is its model's own file, in the program's fixtures folder or in the project's.
#pragma once

#include "dmx/FixtureModel.h"

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

using FixtureTemplateList = std::vector<std::unique_ptr<FixtureModel>>;
// Models are appended; a model is released when it leaves the list.
FixtureTemplateList& GetFixtureTemplates();
// Releases every model (the project reset, and the reload after a deletion).
void ClearFixtureTemplates();
// The library model of that template name: the project's own when the project's fixture folder
// holds one, else the first; nullptr when none has the name.
FixtureModel* FindFixtureTemplate(const std::string& templateName);

// True for an empty name and for the exact (case-sensitive) template name of a library model.
bool IsFixtureTemplateNameTaken(const std::string& name);

// Template names are typed into a 32-byte field: at most 31 bytes.
inline constexpr std::size_t kFixtureTemplateNameMax = 31;

// A blank 4 x 4 model as <program fixtures>/<name>.xml, appended and written at once; nullptr
// for a name that is taken or too long. The model stays listed when its write fails (the
// failure is logged by the write).
FixtureModel* CreateFixtureTemplate(const std::string& name);
// The name a copy of the template gets: unchanged when no library name shares its base, else
// base + " " + (highest number among those names + 1), cut to 31 bytes.
std::string ProposeFixtureTemplateName(const std::string& templateName);
// A copy of the model under the proposed name, in the program's fixtures folder, appended and
// written; nullptr (nothing changed) when the model's name is 31 bytes or longer or the
// proposed name is taken.
FixtureModel* DuplicateFixtureTemplate(const FixtureModel& model);

// The model's own file: its file path, or <program fixtures>/<template name>.xml when it has none.
std::filesystem::path FixtureTemplateFile(const FixtureModel& model);

// Writes the model to its own file; "Fixture template \"%s\" saved" on success.
bool SaveFixtureTemplate(FixtureModel* model);

enum class FixtureDiscardResult
{
    Discarded,    // the model holds its file's content again
    FileMissing,  // its file is not there: the editor asks whether to save it
    Failed,       // the file is there but could not be read; the model is unchanged
};
// Reads the model's own file back into it, throwing away the edits made since.
FixtureDiscardResult DiscardFixtureTemplateChanges(FixtureModel* model);

// Renames the model's file within its folder to <new name>.xml and then the model. False, with
// the file and the model unchanged, when the file is missing, another file has that name or
// the file system refuses.
bool RenameFixtureTemplate(FixtureModel* model, const std::string& newName);

// Removes the model from the library and deletes its own file. The model itself is named, not
// its template name: a project's fixture folder may hold a template of the same name as one of
// the program's, and the other one's file is not this one's to delete. False, touching no
// file, when the model is not listed.
bool DeleteFixtureTemplate(const FixtureModel* model);
