// Feeds arbitrary bytes to the machine list as peers would send them: discovery announcements
// and property updates from a few source addresses, and the same text as a project's
// "VornetNodes". Whatever arrives, this machine's entry stays first and keeps its identity,
// every entry's addresses stay dotted IPv4, the Primary's entry is changed only by the
// Primary itself, and what the list writes reads back. Nothing may crash or hang.
#include "cluster/MachineInfoJson.h"
#include "cluster/MachineList.h"
#include "core/util/JsonWriter.h"
#include "FuzzChecks.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace
{
void Check(bool ok, const char* what)
{
    if (ok) return;
    std::fprintf(stderr, "%s\n", what);
    std::abort();
}
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1) return 0;
    static const char* sources[] = {"10.0.0.1", "10.0.0.3", "10.0.0.66", ""};
    const std::string source = sources[data[0] % 4];
    const std::string text(reinterpret_cast<const char*>(data + 1), size - 1);

    MachineList list;
    list.nowNs = [] { return int64_t{0}; };
    list.Local().info.role = MachineRole_Secondary;
    list.Local().info.DataAddr = "10.0.0.2";
    list.Local().SetGroupName("stage-pc");
    list.QueueDiscoveryDocument(R"({"DataAddr": "10.0.0.1", "MachineName": "stage-pc", "NodeRole": 0})", "10.0.0.1");
    list.QueueDiscoveryDocument(R"({"DataAddr": "10.0.0.3", "GroupName": "stage-pc", "NodeRole": 3})", "10.0.0.3");
    list.HandleDiscovery(false, false);

    list.QueueDiscoveryDocument(text, source);
    list.HandleDiscovery(false, false);
    list.HandlePropertyUpdate(text, source);
    const VorexaDeviceNode* editor = list.FindByDataAddr("10.0.0.3");
    if (source != "10.0.0.1" && editor)
        Check(!editor->ProjectTransferRequest() && !editor->AssetTransferRequest(), "transfer right not from the Primary");
    if (source != "10.0.0.1")
    {
        const VorexaDeviceNode* primary = list.FindByDataAddr("10.0.0.1");
        Check(primary && primary->NodeRole() == MachineRole_Primary && primary->info.PortData == -1,
              "the Primary's entry changed by another host");
    }

    rapidjson::Document doc;
    if (ParsePeerJson(doc, text, "fuzz")) list.ReadProjectEntries(doc);

    Check(!list.Entries().empty() && list.Entries().front()->IsLocal(), "the local entry is not first");
    Check(list.Local().DataAddr() == "10.0.0.2" && list.Local().NodeRole() == MachineRole_Secondary,
          "the local identity changed");
    for (const auto& e : list.Entries())
        Check(IsDottedIPv4(e->info.DataAddr) && IsDottedIPv4(e->info.SyncAddr), "an address that is not dotted IPv4");

    std::string written;
    JsonWriter w(written);
    w.StartObject();
    w.Key("VornetNodes");
    list.WriteProjectEntries(w);
    w.EndObject();
    fuzzchecks::CheckParses(written, "the machine list's JSON");
    return 0;
}
