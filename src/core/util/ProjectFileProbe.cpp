#include "core/util/ProjectFileProbe.h"
#include "core/util/LogMessage.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <rapidjson/document.h>
#include <sys/stat.h>

namespace fs = std::filesystem;

bool ReadWholeFile(const fs::path& path, std::string& text, std::string* error)
{
    text.clear();
    std::error_code ec;
    fs::file_status status = fs::status(path, ec);
    if (status.type() == fs::file_type::not_found || status.type() == fs::file_type::none)
    {
        if (error) *error = ec ? ec.message() : "No such file or directory";
        return false;
    }
    std::unique_ptr<FILE, int (*)(FILE*)> file(std::fopen(path.c_str(), "rb"), &std::fclose);
    if (!file)
    {
        if (error) *error = std::strerror(errno);
        return false;
    }
    // Size the buffer from the file; a file that grows while read is still read to its end.
    struct stat st{};
    if (::fstat(::fileno(file.get()), &st) != 0 || S_ISDIR(st.st_mode))
    {
        if (error) *error = std::strerror(S_ISDIR(st.st_mode) ? EISDIR : errno);
        return false;
    }
    if (S_ISREG(st.st_mode) && st.st_size > 0)
    {
        try
        {
            text.reserve(static_cast<size_t>(st.st_size));
        }
        catch (const std::exception&)
        {
            if (error) *error = std::strerror(ENOMEM);
            return false;
        }
    }
    char chunk[65536];
    for (;;)
    {
        size_t n = std::fread(chunk, 1, sizeof chunk, file.get());
        text.append(chunk, n);
        if (n < sizeof chunk) break;
    }
    if (std::ferror(file.get()))
    {
        if (error) *error = std::strerror(errno);
        return false;
    }
    return true;
}

bool ParseJsonText(rapidjson::Document& document, const std::string& text)
{
    // The sized parse would skip a byte-order mark; project files are plain UTF-8 without one.
    if (text.size() >= 3 && text.compare(0, 3, "\xEF\xBB\xBF") == 0)
    {
        document.SetNull();
        return false;
    }
    document.Parse(text.data(), text.size());
    return !document.HasParseError();
}

bool ProbeProjectFile(const fs::path& path, rapidjson::Document& document)
{
    std::string text;
    if (!ReadWholeFile(path, text)) return false;
    return ParseJsonText(document, text);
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
