// Readers of 3D colour lookup tables: ".cube" files and the two steps of ".3dl" files. A valid
// table has exactly size x size x size RGB triples, in file order.
#pragma once

#include <filesystem>
#include <istream>
#include <string>
#include <vector>

#include <glm/vec3.hpp>

// The largest LUT edge the renderer accepts (its largest 3D texture). The renderer sets it at
// start-up from GL_MAX_3D_TEXTURE_SIZE; a declared size above it is refused with a log line.
inline constexpr unsigned DefaultMaxLutSize = 2048;
void SetMaxLutSize(unsigned size);
unsigned MaxLutSize();

// Reads a ".cube" file (an outside file: a regular file of at most 1 GiB). The first line with "LUT_3D_SIZE" and a number after it gives the size,
// clamped to 4..65536; every later line of three floats is a triple. On failure size is 0 and
// triples is empty.
bool ReadCubeLut(const std::filesystem::path& path, unsigned& size, std::vector<glm::vec3>& triples);

// ".3dl" step 1: skips lines with "#"; the first other line with a digit is the grid line, and the
// size is its number of digit runs. False when the stream ends first or the size passes the cap,
// with the reason in problem. These two steps log nothing: a node that retries a bad file every
// frame reports the outcome once itself.
bool Read3dlLutSize(std::istream& stream, unsigned& size, std::string* problem = nullptr);

// ".3dl" step 2: every following line of three numbers becomes (r, g, b) / 4095. True when there
// are exactly size^3 triples; otherwise triples is empty and problem says why.
bool Read3dlLutValues(std::istream& stream, int size, std::vector<glm::vec3>& triples,
                      std::string* problem = nullptr);
