// Random identifier texts in the layout of a version-4 UUID (lower-case hex, 8-4-4-4-12).
#pragma once

#include <string>

// A fresh text on every call; safe on any thread.
std::string GenerateUuidText();
