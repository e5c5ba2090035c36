#include "core/util/Preferences.h"

#include "core/util/PreferenceTable.h"

PreferencesStore& GetPreferencesStore()
{
    static PreferencesStore store;
    return store;
}

bool SetPreferenceBool(std::string_view name, bool value)
{
    PreferencesStore& store = GetPreferencesStore();
    store.Open();
    const bool ok = store.WriteBool(name, value);
    store.Close();
    return ok;
}

bool SetPreferenceInt(std::string_view name, int32_t value)
{
    PreferencesStore& store = GetPreferencesStore();
    store.Open();
    const bool ok = store.WriteInt(name, value);
    store.Close();
    return ok;
}

bool SetPreferenceString(std::string_view name, std::string_view value)
{
    PreferencesStore& store = GetPreferencesStore();
    store.Open();
    const bool ok = store.WriteValue(name, value);
    store.Close();
    return ok;
}

bool GetPreferenceString(std::string_view name, std::string& value, bool writeDefault)
{
    PreferencesStore& store = GetPreferencesStore();
    store.Open();
    const bool ok = store.ReadValue(name, value, writeDefault);
    store.Close();
    return ok;
}

bool DeletePreference(std::string_view name)
{
    PreferencesStore& store = GetPreferencesStore();
    store.Open();
    const bool ok = store.DeleteValue(name);
    store.Close();
    return ok;
}

bool ReadBoolPreference(std::string_view name, bool& value)
{
    PreferencesStore store;
    if (!store.Open()) return false;
    const bool ok = store.ReadBool(name, value, true);
    store.Close();
    return ok;
}

void PurgeLegacyPreferences(PreferencesStore& store)
{
    for (const char* name : LegacyPreferenceNames()) store.DeleteValue(name);
}

void PurgeLegacyPreferences()
{
    PurgeLegacyPreferences(GetPreferencesStore());
}

std::wstring WidenBytes(std::string_view bytes)
{
    std::wstring out;
    out.reserve(bytes.size());
    for (char c : bytes) out.push_back(static_cast<wchar_t>(static_cast<unsigned char>(c)));
    return out;
}
