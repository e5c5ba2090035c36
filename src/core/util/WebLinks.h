// The process-wide registry of named web addresses, the query that identifies this build in
// every web request, and the opening of a web page in the desktop's browser.
#pragma once

#include <string>
#include <string_view>

// Inserts the link or replaces the address of a name already registered. Always true.
bool RegisterWebLink(const std::string& name, const std::string& url);
// The address to open or request for name: its registered address (the default base when it is
// not registered), "?", the software query, and "&" + extraQuery when that is not empty. An
// address that already has a query takes them after "&"; a fragment ("#...") stays last.
std::string BuildWebLink(const std::string& name, const std::string& extraQuery = std::string());
// The registered address of name, followed by "?" + query when query is not empty (joined as
// above); empty when name is not registered. No software query.
std::string GetWebLink(const std::string& name, const std::string& query = std::string());
// "software=Vorexa<major>&version=<version text>&commit=<commit>&buildConfig=shipping" from the
// program's version record.
std::string BuildSoftwareQuery();

// The address BuildWebLink starts from for a name that is not registered: the root of the
// maker's web site, taken from the web-service settings at start-up (empty: none).
void SetWebLinkDefaultBase(const std::string& base);
std::string WebLinkDefaultBase();
// Forgets every link and the default base (tests, and a client that starts again).
void ClearWebLinks();

// A query value percent-encoded (letters, digits and "-._~" stay as they are).
std::string EscapeQueryValue(std::string_view value);

// True for an address that begins with "http://" or "https://" (letter case ignored).
bool IsWebAddress(std::string_view url);
// Opens a web page in the desktop's browser and returns at once (the opener runs as its own
// process). Only http and https addresses are opened: link addresses come from downloaded
// documents, and anything else (a local program, a file address) is refused. A page that is
// not opened (refused, no desktop, an opener that did not start) is logged and the operator
// is told in the notification box (NotifyOperator): a link with no address at all, which is
// what the help links are while the web services are off, with kWebServicesOffNotice.
void OpenUrlAsync(const std::string& url);
// The notices of a refused link.
inline constexpr const char* kWebServicesOffNotice = "Could not open: the web services are off (no address set)";
inline constexpr const char* kNotAWebAddressNotice = "Could not open: not a web address";
