// What the reader of a node window's "Setup" asks of the shell: whether a newer version of the
// layer template that a program came from is loaded.
#pragma once

#include <functional>
#include <string>

// True when a loaded template carries the name of the two-line template header; newer tells
// whether that template is newer than the header's version. The shell installs it; until
// then no template is known and the window's flag stays as it is.
using TemplateVersionCheck = std::function<bool(const std::string& header, bool& newer)>;
TemplateVersionCheck& GetTemplateVersionCheck();
