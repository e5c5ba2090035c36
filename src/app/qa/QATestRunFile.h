// Test-run files: the list of recorded test cases a test run replays, one JSON object on one
// line, written by the "Create test run" window and read by the test runner:
//
//   {"Date": "20240501_140322","Entries": [{"project": "/shows/a.vx","aqa": "/shows/QA/r1.aqa"}, ...]}
//
// Both sides go through this file so that they cannot drift apart.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

// One entry as stored: both paths in UTF-8.
struct TestRunFileEntry
{
    std::string project;
    std::string aqa;
};

// One text as a JSON value of the QA harness's single-line documents: quoted and escaped.
std::string QaJsonQuoted(const std::string& text);

// The whole file text (no line end): ": " after each key, "," between members, ", " between
// array elements; every text escaped as JSON requires.
std::string FormatTestRunJson(const std::string& date, const std::vector<TestRunFileEntry>& entries);

// Reads the entries of a test-run file's bytes, in order; "Date" is ignored. An entry counts
// only when both "project" and "aqa" are texts (whether the files exist is the reader's
// question). False, with error saying why, for bytes that are not a JSON object with an
// "Entries" array; entries is then empty. Never reads past size.
bool ParseTestRunJson(const char* data, size_t size, std::vector<TestRunFileEntry>& entries, std::string* error = nullptr);
