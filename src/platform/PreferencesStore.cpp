#include "platform/PreferencesStore.h"

#include "platform/AppFolders.h"
#include "platform/BackupPath.h"
#include "platform/OutsideJson.h"
#include "platform/PlatformLog.h"

#include <rapidjson/document.h>
#include <rapidjson/prettywriter.h>
#include <rapidjson/stringbuffer.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace vxplatform
{
namespace
{
constexpr const char* kCategory = "Preferences";
constexpr const char* kFileName = "preferences.json";
// A preferences file this large is not ours; it is treated as unreadable (and kept).
constexpr std::uintmax_t kMaxFileBytes = 16u * 1024u * 1024u;

std::atomic<PreferencesSaveFailureNotice> gSaveFailureNotice{nullptr};
// A save failed and no save has gone through since: the notice has been given.
std::atomic<bool> gSavesFailing{false};

// Every failed save ends here: its log line, and the notice once.
bool SaveFailed(const fs::path& file, const char* what, int error)
{
    const std::string reason = std::strerror(error);
    // The reason first: the log window shows the start of long lines.
    PlatformLog(kCategory, 2, "%s: %s (%s)", what, reason.c_str(), file.c_str());
    if (!gSavesFailing.exchange(true))
        if (PreferencesSaveFailureNotice notice = gSaveFailureNotice.load()) notice(file.string(), reason);
    return false;
}

enum LoadState
{
    Load_None,
    Load_Ok,
    Load_Missing,
    Load_Empty,
    Load_Unreadable,
};

bool IsBlank(const std::string& text)
{
    for (char c : text)
        if (c != ' ' && c != '\t' && c != '\r' && c != '\n') return false;
    return true;
}

bool WriteAll(int fd, const char* data, size_t size)
{
    while (size > 0)
    {
        ssize_t n = ::write(fd, data, size);
        if (n < 0)
        {
            if (errno == EINTR) continue;
            return false;
        }
        data += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

// Creates the missing folders of path, readable by the user only; errno on false.
bool CreateFolder(const fs::path& folder)
{
    std::error_code ec;
    if (fs::is_directory(folder, ec)) return true;
    if (!folder.parent_path().empty() && folder.parent_path() != folder &&
        !CreateFolder(folder.parent_path()))
        return false;
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) return false;
    return true;
}
}

struct PreferencesStore::Impl
{
    fs::path file;
    rapidjson::Document doc;
    // The file held data that could not be read: it goes to .bak before anything replaces it.
    bool unreadableData = false;
    int lastState = Load_None;

    rapidjson::Value* Find(std::string_view name)
    {
        if (!doc.IsObject()) return nullptr;
        for (auto& m : doc.GetObject())
            if (std::string_view(m.name.GetString(), m.name.GetStringLength()) == name) return &m.value;
        return nullptr;
    }

    // Sets one member and saves; on a failed save the previous state comes back.
    template <typename MakeValue>
    bool Store(PreferencesStore& owner, std::string_view name, MakeValue make)
    {
        auto& alloc = doc.GetAllocator();
        if (rapidjson::Value* existing = Find(name))
        {
            rapidjson::Value previous(*existing, alloc);
            *existing = make(alloc);
            if (owner.SaveOrDefer()) return true;
            *Find(name) = previous;
            return false;
        }
        rapidjson::Value key(name.data(), static_cast<rapidjson::SizeType>(name.size()), alloc);
        rapidjson::Value value = make(alloc);
        doc.AddMember(key, value, alloc);
        if (owner.SaveOrDefer()) return true;
        doc.EraseMember(doc.MemberEnd() - 1);
        return false;
    }
};

PreferencesStore::PreferencesStore() : mImpl(std::make_unique<Impl>()) {}

PreferencesStore::PreferencesStore(fs::path file) : mFixedFile(std::move(file)), mImpl(std::make_unique<Impl>()) {}

PreferencesStore::~PreferencesStore() = default;

fs::path PreferencesStore::FilePath() const
{
    if (!mFixedFile.empty()) return mFixedFile;
    return ConfigFolder() / kFileName;
}

bool PreferencesStore::Open()
{
    // What a batch still holds is saved before the file is read again.
    if (mBatch) EndBatch();
    Impl& s = *mImpl;
    s.file = FilePath();
    s.doc.SetObject();
    s.unreadableData = false;
    mOpen = false;
    if (s.file.empty() || !s.file.has_filename()) return false;

    int state = Load_Ok;
    std::string detail;
    std::error_code ec;
    if (!fs::exists(s.file, ec))
    {
        state = ec ? Load_Unreadable : Load_Missing;
        if (ec) detail = ec.message();
    }
    else if (std::uintmax_t size = fs::file_size(s.file, ec); ec || size > kMaxFileBytes)
    {
        state = Load_Unreadable;
        detail = ec ? ec.message() : "file too large";
    }
    else
    {
        std::ifstream in(s.file, std::ios::binary);
        std::ostringstream text;
        text << in.rdbuf();
        if (!in.good() && !in.eof())
        {
            state = Load_Unreadable;
            detail = std::strerror(errno);
        }
        else if (IsBlank(text.str()))
        {
            state = Load_Empty;
        }
        else
        {
            const std::string data = text.str();
            rapidjson::Document parsed;
            JsonParseFailure failure;
            if (!ParseOutsideJson(parsed, data, &failure))
            {
                state = Load_Unreadable;
                detail = failure.reason + " at offset " + std::to_string(failure.offset);
            }
            else if (!parsed.IsObject())
            {
                state = Load_Unreadable;
                detail = "not a JSON object";
            }
            else
            {
                s.doc.Swap(parsed);
            }
        }
    }

    if (state == Load_Unreadable) s.unreadableData = true;
    // One line per change of state: the store is opened for every single write.
    if (state != s.lastState)
    {
        switch (state)
        {
        case Load_Missing:
            PlatformLog(kCategory, 0, "No preferences file %s yet; starting with empty preferences",
                        s.file.c_str());
            break;
        case Load_Empty:
            PlatformLog(kCategory, 1, "The preferences file %s is empty; starting with empty preferences",
                        s.file.c_str());
            break;
        case Load_Unreadable:
            PlatformLog(kCategory, 1,
                        "Unable to read the preferences file %s (%s); starting with empty preferences, "
                        "the file is kept as %s before the next save",
                        s.file.c_str(), detail.c_str(), FreeBackupPath(s.file).filename().c_str());
            break;
        default:
            break;
        }
        s.lastState = state;
    }
    mOpen = true;
    return true;
}

bool PreferencesStore::Close()
{
    if (!mOpen) return false;
    if (mBatch) EndBatch();
    mOpen = false;
    mImpl->doc.SetObject();
    return true;
}

bool PreferencesStore::HasValue(std::string_view name) const
{
    return mOpen && mImpl->Find(name) != nullptr;
}

void PreferencesStore::BeginBatch()
{
    if (!mOpen || mBatch) return;
    mBatch = true;
    mBatchChanged = false;
}

bool PreferencesStore::EndBatch()
{
    if (!mBatch) return mOpen;
    mBatch = false;
    if (!mBatchChanged) return true;
    mBatchChanged = false;
    if (Save()) return true;
    // Nothing of the batch reached the file: memory goes back to what the file holds.
    Open();
    return false;
}

bool PreferencesStore::SaveOrDefer()
{
    if (!mBatch) return Save();
    mBatchChanged = true;
    return true;
}

bool PreferencesStore::Save()
{
    Impl& s = *mImpl;
    const fs::path folder = s.file.parent_path();
    if (!folder.empty() && !CreateFolder(folder))
        return SaveFailed(folder, "Unable to create the preferences folder", errno);

    if (s.unreadableData)
    {
        const fs::path backup = FreeBackupPath(s.file);
        if (::rename(s.file.c_str(), backup.c_str()) != 0 && errno != ENOENT)
            return SaveFailed(backup, "Not saving the preferences, the unreadable file cannot be kept", errno);
        s.unreadableData = false;
    }

    rapidjson::StringBuffer buffer;
    rapidjson::PrettyWriter<rapidjson::StringBuffer> writer(buffer);
    writer.SetIndent(' ', 4);
    s.doc.Accept(writer);
    std::string text(buffer.GetString(), buffer.GetSize());
    text += '\n';

    std::string tempName = s.file.string() + ".tmp-XXXXXX";
    int fd = ::mkstemp(tempName.data());
    if (fd < 0) return SaveFailed(s.file, "Unable to save the preferences file", errno);
    bool ok = ::fchmod(fd, 0600) == 0 && WriteAll(fd, text.data(), text.size()) && ::fsync(fd) == 0;
    int savedErrno = errno;
    if (::close(fd) != 0 && ok)
    {
        ok = false;
        savedErrno = errno;
    }
    if (ok && ::rename(tempName.c_str(), s.file.c_str()) != 0)
    {
        ok = false;
        savedErrno = errno;
    }
    if (!ok)
    {
        ::unlink(tempName.c_str());
        return SaveFailed(s.file, "Unable to save the preferences file", savedErrno);
    }
    gSavesFailing.store(false);
    // Make the rename itself durable.
    int dirFd = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dirFd >= 0)
    {
        ::fsync(dirFd);
        ::close(dirFd);
    }
    return true;
}

bool PreferencesStore::ReadBool(std::string_view name, bool& value, bool writeDefault)
{
    if (!mOpen) return false;
    if (const rapidjson::Value* v = mImpl->Find(name))
    {
        if (v->IsBool()) value = v->GetBool();
        else if (v->IsInt()) value = v->GetInt() != 0;
        else if (v->IsUint()) value = v->GetUint() != 0;
        else return false;
        return true;
    }
    return writeDefault && WriteBool(name, value);
}

bool PreferencesStore::ReadInt(std::string_view name, int32_t& value, bool writeDefault)
{
    if (!mOpen) return false;
    if (const rapidjson::Value* v = mImpl->Find(name))
    {
        // A magnitude above the int range (that of the most negative int, from files that kept
        // ints as magnitudes) reads back as its 32 bits.
        if (v->IsInt()) value = v->GetInt();
        else if (v->IsUint()) value = static_cast<int32_t>(v->GetUint());
        else if (v->IsBool()) value = v->GetBool() ? 1 : 0;
        else return false;
        return true;
    }
    return writeDefault && WriteInt(name, value);
}

bool PreferencesStore::ReadValue(std::string_view name, std::string& value, bool writeDefault)
{
    if (!mOpen) return false;
    if (const rapidjson::Value* v = mImpl->Find(name))
    {
        if (!v->IsString()) return false;
        value.assign(v->GetString(), v->GetStringLength());
        return true;
    }
    return writeDefault && WriteValue(name, value);
}

bool PreferencesStore::ReadWideValue(std::string_view name, std::wstring& value, bool writeDefault)
{
    std::string text = Utf8FromWide(value);
    if (!ReadValue(name, text, writeDefault)) return false;
    value = WideFromUtf8(text);
    return true;
}

bool PreferencesStore::WriteBool(std::string_view name, bool value)
{
    if (!mOpen) return false;
    return mImpl->Store(*this, name, [&](auto&) { return rapidjson::Value(value); });
}

bool PreferencesStore::WriteInt(std::string_view name, int32_t value)
{
    if (!mOpen) return false;
    // An int keeps its sign: a negative value read back positive would be another setting.
    // Files that hold a magnitude read as they stand.
    return mImpl->Store(*this, name, [&](auto&) { return rapidjson::Value(value); });
}

bool PreferencesStore::WriteValue(std::string_view name, std::string_view text)
{
    if (!mOpen) return false;
    return mImpl->Store(*this, name, [&](auto& alloc) {
        return rapidjson::Value(text.data(), static_cast<rapidjson::SizeType>(text.size()), alloc);
    });
}

bool PreferencesStore::WriteWideValue(std::string_view name, std::wstring_view text)
{
    return WriteValue(name, Utf8FromWide(text));
}

bool PreferencesStore::DeleteValue(std::string_view name)
{
    const bool wasOpen = mOpen;
    if (!wasOpen && !Open()) return false;
    bool ok = true;
    Impl& s = *mImpl;
    bool removedAny = false;
    for (auto it = s.doc.MemberBegin(); it != s.doc.MemberEnd();)
    {
        if (std::string_view(it->name.GetString(), it->name.GetStringLength()) == name)
        {
            it = s.doc.EraseMember(it);
            removedAny = true;
        }
        else
        {
            ++it;
        }
    }
    if (removedAny && !SaveOrDefer())
    {
        // Reload what the file still holds so that memory and file agree.
        ok = false;
        Open();
    }
    if (!wasOpen) Close();
    return ok;
}

void SetPreferencesSaveFailureNotice(PreferencesSaveFailureNotice notice) { gSaveFailureNotice.store(notice); }

std::wstring WideFromUtf8(std::string_view text)
{
    std::wstring out;
    out.reserve(text.size());
    size_t i = 0;
    const size_t n = text.size();
    while (i < n)
    {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        int extra = 0;
        char32_t cp = 0;
        char32_t minimum = 0;
        if (c < 0x80) { cp = c; }
        else if ((c & 0xE0) == 0xC0) { cp = c & 0x1F; extra = 1; minimum = 0x80; }
        else if ((c & 0xF0) == 0xE0) { cp = c & 0x0F; extra = 2; minimum = 0x800; }
        else if ((c & 0xF8) == 0xF0) { cp = c & 0x07; extra = 3; minimum = 0x10000; }
        else { out.push_back(L'\uFFFD'); ++i; continue; }
        bool valid = i + static_cast<size_t>(extra) < n;
        for (int k = 1; valid && k <= extra; ++k)
        {
            const unsigned char cc = static_cast<unsigned char>(text[i + static_cast<size_t>(k)]);
            if ((cc & 0xC0) != 0x80) valid = false;
            else cp = (cp << 6) | (cc & 0x3F);
        }
        if (!valid || cp < minimum || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
        {
            out.push_back(L'\uFFFD');
            ++i;
            continue;
        }
        out.push_back(static_cast<wchar_t>(cp));
        i += static_cast<size_t>(extra) + 1;
    }
    return out;
}

std::string Utf8FromWide(std::wstring_view text)
{
    std::string out;
    out.reserve(text.size());
    for (wchar_t w : text)
    {
        char32_t cp = static_cast<char32_t>(w);
        if (cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) cp = 0xFFFD;
        if (cp < 0x80)
        {
            out.push_back(static_cast<char>(cp));
        }
        else if (cp < 0x800)
        {
            out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
            out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
        }
        else if (cp < 0x10000)
        {
            out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
            out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
        }
        else
        {
            out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
            out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
        }
    }
    return out;
}
}
