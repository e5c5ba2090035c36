// Readers of the two 3D look-up table file formats, ".cube" and ".3dl": text read line by line
// into a size N and N^3 RGB entries in file order. They take any bytes: a file that is not a
// table gives a reason instead of entries, and nothing larger than the file is ever held.
#pragma once

#include <cstdint>
#include <filesystem>
#include <istream>
#include <string>
#include <vector>

struct LutTable
{
    bool valid = false;
    int size = 0;              // N; 0 when not valid
    std::vector<float> rgb;    // 3 N^3 floats, first-varying component of the file first
    std::string problem;       // why the file is not a table; empty when valid
};

// Sizes a ".cube" size line can give; a size outside is held to these.
inline constexpr int kCubeLutMinSize = 4;
inline constexpr int kCubeLutMaxSize = 65536;

// ".cube": the first line holding "LUT_3D_SIZE" followed (after one character) by an integer
// gives N, every later numeric triple line is an entry; valid with exactly N^3 entries.
LutTable ReadCubeLut(std::istream& in);
// A file refused as outside input is a failed table. ReadCubeLutFile is quiet about it (a
// reader that retries every frame reports once itself); a one-time read also has the refusal
// logged in the file check's own words.
LutTable ReadCubeLutFile(const std::filesystem::path& path);
LutTable ReadCubeLutFileOnce(const std::filesystem::path& path);

// ".3dl": Read3dlLutSize then Read3dlLutValues (LutFileReaders.h) on the one stream.
LutTable ReadThreeDlLut(std::istream& in);
LutTable ReadThreeDlLutFile(const std::filesystem::path& path);

// The number of entries a table of size n needs; 0 when it would not fit in 64 bits.
uint64_t LutEntryCount(int64_t n);
// A numeric triple line: three numbers at the start of the line (leading white space allowed)
// separated by white space, anything after ignored.
bool ParseNumericTriple(const std::string& line, float out[3]);
