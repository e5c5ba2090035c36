// The program's per-user preferences on the platform store: the one process-wide store, the
// single-value setters that open and close it themselves, and the start-up purge of values
// that earlier versions left behind.
#pragma once

#include "platform/PreferencesStore.h"

#include <cstdint>
#include <string>
#include <string_view>

using vxplatform::PreferencesStore;

// The process-wide store (the user's preferences.json). Readers need it open: the start-up
// load opens it once, reads everything and closes it.
PreferencesStore& GetPreferencesStore();

// Open the process-wide store, write one value, close it. True when the value was saved.
bool SetPreferenceBool(std::string_view name, bool value);
bool SetPreferenceInt(std::string_view name, int32_t value);
bool SetPreferenceString(std::string_view name, std::string_view value);

// Open, read one text (value holds the default; written when missing and writeDefault), close.
bool GetPreferenceString(std::string_view name, std::string& value, bool writeDefault);

// Open, delete one value (a missing value is no error), close.
bool DeletePreference(std::string_view name);

// Reads one bool through a store of its own (writing the default when missing), for use
// before the process-wide store exists (the colour-depth choice at program entry).
bool ReadBoolPreference(std::string_view name, bool& value);

// Deletes the values of earlier versions (LegacyPreferenceNames), in their order. Works on
// the open store when it is open, else opens and closes it for each value.
void PurgeLegacyPreferences(PreferencesStore& store);
void PurgeLegacyPreferences();

// One wide character per byte (0..255), the byte-wise widening of the earlier stored names
// and texts.
std::wstring WidenBytes(std::string_view bytes);
