// The state document the WebUI serves: every timeline with its play state and playhead, and
// the global variables that are exposed to the WebUI. Built on the main thread.
#pragma once

#include <string>

// Writes the document into text; true when it is whole. The request text is not used.
bool BuildWebUiState(const std::string& request, std::string& text);

// The document of a GET answer: the state document as compact JSON (no whitespace) with the
// string members "Latest.Version" and "Download.URL" added at the end of its root object,
// written in one pass; true when it is whole.
bool BuildWebUiVersionDocument(const std::string& version, const std::string& link, std::string& out);
// The same made from a state document by a parse and a new write with RapidJSON; false, out
// empty, when the state is not a JSON object. For documents whose text cannot be trusted.
bool BuildWebUiVersionDocumentByParsing(const std::string& state, const std::string& version, const std::string& link,
                                        std::string& out);
