#include "app/project/FixtureTemplates.h"

#include "core/util/FileSystemHelpers.h"
#include "core/util/LogMessage.h"
#include "core/util/Paths.h"
#include "core/util/ProjectPath.h"

#include <algorithm>

namespace fs = std::filesystem;

namespace
{
std::function<bool(FixtureModel&)> gReader;

bool AlreadyListed(const fs::path& path)
{
    const FixtureTemplateList& list = GetFixtureTemplates();
    return std::any_of(list.begin(), list.end(), [&](const std::unique_ptr<FixtureModel>& m) { return m->FilePath() == path; });
}

bool LoadFixtureFile(const fs::path& path)
{
    if (AlreadyListed(path)) return false;
    auto model = std::make_unique<FixtureModel>();
    model->SetFilePath(path);
    if (!ReadFixtureModel(*model))
    {
        LogMessage("Fixture", LogLevel_Warning, "Failed to load fixture from \"%s\".", path.string().c_str());
        return false;
    }
    GetFixtureTemplates().push_back(std::move(model));
    return true;
}

bool IsFolder(const fs::path& path)
{
    std::error_code ec;
    return fs::is_directory(path, ec);
}
}

void SetFixtureModelReader(std::function<bool(FixtureModel&)> reader) { gReader = std::move(reader); }
bool HasFixtureModelReader() { return static_cast<bool>(gReader); }

bool ReadFixtureModel(FixtureModel& model) { return gReader && gReader(model); }

bool LoadProgramFixture(const fs::directory_entry& entry)
{
    if (AlreadyListed(entry.path())) return false;
    if (entry.path().extension() != ".xml") return false;
    return LoadFixtureFile(entry.path());
}

bool LoadProjectFixture(int& counter, const fs::directory_entry& entry)
{
    if (!LoadFixtureFile(entry.path())) return false;
    ++counter;
    return true;
}

void LoadFixtureTemplates()
{
    LogMessage("Templates", LogLevel_Info, "Starting to load fixture templates");
    fs::path folder = GetProgramDataPath() / "fixtures";
    LogMessage("Fixture", LogLevel_Info, "Loading fixtures from \"%s\".", folder.string().c_str());
    std::error_code ec;
    fs::file_status st = fs::status(folder, ec);
    bool usable = true;
    if (ec || st.type() == fs::file_type::not_found) usable = CreateDirectoriesLogged(folder);
    if (usable) ForEachFileInFolder(folder, [](const fs::directory_entry& e) { LoadProgramFixture(e); });
    LogMessage("Fixture", LogLevel_Info, "Finished loading fixture templates. %d fixtures loaded.",
               static_cast<int>(GetFixtureTemplates().size()));
    LogMessage("Fixture", LogLevel_Info, "Loading fixtures from project file.");
    // Without a project the folders would be relative to the working folder: nothing to load.
    const fs::path& project = CurrentProjectPath();
    if (project.empty()) return;
    fs::path projectFolder = project.parent_path() / "_Fixtures";
    if (!IsFolder(projectFolder)) projectFolder = project.parent_path() / "assets" / "fixtures";
    if (!IsFolder(projectFolder)) return;
    int counter = 0;
    ForEachFileInFolder(projectFolder, [&](const fs::directory_entry& e) { LoadProjectFixture(counter, e); });
    LogMessage("Fixture", LogLevel_Info, "Finished loading project fixture. %d fixtures loaded.", counter);
}
