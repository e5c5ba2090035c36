#include "core/util/ProjectFileProbe.h"
#include "core/util/LogMessage.h"
#include "core/util/OutsideFile.h"
#include "platform/OutsideJson.h"

#include <rapidjson/document.h>

#include <limits>

namespace fs = std::filesystem;

bool ReadWholeFile(const fs::path& path, std::string& text, std::string* error)
{
    text.clear();
    OutsideFileResult result = ReadOutsideFile(path, text);
    if (!result.Ok() && error) *error = result.error;
    return result.Ok();
}

bool ParseJsonText(rapidjson::Document& document, const std::string& text, const std::string& source)
{
    return vxplatform::ParseOutsideJson(document, text, "Project", source);
}

bool ProbeProjectFile(const fs::path& path, rapidjson::Document& document)
{
    std::string text;
    if (!ReadWholeFile(path, text)) return false;
    return ParseJsonText(document, text, path.string());
}

bool CheckProjectEnvironment(const fs::path& path, rapidjson::Document* parsed)
{
    std::string ext = path.filename().extension().string();
    if (ext != ".vx") return false;
    rapidjson::Document own;
    rapidjson::Document& doc = parsed ? *parsed : own;
    if (!ProbeProjectFile(path, doc)) return false;
    if (doc.IsObject() && doc.HasMember("Vorexa_Environment_Settings"))
    {
        LogMessage("Project", LogLevel_Error, "Unable to load project files that were created with Vorexa 3.");
        return false;
    }
    return true;
}

bool ReadVersionTag(const rapidjson::Value& object, int64_t& out)
{
    if (!object.IsObject()) return false;
    auto it = object.FindMember("VersionTag");
    if (it == object.MemberEnd()) return false;
    const rapidjson::Value& v = it->value;
    if (v.IsInt64()) out = v.GetInt64();
    // A tag past the signed range belongs to a layout newer than any this build knows; wrapped
    // round to a negative number it would read as older than every layout, and the readers of
    // older files would take it apart in a form it never had.
    else if (v.IsUint64()) out = std::numeric_limits<int64_t>::max();
    else return false;
    return true;
}
