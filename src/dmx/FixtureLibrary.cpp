#include "dmx/FixtureLibrary.h"

#include "core/util/FileSystemHelpers.h"
#include "core/util/LogMessage.h"
#include "core/util/ObjectHousekeeping.h"
#include "dmx/FixtureEditor.h"
#include "dmx/FixtureFile.h"

#include <algorithm>

namespace fs = std::filesystem;

namespace
{
bool IsExistingFile(const fs::path& path)
{
    std::error_code ec;
    const fs::file_status status = fs::status(path, ec);
    return !ec && fs::exists(status) && !fs::is_directory(status);
}
}  // namespace

FixtureTemplateList& GetFixtureTemplates()
{
    static FixtureTemplateList list;
    return list;
}

void ClearFixtureTemplates() { GetFixtureTemplates().clear(); }

FixtureModel* FindFixtureTemplate(const std::string& templateName)
{
    // The program's folder and the project's may each hold a template of the name. The list is
    // emptied with every project, so a model from outside the program's folder is the open
    // project's own: the one its stored fixtures were made with.
    const fs::path programFolder = FixturesFolder().lexically_normal();
    FixtureModel* first = nullptr;
    for (const auto& model : GetFixtureTemplates())
    {
        if (!model || model->templateName != templateName) continue;
        if (!first) first = model.get();
        if (!model->filePath.empty() && model->FilePath().parent_path().lexically_normal() != programFolder)
            return model.get();
    }
    return first;
}

bool IsFixtureTemplateNameTaken(const std::string& name)
{
    if (name.empty() || FindFixtureTemplate(name)) return true;
    // A file of that name that no template holds (one that did not load, one being written by
    // hand) is someone's work: a template created, copied or renamed onto it would replace it.
    std::error_code ec;
    return fs::exists(fs::symlink_status(FixturesFolder() / (name + ".xml"), ec));
}

fs::path FixtureTemplateFile(const FixtureModel& model)
{
    if (!model.filePath.empty()) return model.FilePath();
    return FixturesFolder() / (model.templateName + ".xml");
}

FixtureModel* CreateFixtureTemplate(const std::string& name)
{
    if (name.size() > kFixtureTemplateNameMax || IsFixtureTemplateNameTaken(name)) return nullptr;
    std::unique_ptr<FixtureModel> model(CreateBlankFixtureModel());
    model->SetFilePath(FixturesFolder() / (name + ".xml"));
    FixtureModel* made = model.get();
    GetFixtureTemplates().push_back(std::move(model));
    SaveFixtureModel(name, made);
    LogMessage("Fixtures", LogLevel_Info, "Fixture template \"%s\" created", name.c_str());
    return made;
}

std::string ProposeFixtureTemplateName(const std::string& templateName)
{
    std::string base;
    int32_t number = 0;
    SplitTrailingNumber(templateName, base, number);
    bool shared = false;
    int64_t highest = 0;
    for (const auto& model : GetFixtureTemplates())
    {
        std::string otherBase;
        int32_t otherNumber = 0;
        const bool numbered = SplitTrailingNumber(model->templateName, otherBase, otherNumber);
        if (otherBase != base) continue;
        shared = true;
        if (numbered && otherNumber > highest) highest = otherNumber;
    }
    std::string name = shared ? base + " " + std::to_string(highest + 1) : templateName;
    if (name.size() > kFixtureTemplateNameMax) name.resize(kFixtureTemplateNameMax);
    return name;
}

FixtureModel* DuplicateFixtureTemplate(const FixtureModel& source)
{
    if (source.templateName.size() >= kFixtureTemplateNameMax) return nullptr;
    const std::string name = ProposeFixtureTemplateName(source.templateName);
    if (IsFixtureTemplateNameTaken(name)) return nullptr;
    auto copy = std::make_unique<FixtureModel>(source);
    copy->SetFilePath(FixturesFolder() / (name + ".xml"));
    SaveFixtureModel(name, copy.get());
    FixtureModel* made = copy.get();
    GetFixtureTemplates().push_back(std::move(copy));
    LogMessage("Fixtures", LogLevel_Info, "Fixture template \"%s\" duplicated", name.c_str());
    return made;
}

bool SaveFixtureTemplate(FixtureModel* model)
{
    if (!model) return false;
    LogMessage("Fixture", LogLevel_Info, "Saving fixture model to \"%s\".", model->templateName.c_str());
    if (!SaveFixtureModelToFile(FixtureTemplateFile(*model), model)) return false;
    LogMessage("Fixtures", LogLevel_Info, "Fixture template \"%s\" saved", model->templateName.c_str());
    return true;
}

FixtureDiscardResult DiscardFixtureTemplateChanges(FixtureModel* model)
{
    if (!model) return FixtureDiscardResult::Failed;
    const fs::path file = FixtureTemplateFile(*model);
    if (!IsExistingFile(file)) return FixtureDiscardResult::FileMissing;
    // Read into a copy: a file that cannot be read (or is no fixture) leaves the edits in place.
    FixtureModel reread = *model;
    if (!LoadFixtureModelFromFile(file, &reread))
    {
        LogMessage("Fixtures", LogLevel_Warning, "Changes made to \"%s\" were kept: its file could not be read",
                   model->templateName.c_str());
        return FixtureDiscardResult::Failed;
    }
    *model = std::move(reread);
    // The stage fixtures built their pixels from the edits just dropped: they take the layout
    // from the file as it is now, as after any edit of it.
    MarkFixturesUsingModel(model);
    LogMessage("Fixtures", LogLevel_Info, "Changes made to \"%s\" were discarded", model->templateName.c_str());
    return FixtureDiscardResult::Discarded;
}

bool RenameFixtureTemplate(FixtureModel* model, const std::string& newName)
{
    if (!model) return false;
    const std::string previous = model->templateName;
    const fs::path from = FixtureTemplateFile(*model);
    const fs::path to = from.parent_path() / (newName + ".xml");
    bool renamed = false;
    if (IsExistingFile(from))
    {
        std::error_code ec;
        // POSIX rename replaces its target: a file of that name that is not this template's
        // (an unlisted fixture file) must not be lost to a rename.
        if (to != from && fs::exists(fs::symlink_status(to, ec)) && !fs::equivalent(from, to, ec))
            LogMessage("Templates", LogLevel_Error, "Couldn't rename fixture file (%s)",
                       ("\"" + to.string() + "\" already exists").c_str());
        else
        {
            ec.clear();
            fs::rename(from, to, ec);
            if (ec) LogMessage("Templates", LogLevel_Error, "Couldn't rename fixture file (%s)", ec.message().c_str());
            else renamed = true;
        }
    }
    if (!renamed)
    {
        LogMessage("Fixture", LogLevel_Warning, "Couldn't rename Fixture template \"%s\"", previous.c_str());
        return false;
    }
    model->SetFilePath(to);
    LogMessage("Fixture", LogLevel_Info, "Fixture template \"%s\" renamed to \"%s\"", previous.c_str(),
               model->templateName.c_str());
    return true;
}

bool DeleteFixtureTemplate(const FixtureModel* model)
{
    FixtureTemplateList& list = GetFixtureTemplates();
    auto found = std::find_if(list.begin(), list.end(), [&](const std::unique_ptr<FixtureModel>& m) {
        return model && m.get() == model;
    });
    if (found == list.end()) return false;
    const fs::path file = FixtureTemplateFile(**found);
    list.erase(found);
    return DeleteFileLogged(file);
}
