#include "pjlink/PJLinkController.h"

#include "core/util/JsonReaders.h"
#include "core/util/JsonWriter.h"
#include "core/util/LogMessage.h"
#include "core/util/MachineSelection.h"
#include "platform/AppFolders.h"
#include "platform/OutsideJson.h"
#include "remote_net/SocketRecords.h"
#include "remote_net/TcpLineClient.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>

#include <rapidjson/document.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <sstream>

namespace
{
PJLinkController* gPJLinkControllerInstance = nullptr;

constexpr const char* kCategory = "PJLink";
constexpr int64_t kAnswerTimeoutNs = 2'000'000'000;
constexpr int64_t kSearchLengthNs = 10'000'000'000;
constexpr int kSearchWaitMs = 1000;
constexpr std::size_t kDatagramSize = 512;

int64_t SteadyNs()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

bool ExactlyOneOf(const std::string& parameter, const char* const* values, const char* const* texts, std::size_t count,
                  std::string& out)
{
    for (std::size_t i = 0; i < count; ++i)
        if (parameter == values[i])
        {
            out = texts[i];
            return true;
        }
    return false;
}

// The number at the start of a text (digits only); 0 when there is none, and when it is more
// than a 32-bit field holds: a projector's answer is outside input, and a wrapped size would
// reach the twinned stage object as a negative or absurd resolution.
int32_t LeadingNumber(const std::string& text)
{
    int64_t value = 0;
    for (std::size_t i = 0; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i)
    {
        value = value * 10 + (text[i] - '0');
        if (value > INT32_MAX) return 0;
    }
    return static_cast<int32_t>(value);
}

std::string ErrorStatusText(const std::string& p)
{
    std::string out;
    auto add = [&out](const char* line) {
        if (!out.empty()) out += "\n";
        out += line;
    };
    auto at = [&p](std::size_t i) { return i < p.size() ? p[i] : '\0'; };
    static const char* const kWarnings[3] = {"Fan warning", "Lamp warning", "Temperature warning"};
    static const char* const kErrors[3] = {"Fan error", "Lamp error", "Temperature error"};
    for (std::size_t i = 0; i < 3; ++i)
    {
        if (at(i) == '1') add(kWarnings[i]);
        else if (at(i) == '2') add(kErrors[i]);
    }
    if (at(3) != '0' || at(4) != '0' || at(5) != '0') add("Other warning or error");
    return out.empty() ? "Normal status" : out;
}

// What an answer or a status notice on power, input, mute or errors tells; empty for a
// parameter outside its command's values.
std::string StatusText(const std::string& command, const std::string& parameter)
{
    std::string text;
    if (command == "POWR")
    {
        static const char* const v[] = {"0", "1", "2", "3"};
        static const char* const t[] = {"Power status: Standby", "Power status: On", "Power status: Cooling",
                                        "Power status: Warmup"};
        ExactlyOneOf(parameter, v, t, 4, text);
    }
    else if (command == "INPT")
        text = "Input: " + PJLinkInputLabel(parameter);
    else if (command == "AVMT")
    {
        static const char* const v[] = {"11", "10", "21", "20", "31", "30"};
        static const char* const t[] = {"Video mute on",  "Video mute off",         "Audio mute on",
                                        "Audio mute off", "Video & audio mute on", "Video & audio mute off"};
        ExactlyOneOf(parameter, v, t, 6, text);
    }
    else if (command == "ERST")
        text = ErrorStatusText(parameter);
    return text;
}

std::string JsonText(const JsonValue& object, const char* name)
{
    const JsonValue* v = FindJsonMember(name, object);
    return v && v->IsString() ? std::string(v->GetString(), v->GetStringLength()) : std::string();
}

// An input code as PJLink names inputs: the kind (1 RGB to 6 internal), then its number, 1 to 9
// or, from class 2, A to Z. Anything else from a file is no input of a projector, and a code
// with more in it would go out inside the input-switch command.
bool IsPJLinkInputCode(const char* text, std::size_t length)
{
    if (length != 2 || text[0] < '1' || text[0] > '6') return false;
    const char n = text[1];
    return (n >= '1' && n <= '9') || (n >= 'A' && n <= 'Z');
}

int32_t JsonInt(const JsonValue& object, const char* name)
{
    const JsonValue* v = FindJsonMember(name, object);
    if (!v || !v->IsNumber()) return 0;
    if (v->IsInt()) return v->GetInt();
    return SaturatingInt32(v->GetDouble());
}
}  // namespace

// ---- the record ---------------------------------------------------------------------------

PJLinkProjector::PJLinkProjector() = default;
PJLinkProjector::~PJLinkProjector() = default;

void PJLinkProjector::ComputeDigest() { digest = PJLinkDigest(seed, password); }

PJLinkFollowUp ApplyPJLinkAnswer(PJLinkProjector& p, const std::string& command, const std::string& parameter)
{
    p.activity = 5;
    // The answer to the oldest command leaves the queue; one to another command is still read.
    const std::string oldest = p.pending.empty() ? std::string() : p.pending.front().text;
    const std::optional<PJLinkLine> awaited = SplitPJLinkLine(oldest, ' ');
    if (awaited && awaited->command == command)
        p.pending.pop_front();
    else if (command != "PJLINK")
        LogMessage(kCategory, LogLevel_Error, "Invalid link response: %s", command.c_str());

    if (command == "PJLINK")
    {
        PJLinkFollowUp follow = PJLinkFollowUp::None;
        if (!parameter.empty() && parameter[0] == '0')
        {
            p.responseText = "Password not required";
            p.seed.clear();
            p.digestDue = false;
            p.locked = false;
            follow = PJLinkFollowUp::InitialData;
        }
        else if (!parameter.empty() && parameter[0] == '1')
        {
            p.seed = parameter.size() > 2 ? parameter.substr(2) : std::string();
            p.digestDue = true;
            if (!p.password.empty()) p.ComputeDigest();
            else p.responseText = "Password protected";
        }
        if (parameter == "ERRA")
        {
            p.responseText = "Invalid password";
            p.locked = true;
            p.pending.clear();
            follow = PJLinkFollowUp::None;
        }
        return follow;
    }

    if (!p.seed.empty()) p.locked = false;
    p.responseText.clear();
    std::string& text = p.responseText;
    // ERR1 to ERR4 answer any command the projector could not carry out: the error is what is
    // shown, and no field takes the error code as its value (an input list of "ERR3" would go
    // out again inside an input switch).
    static const char* const kErrorCodes[] = {"ERR1", "ERR2", "ERR3", "ERR4"};
    static const char* const kErrorTexts[] = {"Undefined command", "Nonexistent parameter", "Device unavailable",
                                              "Device failure"};
    if (ExactlyOneOf(parameter, kErrorCodes, kErrorTexts, 4, text)) return PJLinkFollowUp::None;
    if (command == "POWR" || command == "INPT" || command == "AVMT" || command == "ERST")
        text = StatusText(command, parameter);
    else if (command == "INST")
    {
        p.inputs.clear();
        std::size_t start = 0;
        while (start <= parameter.size())
        {
            const std::size_t blank = parameter.find(' ', start);
            const std::size_t end = blank == std::string::npos ? parameter.size() : blank;
            if (end > start) p.inputs.push_back(parameter.substr(start, end - start));
            if (blank == std::string::npos) break;
            start = blank + 1;
        }
    }
    else if (command == "LAMP" || command == "INFO")
        text = parameter;
    else if (command == "NAME")
        p.name = parameter;
    else if (command == "INF1")
        p.manufacturer = parameter;
    else if (command == "INF2")
        p.model = parameter;
    else if (command == "CLSS")
        p.classNumber = !parameter.empty() && parameter[0] >= '0' && parameter[0] <= '9' ? parameter[0] - '0' : 1;
    else if (command == "SNUM")
        text = "Serial number: " + parameter;
    else if (command == "SVER")
        text = "Software version: " + parameter;
    else if (command == "INNM" || command == "SVOL" || command == "MVOL")
    {
    }
    else if (command == "IRES")
    {
        if (parameter == "-")
            text = "Invalid resolution";
        else
        {
            const std::size_t x = parameter.find('x');
            if (x == std::string::npos)
                p.resolution[0] = p.resolution[1] = LeadingNumber(parameter);
            else
            {
                p.resolution[0] = LeadingNumber(parameter.substr(0, x));
                p.resolution[1] = LeadingNumber(parameter.substr(x + 1));
            }
        }
    }
    else if (command == "RRES")
        text = "Recommended resolution: " + parameter;
    else if (command == "FILT")
        text = "Filter usage time: " + parameter;
    else if (command == "RLMP")
        text = "Lamp replacement model: " + parameter;
    else if (command == "RFIL")
        text = "Filter replacement model: " + parameter;
    else if (command == "FREZ")
    {
        static const char* const v[] = {"0", "1"};
        static const char* const t[] = {"Freeze status: off", "Freeze status: on"};
        ExactlyOneOf(parameter, v, t, 2, text);
    }
    else
    {
        text = "Unknown command";
        return PJLinkFollowUp::None;
    }
    if (text.empty() || parameter == "OK") text = "Success";
    return PJLinkFollowUp::None;
}

void ApplyPJLinkNotice(PJLinkProjector& p, const std::string& command, const std::string& parameter)
{
    p.activity = 5;
    // A notice answers nothing: the command awaited stays awaited, and a notice whose value is
    // none of its command's leaves the last response shown.
    if (command == "LKUP") return;
    if (std::string text = StatusText(command, parameter); !text.empty()) p.responseText = std::move(text);
}

// ---- site settings ------------------------------------------------------------------------

PJLinkSiteSettings ReadPJLinkSiteSettings()
{
    PJLinkSiteSettings settings;
    const std::filesystem::path path = vxplatform::ProgramDataFolder() / "pjlink.json";
    std::ifstream in(path, std::ios::binary);
    if (!in) return settings;
    std::stringstream text;
    text << in.rdbuf();
    rapidjson::Document doc;
    if (!vxplatform::ParseOutsideJson(doc, text.str(), kCategory, path.string()) || !doc.IsObject()) return settings;
    if (const JsonValue* key = FindJsonMember("scrambleKey", doc))
    {
        if (key->IsString() && key->GetStringLength() == 8)
            settings.scrambleKey.assign(key->GetString(), key->GetStringLength());
        else
            LogMessage(kCategory, LogLevel_Warning, "pjlink.json: \"scrambleKey\" must be 8 characters; the default is kept");
    }
    if (const JsonValue* store = FindJsonMember("storePasswords", doc))
    {
        if (store->IsBool()) settings.storePasswords = store->GetBool();
        else LogMessage(kCategory, LogLevel_Warning, "pjlink.json: \"storePasswords\" must be true or false; passwords are stored");
    }
    return settings;
}

// ---- the controller -----------------------------------------------------------------------

PJLinkController* GetPJLinkController() { return gPJLinkControllerInstance; }
void SetPJLinkController(PJLinkController* controller) { gPJLinkControllerInstance = controller; }

PJLinkController::PJLinkController(PJLinkSiteSettings siteSettings)
    : clock(SteadyNs), settings(std::move(siteSettings)), searchWriter(MakeSharedWriter()), scanner(MakeSharedReader())
{
}

PJLinkController::~PJLinkController()
{
    EndListening();
    ClearProjectors();
    EndRetiredLinks();
}

std::string PJLinkController::LocalDataAddress() const
{
    if (!scannerAddress.empty()) return scannerAddress;
    const MachineEntry* local = GetLocalMachine();
    return local ? local->DataAddr() : std::string("127.0.0.1");
}

void PJLinkController::Update()
{
    EndRetiredLinks();
    if (!IsLocalPrimary())
    {
        // Only the Primary talks to the projectors; the list it let go stays the project's.
        if (HasProjectors())
        {
            std::string text;
            JsonWriter w(text, JsonWriter::Style{});
            WriteJson(w);
            auto kept = std::make_unique<rapidjson::Document>();
            const bool read = vxplatform::ParseOutsideJson(*kept, text, nullptr);
            // A site that keeps passwords out of its project files wrote none into the kept
            // member: the ones typed this session stay in memory, in list order, for the
            // takeover that lists these projectors again.
            std::vector<std::string> passwords;
            if (!settings.storePasswords)
                for (const std::shared_ptr<PJLinkProjector>& p : Projectors())
                {
                    std::lock_guard<std::mutex> hold(p->lock);
                    passwords.push_back(p->password);
                }
            DropProjectors();
            if (read)
            {
                keptSection = std::move(kept);
                keptPasswords = std::move(passwords);
            }
        }
        // A search begun while this machine was the Primary ends with its role: an answer
        // would link this machine to the projector.
        if (scanning.load() || scannerThread) EndListening();
        return;
    }
    // A machine that became the Primary (a takeover) lists the projectors of its project.
    if (keptSection)
    {
        const std::unique_ptr<rapidjson::Document> kept = std::move(keptSection);
        const std::vector<std::string> passwords = std::move(keptPasswords);
        keptPasswords.clear();
        ReadJson(*kept);
        const std::vector<std::shared_ptr<PJLinkProjector>> listed = Projectors();
        if (listed.size() == passwords.size())
            for (std::size_t i = 0; i < listed.size(); ++i)
            {
                std::lock_guard<std::mutex> hold(listed[i]->lock);
                if (listed[i]->password.empty()) listed[i]->password = passwords[i];
            }
    }
    const int64_t now = clock();
    if (scanning.load())
    {
        if (now - scanStartTime < kSearchLengthNs) return;
        EndSearch();
    }
    // The notices are listened for while there are projectors to tell about; a listener whose
    // socket failed has ended its thread, which is joined here.
    if (scannerThread && (!listening.load() || !HasProjectors())) EndListening();
    for (const std::shared_ptr<PJLinkProjector>& p : Projectors()) ServiceProjector(*p, now);
}

void PJLinkController::EndSearch()
{
    scanning.store(false);
    // The search's socket stays open for the status notices of the projectors listed.
    if (!HasProjectors()) EndListening();
}

void PJLinkController::EndListening()
{
    scanning.store(false);
    listening.store(false);
    if (!scanner->closed.load()) scanner->Shutdown();
    if (scannerThread)
    {
        if (scannerThread->joinable()) scannerThread->join();
        scannerThread.reset();
    }
    if (!scanner->closed.load()) scanner->Close();
}

void PJLinkController::ClearProjectors()
{
    keptSection.reset();
    keptPasswords.clear();
    DropProjectors();
}

void PJLinkController::DropProjectors()
{
    // The search and the replaced links belong to the list that goes: ended first, their
    // threads are gone before the list is emptied, so that a late search answer is not taken
    // for a projector of the next project.
    EndListening();
    EndRetiredLinks();
    std::vector<std::shared_ptr<PJLinkProjector>> gone;
    {
        std::lock_guard<std::mutex> hold(listLock);
        gone.swap(projectors);
    }
    for (const std::shared_ptr<PJLinkProjector>& p : gone)
    {
        std::unique_ptr<TcpLineClient> client;
        {
            std::lock_guard<std::mutex> hold(p->lock);
            p->removed = true;
            client = std::move(p->client);
        }
        client.reset();  // no lock held: its reader may be waiting for the record
    }
}

void PJLinkController::RemoveProjector(const PJLinkProjector* projector)
{
    std::shared_ptr<PJLinkProjector> gone;
    {
        std::lock_guard<std::mutex> hold(listLock);
        for (auto it = projectors.begin(); it != projectors.end(); ++it)
            if (it->get() == projector)
            {
                gone = *it;
                projectors.erase(it);
                break;
            }
    }
    if (!gone) return;
    std::unique_ptr<TcpLineClient> client;
    {
        std::lock_guard<std::mutex> hold(gone->lock);
        gone->removed = true;
        client = std::move(gone->client);
    }
    client.reset();
}

std::vector<std::shared_ptr<PJLinkProjector>> PJLinkController::Projectors() const
{
    std::lock_guard<std::mutex> hold(listLock);
    return projectors;
}

bool PJLinkController::HasProjectors() const
{
    std::lock_guard<std::mutex> hold(listLock);
    return !projectors.empty();
}

namespace
{
bool ListsProjectors(const JsonValue& section)
{
    const JsonValue* list = section.IsObject() ? FindJsonMember("projectors", section) : nullptr;
    return list && list->IsArray() && !list->Empty();
}
}  // namespace

bool PJLinkController::HasSection() const { return HasProjectors() || keptSection; }

std::shared_ptr<PJLinkProjector> PJLinkController::FindByAddress(const std::string& address) const
{
    std::lock_guard<std::mutex> hold(listLock);
    for (const std::shared_ptr<PJLinkProjector>& p : projectors)
        if (p->ipAddress == address) return p;  // the address never changes once listed
    return nullptr;
}

void PJLinkController::AddProjector(std::shared_ptr<PJLinkProjector> projector)
{
    std::lock_guard<std::mutex> hold(listLock);
    projectors.push_back(std::move(projector));
}

void PJLinkController::Retire(std::unique_ptr<TcpLineClient> client)
{
    if (!client) return;
    std::lock_guard<std::mutex> hold(retiredLock);
    retired.push_back(std::move(client));
}

void PJLinkController::EndRetiredLinks()
{
    std::vector<std::unique_ptr<TcpLineClient>> ending;
    {
        std::lock_guard<std::mutex> hold(retiredLock);
        ending.swap(retired);
    }
    ending.clear();
}

// ---- links and commands -------------------------------------------------------------------

bool PJLinkController::Link(PJLinkProjector& projector)
{
    std::lock_guard<std::mutex> hold(projector.lock);
    return LinkLocked(projector);
}

bool PJLinkController::LinkLocked(PJLinkProjector& projector)
{
    if (projector.removed) return false;
    // A link still connecting is kept too: replacing it would leave a second greeting awaited
    // that never comes, whose time-out then drops every command queued meanwhile.
    if (projector.client && (projector.client->IsConnected() || projector.client->IsConnecting())) return false;
    Retire(std::move(projector.client));
    in_addr numeric{};
    if (::inet_pton(AF_INET, projector.ipAddress.c_str(), &numeric) != 1)
    {
        // Answers are matched by the numeric address they come from: a projector listed under
        // a name could never be answered, and resolving it would hold this thread (the frame,
        // for the window's Send and the node).
        LogMessage(kCategory, LogLevel_Error, "Projector address \"%s\" is not an IPv4 address", projector.ipAddress.c_str());
    }
    else
    {
        try
        {
            const uint64_t link = ++linkCount;
            projector.client = std::make_unique<TcpLineClient>(
                projector.ipAddress, std::to_string(port),
                [this, link](const std::string& line, const std::string&) { OnLinkResponse(line, link); });
            projector.linkNumber = link;
        }
        catch (const std::exception& error)
        {
            // Without a link the greeting awaited below runs into the time-out and says so.
            LogMessage(kCategory, LogLevel_Error, "Could not resolve projector \"%s\": %s", projector.ipAddress.c_str(),
                       error.what());
        }
    }
    PJLinkPendingCommand greeting;
    greeting.text = "PJLINK ?\r";
    greeting.sent = true;
    greeting.sentTime = clock();
    projector.pending.push_back(std::move(greeting));
    return true;
}

void PJLinkController::RelinkLocked(PJLinkProjector& projector)
{
    if (projector.removed) return;
    // A projector that has just come up knows nothing of the old connection: what was sent on
    // it is never answered, and the new greeting is awaited before the commands still to go.
    Retire(std::move(projector.client));
    std::deque<PJLinkPendingCommand> unsent;
    for (PJLinkPendingCommand& command : projector.pending)
        if (!command.sent) unsent.push_back(std::move(command));
    projector.pending.clear();
    LinkLocked(projector);
    for (PJLinkPendingCommand& command : unsent) projector.pending.push_back(std::move(command));
}

bool PJLinkController::QueueCommand(int32_t id, PJLinkProjector& projector)
{
    std::lock_guard<std::mutex> hold(projector.lock);
    return QueueCommandLocked(id, projector);
}

bool PJLinkController::QueueCommandLocked(int32_t id, PJLinkProjector& projector)
{
    std::string input;
    bool refused = false;
    if (id >= kPJLinkFirstInputSwitch)
    {
        const std::size_t index = static_cast<std::size_t>(id - kPJLinkFirstInputSwitch);
        if (index < projector.inputs.size()) input = projector.inputs[index];
        else refused = true;
    }
    const std::string text = refused ? std::string() : BuildPJLinkCommand(id, projector.classNumber, input);
    if (text.empty())
    {
        LogMessage(kCategory, LogLevel_Error, "Invalid command");
        if (!refused && PJLinkCommandTakesClass(id) && !PJLinkClassHasInputCommands(projector.classNumber))
            LogMessage(kCategory, LogLevel_Warning,
                       "Projector \"%s\" has no PJLink class 1 or 2 (class %d): its input command is not sent",
                       projector.ipAddress.c_str(), projector.classNumber);
        return false;
    }
    PJLinkPendingCommand command;
    command.text = text;
    projector.pending.push_back(std::move(command));
    return true;
}

void PJLinkController::GetInitialData(PJLinkProjector& projector)
{
    std::lock_guard<std::mutex> hold(projector.lock);
    GetInitialDataLocked(projector);
}

void PJLinkController::GetInitialDataLocked(PJLinkProjector& projector)
{
    LogMessage(kCategory, LogLevel_Info, "Getting initial projector data for \"%s\"", projector.ipAddress.c_str());
    LinkLocked(projector);
    for (int32_t id : {kPJLinkGetClass, kPJLinkGetName, kPJLinkGetManufacturer, kPJLinkGetProduct, kPJLinkGetResolution,
                       kPJLinkGetInputList})
        QueueCommandLocked(id, projector);
}

void PJLinkController::ServiceProjector(PJLinkProjector& projector, int64_t now)
{
    std::lock_guard<std::mutex> hold(projector.lock);
    if (projector.pending.empty()) return;
    PJLinkPendingCommand& oldest = projector.pending.front();
    if (!oldest.sent)
    {
        // A projector checks the digest once per connection, on its first command; one in front
        // of a later command makes a line that does not start as a command.
        const bool withDigest = !projector.seed.empty() && projector.digestDue;
        const std::string text = withDigest ? projector.digest + oldest.text : oldest.text;
        projector.digestDue = false;
        if (projector.client) projector.client->Enqueue(text);
        oldest.sent = true;
        oldest.sentTime = now;
    }
    else if (now - oldest.sentTime >= kAnswerTimeoutNs)
    {
        LogMessage(kCategory, LogLevel_Error, "Could not reach projector \"%s\"", projector.ipAddress.c_str());
        projector.pending.clear();
        // A link still connecting holds what was handed to it and would send it once the
        // projector accepts, maybe minutes later: a power-off the operator saw fail could then
        // switch the projector off mid-show. The link goes with the commands; the next one
        // connects anew and is greeted first.
        if (projector.client && !projector.client->IsConnected()) Retire(std::move(projector.client));
    }
}

// ---- answers ------------------------------------------------------------------------------

void PJLinkController::OnScanResponse(const std::string& line, const std::string& address)
{
    if (line == searchText) return;
    // Anyone may send this socket a datagram, from any address: while no search runs only the
    // listed projectors' notices count, and nothing else is worth a line in the log.
    const bool searching = scanning.load();
    const std::optional<PJLinkLine> split = ParsePJLinkAnswer(line.data(), line.size());
    if (!split)
    {
        if (searching) LogMessage(kCategory, LogLevel_Error, "Invalid scan response");
        return;
    }
    if (!PJLinkStatusNotice(line).empty()) return HandleNotice(split->command, split->parameter, address);
    // Once the search has ended the socket stays for the notices alone: projectors answer their
    // commands on their links, and a search answer now is one from before (a reset or another
    // project may stand between it and its search).
    if (!searching) return;
    HandleResponse(split->command, split->parameter, address);
}

void PJLinkController::OnLinkResponse(const std::string& line, uint64_t link)
{
    if (line == searchText) return;
    const std::optional<PJLinkLine> split = ParsePJLinkAnswer(line.data(), line.size());
    if (!split)
    {
        LogMessage(kCategory, LogLevel_Error, "Invalid link response");
        return;
    }
    // The line is the answer of the projector whose link read it. A link given up on (or
    // replaced) reads until the next frame ends it, and what it reads answers nothing: a
    // greeting on it would be taken for the one the current link awaits, and its number (or
    // its "no password") would go with the commands on the current link, greeted otherwise.
    std::shared_ptr<PJLinkProjector> projector;
    for (const std::shared_ptr<PJLinkProjector>& p : Projectors())
    {
        std::lock_guard<std::mutex> hold(p->lock);
        if (p->client && p->linkNumber == link)
        {
            projector = p;
            break;
        }
    }
    if (!projector) return;
    if (split->command == "ACKN") Link(*projector);
    else ParseResponse(*projector, split->command, split->parameter);
    // A refused digest ends the link from this side too. The connection's one digest has gone
    // (a Send before the password was typed takes it): on a connection the projector kept,
    // the commands after the right password would go bare and be refused again. The next
    // Send connects anew, is greeted with a new number, and its first command carries the digest.
    // Only the link's own refusal counts: a datagram saying so may come from anyone.
    if (split->command != "PJLINK" || split->parameter != "ERRA") return;
    std::lock_guard<std::mutex> hold(projector->lock);
    if (!projector->removed && projector->linkNumber == link) Retire(std::move(projector->client));
}

void PJLinkController::HandleResponse(const std::string& command, const std::string& parameter, const std::string& address)
{
    const std::shared_ptr<PJLinkProjector> projector = FindByAddress(address);
    if (command == "ACKN")
    {
        if (!projector) Discover(address, parameter);
        else Link(*projector);
        return;
    }
    if (projector) ParseResponse(*projector, command, parameter);
}

void PJLinkController::HandleNotice(const std::string& command, const std::string& parameter, const std::string& address)
{
    // A project may list one projector in several rows: the notice tells about the projector
    // at the address, so every row there shows it (and each row's link is made anew).
    for (const std::shared_ptr<PJLinkProjector>& projector : Projectors())
    {
        std::lock_guard<std::mutex> hold(projector->lock);
        if (projector->removed || projector->ipAddress != address) continue;
        ApplyPJLinkNotice(*projector, command, parameter);
        if (command == "LKUP") RelinkLocked(*projector);
    }
}

void PJLinkController::ParseResponse(PJLinkProjector& projector, const std::string& command, const std::string& parameter)
{
    std::lock_guard<std::mutex> hold(projector.lock);
    if (projector.removed) return;
    if (ApplyPJLinkAnswer(projector, command, parameter) == PJLinkFollowUp::InitialData) GetInitialDataLocked(projector);
}

void PJLinkController::Discover(const std::string& address, const std::string& mac)
{
    {
        std::lock_guard<std::mutex> hold(listLock);
        if (projectors.size() >= discoveryLimit)
        {
            if (!discoveryLimitSaid.exchange(true))
                LogMessage(kCategory, LogLevel_Warning,
                           "The search was answered by more projectors than the %zu it lists; the others are not listed",
                           discoveryLimit);
            return;
        }
    }
    LogMessage(kCategory, LogLevel_Info, "Projector discovered %s", address.c_str());
    auto projector = std::make_shared<PJLinkProjector>();
    projector->ipAddress = address;
    projector->mac = mac;
    // Listed before its link starts: the greeting, read on the link's own thread, finds its
    // projector in the list (and waits for the record while the link is made), however soon
    // the projector greets.
    AddProjector(projector);
    std::lock_guard<std::mutex> hold(projector->lock);
    LinkLocked(*projector);
}

// ---- the search ---------------------------------------------------------------------------

void PJLinkController::SendSearch()
{
    // Only the Primary talks to the projectors.
    if (scanning.load() || !IsLocalPrimary()) return;
    scanning.store(true);
    scanStartTime = clock();
    discoveryLimitSaid.store(false);
    StartScanner();
    const std::string broadcast = searchAddress.empty() ? BroadcastAddressOf(LocalDataAddress()) : searchAddress;
    if (broadcast.empty())
    {
        LogMessage(kCategory, LogLevel_Error, "Failed to get broadcast address");
        return;
    }
    std::string error;
    bool opened = false;
    try
    {
        opened = searchWriter->Open(broadcast, port, SocketKind_Datagram, &error);
    }
    catch (const std::exception& e)
    {
        error = e.what();
    }
    if (!opened)
    {
        LogMessage(kCategory, LogLevel_Error, "Failed to initalize PJLink scanner: %s", error.c_str());
        return;
    }
    // Linux refuses datagrams to a broadcast address from a socket without the permission.
    const int on = 1;
    ::setsockopt(searchWriter->Socket(), SOL_SOCKET, SO_BROADCAST, &on, sizeof on);
    const int32_t sent = searchWriter->SendDatagram(searchText.data(), searchText.size());
    if (sent < 0)
    {
        std::fputs("Failed to send buffer!\n", stdout);
        LogMessage(kCategory, LogLevel_Info, "Command failed to send");
    }
    else if (sent > 0)
        LogMessage(kCategory, LogLevel_Info, "Network search command sent");
    else
        LogMessage(kCategory, LogLevel_Info, "Command failed to send");
}

void PJLinkController::StartScanner()
{
    // Still listening for notices: the search's answers come to the same socket.
    if (listening.load() && scannerThread) return;
    if (scannerThread) EndListening();  // a listener that ended by itself
    scanning.store(true);
    std::string error;
    bool opened = false;
    try
    {
        opened = scanner->Open(LocalDataAddress(), port, SocketKind_Datagram, &error);
    }
    catch (const std::exception& e)
    {
        error = e.what();
    }
    if (!opened)
    {
        LogMessage(kCategory, LogLevel_Error, "Failed to start PJLink scanner: %s", error.c_str());
        return;
    }
    listening.store(true);
    scannerThread = std::make_shared<std::thread>([this] { ScannerLoop(); });
}

void PJLinkController::ScannerLoop()
{
    char buffer[kDatagramSize];
    while (listening.load())
    {
        pollfd waiting{scanner->Socket(), POLLIN, 0};
        const int ready = ::poll(&waiting, 1, kSearchWaitMs);
        if (!listening.load() || scanner->ShutDown()) return;
        if (ready < 0)
        {
            if (errno == EINTR) continue;
            LogMessage(kCategory, LogLevel_Error, "UDP socket error");
            listening.store(false);
            return;
        }
        if (ready == 0) continue;
        SocketPeer sender;
        const std::ptrdiff_t size = scanner->ReceiveDatagram(buffer, sizeof buffer, &sender);
        if (!listening.load() || scanner->ShutDown()) return;
        if (size < 0)
        {
            LogMessage(kCategory, LogLevel_Info, "Error receiving UDP data");
            listening.store(false);
            return;
        }
        // An empty datagram is anyone's to send: it does not end the search. One that did not
        // fit is no answer of ours either.
        if (size == 0 || static_cast<std::size_t>(size) > sizeof buffer) continue;
        OnScanResponse(std::string(buffer, static_cast<std::size_t>(size)), sender.address);
    }
}

// ---- the node's way in --------------------------------------------------------------------

bool PJLinkController::HasTwin(uint32_t objectId) const
{
    if (objectId == 0) return false;
    for (const std::shared_ptr<PJLinkProjector>& p : Projectors())
    {
        std::lock_guard<std::mutex> hold(p->lock);
        if (static_cast<uint32_t>(p->twin) == objectId) return true;
    }
    return false;
}

void PJLinkController::SendCommandToTwin(uint32_t objectId, int32_t command)
{
    if (objectId == 0) return;
    for (const std::shared_ptr<PJLinkProjector>& p : Projectors())
    {
        std::lock_guard<std::mutex> hold(p->lock);
        if (static_cast<uint32_t>(p->twin) != objectId) continue;
        p->responseText.clear();
        LinkLocked(*p);
        QueueCommandLocked(command, *p);
        return;
    }
}

// ---- the project member -------------------------------------------------------------------

void PJLinkController::WriteJson(JsonWriter& w) const
{
    if (keptSection && !HasProjectors())
    {
        WriteJsonValue(w, *keptSection);
        return;
    }
    w.StartObject();
    w.Key("projectors");
    w.StartArray();
    for (const std::shared_ptr<PJLinkProjector>& p : Projectors())
    {
        std::lock_guard<std::mutex> hold(p->lock);
        w.StartObject();
        w.Member("ipAddress", p->ipAddress);
        w.Member("mac", p->mac);
        w.Member("name", p->name);
        w.Member("manufacturer", p->manufacturer);
        w.Member("model", p->model);
        w.Key("resolution");
        w.StartArray();
        w.Int(p->resolution[0]);
        w.Int(p->resolution[1]);
        w.EndArray();
        w.Key("inputs");
        w.StartArray();
        for (const std::string& input : p->inputs) w.String(input);
        w.EndArray();
        w.Key("classNumber");
        w.Int(p->classNumber);
        // The scrambling only keeps the password from being read at a glance; a site that does
        // not want it in its project files switches storing off.
        w.Member("password", settings.storePasswords ? ScramblePassword(p->password, settings.scrambleKey) : std::string());
        w.Key("locked");
        w.Bool(p->locked);
        w.Key("twin");
        w.Int(p->twin);
        w.EndObject();
    }
    w.EndArray();
    w.EndObject();
}

void PJLinkController::ReadJson(const JsonValue& section)
{
    if (!IsLocalPrimary())
    {
        // Kept as it came, for this machine's saves; a member without projectors is not written.
        if (!ListsProjectors(section)) return;
        keptPasswords.clear();
        keptSection = std::make_unique<rapidjson::Document>();
        keptSection->CopyFrom(section, keptSection->GetAllocator());
        return;
    }
    ListProjectors(section);
}

void PJLinkController::ListProjectors(const JsonValue& section)
{
    const JsonValue* list = section.IsObject() ? FindJsonMember("projectors", section) : nullptr;
    if (list && list->IsArray())
        for (const JsonValue& entry : list->GetArray())
        {
            if (!entry.IsObject()) continue;
            auto p = std::make_shared<PJLinkProjector>();
            p->ipAddress = JsonText(entry, "ipAddress");
            p->mac = JsonText(entry, "mac");
            p->name = JsonText(entry, "name");
            p->manufacturer = JsonText(entry, "manufacturer");
            p->model = JsonText(entry, "model");
            if (const JsonValue* r = FindJsonMember("resolution", entry); r && r->IsArray())
                for (rapidjson::SizeType i = 0; i < r->Size() && i < 2; ++i)
                    if ((*r)[i].IsNumber()) p->resolution[i] = (*r)[i].IsInt() ? (*r)[i].GetInt() : SaturatingInt32((*r)[i].GetDouble());
            if (const JsonValue* in = FindJsonMember("inputs", entry); in && in->IsArray())
                for (const JsonValue& code : in->GetArray())
                    if (code.IsString() && IsPJLinkInputCode(code.GetString(), code.GetStringLength()))
                        p->inputs.emplace_back(code.GetString(), code.GetStringLength());
            // PJLink has classes 1 and 2, and every projector speaks class 1: an entry that names
            // neither (none at all, or a hand-made 0) is asked as class 1 until its class answer,
            // where class 0 would have no input query, list or switch.
            p->classNumber = JsonInt(entry, "classNumber");
            if (!PJLinkClassHasInputCommands(p->classNumber)) p->classNumber = 1;
            p->twin = JsonInt(entry, "twin");
            p->password = UnscrambleStoredPassword(JsonText(entry, "password"), settings.scrambleKey);
            const JsonValue* locked = FindJsonMember("locked", entry);
            p->locked = locked && locked->IsTrue();
            p->responseText = "No connection";
            AddProjector(std::move(p));
        }
    if (HasProjectors()) SendSearch();
}

// ---- the broadcast address ----------------------------------------------------------------

std::string BroadcastAddressOf(const std::string& address)
{
    in_addr wanted{};
    if (::inet_pton(AF_INET, address.c_str(), &wanted) != 1) return {};
    ifaddrs* list = nullptr;
    if (::getifaddrs(&list) != 0) return {};
    std::string out;
    for (ifaddrs* i = list; i; i = i->ifa_next)
    {
        if (!i->ifa_addr || i->ifa_addr->sa_family != AF_INET || !i->ifa_netmask) continue;
        const in_addr a = reinterpret_cast<const sockaddr_in*>(i->ifa_addr)->sin_addr;
        if (a.s_addr != wanted.s_addr) continue;
        const in_addr m = reinterpret_cast<const sockaddr_in*>(i->ifa_netmask)->sin_addr;
        in_addr b{};
        b.s_addr = (a.s_addr & m.s_addr) | ~m.s_addr;
        char text[INET_ADDRSTRLEN] = {};
        if (::inet_ntop(AF_INET, &b, text, sizeof text)) out = text;
        break;
    }
    ::freeifaddrs(list);
    return out;
}
