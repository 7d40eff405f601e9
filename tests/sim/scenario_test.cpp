/*
 * Checks parseScenario, which reads JSON text into a Scenario of controllers, channels, devices,
 * logical drives, board fields and a statistics load. On error it returns false and sets an error
 * message. It also checks defaultScenario, the built-in two-controller setup. Numbers may be
 * written as hex strings, a named profile fills defaults that explicit fields replace, and sizes
 * and counts are bounded. Unknown keys are refused with their path, and the JSON examples of the
 * emulator's documentation must all parse.
 */
#include "scenario.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#ifndef KZM_DOCS_DIR
#error "KZM_DOCS_DIR must name the documentation folder"
#endif

using namespace kzmsim;

TEST(Scenario, ReadsEveryField)
{
    Scenario s;
    std::string error;
    // Numbers may be decimal or hex strings. Revision "0x10" reads 16 and cycle "0x3E8" reads
    // 1000.
    ASSERT_TRUE(parseScenario(R"({"driverVersion": 773, "controllerCount": 25,
        "osVersion": {"major": 5, "minor": 10, "revision": "0x10"},
        "controllers": [{"entry": 4, "class": "0xFD", "subtype": 0, "busSlot": 520,
          "interfaceLevel": 262, "refuseChannelDescriptions": true,
          "channels": [{"kind": 4, "ownId": 0, "reportedDevices": "0x40000000",
                        "devices": [{"target": 1, "capacity": "0x100000", "removable": true}]}],
          "logicalDrives": [{"number": 9, "type": 32, "name": "CHAIN", "reportedMembers": 100000,
                             "members": [[0, 0], "0x7FFF0005", 131072]}],
          "reportedDrives": 1000,
          "load": {"drives": [1, 2, 3, "0x4"], "cache": [5, 6, 7, 8, 9, 10], "cycle": [100, 0, "0x3E8"]},
          "records": [{"key": "0x23", "hex": "0102ff"}]}]})",
                              s, error))
        << error;
    EXPECT_EQ(s.driverVersion, 773);
    EXPECT_EQ(s.controllerCount, 25u);
    EXPECT_EQ(s.osMinor, 10);
    EXPECT_EQ(s.osRevision, 16);
    const ControllerSpec& c = s.controllers.at(0);
    EXPECT_EQ(c.entry, 4);
    EXPECT_EQ(c.typeClass, 0xFD);
    EXPECT_EQ(c.interfaceLevel, 262u);
    EXPECT_TRUE(c.refuseChannelDescriptions);
    EXPECT_EQ(c.channels.at(0).kind, 4);
    EXPECT_EQ(c.channels.at(0).devices.at(0).capacity, 0x100000u);
    EXPECT_TRUE(c.channels.at(0).devices.at(0).removable);
    EXPECT_EQ(c.logicalDrives.at(0).type, 32);
    // misreported counts, and members given by address
    EXPECT_EQ(c.channels.at(0).reportedDevices, 0x40000000u);
    EXPECT_EQ(c.reportedDrives, 1000u);
    const LogicalDriveSpec& chain = c.logicalDrives.at(0);
    EXPECT_EQ(chain.reportedMembers, 100000u);
    ASSERT_EQ(chain.members.size(), 3u);
    // A [channel, target] pair leaves the address empty. A hex string or a plain number gives the
    // address directly, so 131072 reads 0x20000.
    EXPECT_FALSE(chain.members[0].address.has_value());
    EXPECT_EQ(chain.members[1].address, 0x7FFF0005u);
    EXPECT_EQ(chain.members[2].address, 0x20000u);
    EXPECT_EQ(c.records.at(0).target, 0xFFFFu);
    EXPECT_EQ(c.records.at(0).bytes, (std::vector<uint8_t>{1, 2, 0xFF}));
    // the steady load, in the words of `statrate` and `cacherate`
    const StatisticsRates& r = c.load;
    // The four "drives" numbers fill read ops, write ops, blocks read and blocks written, in that
    // order.
    EXPECT_EQ((std::vector<uint32_t>{r.drive.readOps, r.drive.writeOps, r.drive.blocksRead, r.drive.blocksWritten}),
              (std::vector<uint32_t>{1, 2, 3, 4}));
    // The six "cache" numbers fill read and write requests, read and write hits, then used and
    // dirty buffers.
    EXPECT_EQ((std::vector<uint32_t>{r.cache.readRequests, r.cache.writeRequests, r.cache.readHits, r.cache.writeHits,
                                     r.usedBuffers, r.dirtyBuffers}),
              (std::vector<uint32_t>{5, 6, 7, 8, 9, 10}));
    EXPECT_EQ(r.cycle, (std::vector<uint32_t>{100, 0, 1000}));
}

// Without "load" a controller is quiet: only block transfers move its counters.
TEST(Scenario, NoLoadIsQuiet)
{
    Scenario s;
    std::string error;
    // Controller 0 has no load; controller 1 has only a cache load.
    ASSERT_TRUE(parseScenario(R"({"controllers": [{"entry": 0}, {"entry": 1, "load": {"cache": [1, 1, 1, 1, 0, 0]}}]})",
                              s, error))
        << error;
    for (const ControllerSpec& c : s.controllers) {
        // Without a "drives" list every drive rate stays zero, on both controllers.
        EXPECT_EQ(c.load.drive.readOps + c.load.drive.writeOps + c.load.drive.blocksRead + c.load.drive.blocksWritten, 0u)
            << c.entry;
    }
    EXPECT_EQ(s.controllers[0].load.cache.readRequests, 0u);
    EXPECT_EQ(s.controllers[1].load.cache.readRequests, 1u);
}

TEST(Scenario, RefusesMalformedScenarios)
{
    // Each text is wrong in one way. It may not be an object, or hold a number out of range or not
    // a number at all. It may repeat an entry, target or drive number, have a string too long, or
    // use the wrong JSON type for a field. A load list may have the wrong count of numbers, or a
    // mirror may pair drives badly.
    const char* bad[] = {
        "not json",
        "[]",
        R"({"driverVersion": -1})",
        R"({"driverVersion": 70000})",
        R"({"driverVersion": "12x"})",
        R"({"controllers": [{"entry": 1}, {"entry": 1}]})",
        R"({"controllers": [{"entry": 300}]})",
        R"({"controllers": [{"channels": [{"devices": [{"target": 1}, {"target": 1}]}]}]})",
        R"({"controllers": [{"channels": [{"devices": [{"vendor": "MUCH TOO LONG"}]}]}]})",
        R"({"controllers": [{"logicalDrives": [{"members": [[0, 0]]}]}]})",
        R"({"controllers": [{"channels": [{"devices": [{}]}], "logicalDrives": [{"members": [[0, 0]]}, {"number": 1, "members": [[0, 0]]}]}]})",
        R"({"controllers": [{"channels": [{"devices": [{}]}], "logicalDrives": [{"number": 255, "members": [[0, 0]]}]}]})",
        R"({"controllers": [{"records": [{"key": 40, "hex": "abc"}]}]})",
        R"({"controllers": [{"refuseChannelDescriptions": 1}]})",
        R"({"controllers": [{"profile": "ancient"}]})",
        R"({"controllers": [{"typeName": "A NAME TOO LONG!"}]})",
        R"({"controllers": [{"features": "0x100000000"}]})",
        R"({"controllers": [{"channels": [{"chip": 256}]}]})",
        R"({"controllers": [{"channels": [{"reportedDevices": -1}]}]})",
        R"({"controllers": [{"reportedDrives": "0x100000000"}]})",
        R"({"controllers": [{"channels": [{"devices": [{}]}], "logicalDrives": [{"members": [[0, 0]], "reportedMembers": "many"}]}]})",
        R"({"controllers": [{"logicalDrives": [{"members": ["0x1x"]}]}]})",
        R"({"controllers": [{"logicalDrives": [{"members": [true]}]}]})",
        R"({"controllers": [{"channels": [{"devices": [{}]}], "logicalDrives": [{"members": [[4294967296, 0]]}]}]})",
        R"({"controllers": [{"channels": [{"devices": [{"ownership": "0011"}]}]}]})",
        R"({"controllers": [{"channels": [{"devices": [{"enclosure": []}]}]}]})",
        R"({"controllers": [{"channels": [{"devices": [{"enclosure": {"slots": [256]}}]}]}]})",
        R"({"controllers": [{"channels": [{"devices": [{"enclosure": {"sensors": [{"degrees": 40000}]}}]}]}]})",
        R"({"controllers": [{"channels": [{"devices": [{"enclosure": {"sensors": [{"degrees": "hot"}]}}]}]}]})",
        R"({"controllers": [{"enclosureConfigs": [{"slots": [[0, 1]]}]}]})",
        R"({"controllers": [{"enclosureConfigs": [{"name": "A NAME TOO LONG"}]}]})",
        R"({"controllers": [{"enclosureConfigs": 70000}]})",
        R"({"controllers": [{"surfaceCheck": {"step": 101}}]})",
        R"({"controllers": [{"load": [1, 2, 3, 4]}]})",
        R"({"controllers": [{"load": {"drives": [1, 2, 3]}}]})",
        R"({"controllers": [{"load": {"drives": [1, 2, 3, 4, 5]}}]})",
        R"({"controllers": [{"load": {"cache": [1, 2, 3, 4, 5, "x"]}}]})",
        R"({"controllers": [{"load": {"drives": [1, 2, 3, "0x100000000"]}}]})",
        R"({"controllers": [{"load": {"drives": 4}}]})",
        R"({"controllers": [{"load": {"cycle": [100, 1001]}}]})",
        R"({"controllers": [{"load": {"cycle": 100}}]})",
        R"({"controllers": [{"surfaceCheck": 60}]})",
        R"({"controllers": [{"channels": [{"devices": [{}]}], "logicalDrives": [{"members": [[0, 0]]}], "mirrors": [{"drives": [0, 1]}]}]})",
        R"({"controllers": [{"channels": [{"devices": [{}]}], "logicalDrives": [{"members": [[0, 0]]}], "mirrors": [{"drives": [0]}]}]})",
        R"({"controllers": [{"channels": [{"devices": [{}, {"target": 1}]}], "logicalDrives": [{"members": [[0, 0]]}, {"number": 1, "members": [[0, 1]]}], "mirrors": [{"drives": [0, 1]}, {"drives": [1, 0]}]}]})",
        R"({"controllers": [{"channels": [{"devices": [{}, {"target": 1}]}], "logicalDrives": [{"members": [[0, 0]]}, {"number": 1, "members": [[0, 1]], "poolHotFix": true}], "mirrors": [{"drives": [0, 1]}]}]})",
    };
    for (const char* text : bad) {
        SCOPED_TRACE(text);
        Scenario s;
        std::string error;
        EXPECT_FALSE(parseScenario(text, s, error));
        // A refusal always comes with a non-empty message.
        EXPECT_FALSE(error.empty());
    }
}

// A key that no reader asks for, a misspelt one above all, is refused with
// its name and where it stands.
TEST(Scenario, UnknownKeysAreRefusedWithTheirPlace)
{
    // The message names the key and its path, with list indexes in brackets. A key at the
    // outermost level is placed "at the top of the scenario".
    const struct {
        const char* json;
        const char* error;
    } cases[] = {
        {R"({"controllers": [{"entry": 0}, {"entry": 1, "profil": "old"}]})",
         "unknown key \"profil\" in controllers[1]"},
        {R"({"driverversion": 773})", "unknown key \"driverversion\" at the top of the scenario"},
        {R"({"osVersion": {"major": 5, "minr": 1}})", "unknown key \"minr\" in osVersion"},
        {R"({"controllers": [{"channels": [{"kind": 2}, {"devices": [{}, {"target": 1, "capacty": 5}]}]}]})",
         "unknown key \"capacty\" in controllers[0].channels[1].devices[1]"},
        {R"({"controllers": [{"channels": [{"device": []}]}]})", "unknown key \"device\" in controllers[0].channels[0]"},
        {R"({"controllers": [{"channels": [{"devices": [{"enclosure": {"sensors": [{"degree": 30}]}}]}]}]})",
         "unknown key \"degree\" in controllers[0].channels[0].devices[0].enclosure.sensors[0]"},
        {R"({"controllers": [{"load": {"drives": [1, 1, 1, 1], "cycles": [50]}}]})",
         "unknown key \"cycles\" in controllers[0].load"},
        {R"({"controllers": [{"surfaceCheck": {"secs": 5}}]})", "unknown key \"secs\" in controllers[0].surfaceCheck"},
        {R"({"controllers": [{"records": [{"key": 22, "bytes": "01"}]}]})",
         "unknown key \"bytes\" in controllers[0].records[0]"},
        {R"({"controllers": [{"channels": [{"devices": [{}]}], "logicalDrives": [{"members": [[0, 0]], "nmae": "X"}]}]})",
         "unknown key \"nmae\" in controllers[0].logicalDrives[0]"},
        {R"({"controllers": [{"enclosureConfigs": [{"vendor": "KZM", "slot": []}]}]})",
         "unknown key \"slot\" in controllers[0].enclosureConfigs[0]"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.json);
        Scenario s;
        std::string error;
        EXPECT_FALSE(parseScenario(c.json, s, error));
        // The whole message is compared, so its wording is part of what is checked.
        EXPECT_EQ(error, c.error);
    }
}

// Every scenario example of the emulator's documentation is read as it is
// written (a lone controller as the scenario's only one).
TEST(Scenario, DocumentedExamplesAreRead)
{
    // KZM_DOCS_DIR must be given at build time; the #error above stops the build without it.
    std::ifstream in(std::string(KZM_DOCS_DIR) + "/emulator.md");
    ASSERT_TRUE(in);
    std::vector<std::string> examples;
    std::string line;
    bool inside = false;
    // The lines between a "```json" fence and the next line starting with ``` form one example.
    // Fences in other languages never start collecting.
    while (std::getline(in, line)) {
        if (line == "```json") {
            inside = true;
            examples.emplace_back();
        } else if (line.rfind("```", 0) == 0) {
            inside = false;
        } else if (inside) {
            examples.back() += line + "\n";
        }
    }
    // At least three examples must be found, so a document whose fences go unrecognised fails
    // instead of passing with nothing checked.
    ASSERT_GE(examples.size(), 3u);
    for (const std::string& example : examples) {
        SCOPED_TRACE(example);
        const std::string text =
            example.find("\"controllers\"") != std::string::npos ? example : "{\"controllers\": [" + example + "]}";
        Scenario s;
        std::string error;
        EXPECT_TRUE(parseScenario(text, s, error)) << error;
    }
}

TEST(Scenario, DefaultHasTwoControllersOfKnownFamilies)
{
    const Scenario s = defaultScenario();
    ASSERT_EQ(s.controllers.size(), 2u);
    EXPECT_EQ(s.controllers[0].entry, 0);
    EXPECT_EQ(s.controllers[1].entry, 1);
    EXPECT_EQ(s.controllers[0].typeClass, 0xFE);
    // Only the upper byte of subtype is checked.
    EXPECT_EQ(s.controllers[0].subtype >> 8, 0x61);
    EXPECT_EQ(s.controllers[1].typeClass, 0x86);
    // The default leaves controllerCount unset.
    EXPECT_FALSE(s.controllerCount.has_value());
    // A new firmware with SCSI, Fibre Channel and SATA, and an old one.
    EXPECT_EQ(s.controllers[0].profile, "new");
    EXPECT_EQ(s.controllers[0].interfaceLevel, 0x21Eu);
    std::vector<uint8_t> kinds;
    for (const ChannelSpec& c : s.controllers[0].channels)
        kinds.push_back(c.kind);
    // The first controller's channel kinds, in order.
    EXPECT_EQ(kinds, (std::vector<uint8_t>{2, 3, 4}));
    EXPECT_EQ(s.controllers[1].profile, "old");
    EXPECT_EQ(s.controllers[1].interfaceLevel, 0x216u);
    EXPECT_EQ(s.controllers[1].board.typeName, "KZM6117RD");
}

// A rehearsal: every disk sits at an ID that is not the controller's own on
// its channel, so each can be used, and both controllers carry a steady load
// on their drives and caches.
TEST(Scenario, DefaultDisksSitAtFreeIdsUnderASteadyLoad)
{
    const Scenario s = defaultScenario();
    for (const ControllerSpec& c : s.controllers) {
        SCOPED_TRACE(c.entry);
        for (const ChannelSpec& ch : c.channels)
            for (const DeviceSpec& d : ch.devices)
                EXPECT_NE(d.targetId, ch.ownId) << "channel kind " << int(ch.kind);
        EXPECT_GT(c.load.drive.readOps, 0u);
        EXPECT_GT(c.load.drive.writeOps, 0u);
        EXPECT_GT(c.load.drive.blocksRead, 0u);
        EXPECT_GT(c.load.drive.blocksWritten, 0u);
        EXPECT_GT(c.load.cache.readRequests, 0u);
        // Hits never exceed requests, for reads or for writes.
        EXPECT_LE(c.load.cache.readHits, c.load.cache.readRequests);
        EXPECT_LE(c.load.cache.writeHits, c.load.cache.writeRequests);
    }
    // The SATA disk of the first controller: ID 1, beside the controller's own 0.
    const ChannelSpec& sata = s.controllers[0].channels.at(2);
    EXPECT_EQ(sata.ownId, 0);
    ASSERT_EQ(sata.devices.size(), 1u);
    EXPECT_EQ(sata.devices[0].targetId, 1);
}

TEST(Scenario, ProfileGivesDefaultsThatFieldsOverride)
{
    Scenario s;
    std::string error;
    ASSERT_TRUE(parseScenario(R"({"controllers": [
        {"entry": 0, "profile": "middle"},
        {"entry": 1, "profile": "middle", "interfaceLevel": "0x218", "firmwareVersion": "0x021D0001",
         "channels": [{"kind": 3, "chip": "0x22"}]},
        {"entry": 2},
        {"entry": 3, "profile": "old", "channels": []}]})",
                              s, error))
        << error;
    const ControllerSpec& listed = s.controllers[0];
    // Profile "middle" alone gives interfaceLevel 0x217, firmware 0x021C0006 and three channels,
    // the first at own ID 7 with no devices.
    EXPECT_EQ(listed.interfaceLevel, 0x217u);
    EXPECT_EQ(listed.board.firmwareVersion, 0x021C0006u);
    ASSERT_EQ(listed.channels.size(), 3u) << "a named profile brings its channels";
    EXPECT_EQ(listed.channels[0].ownId, 7);
    EXPECT_TRUE(listed.channels[0].devices.empty());

    const ControllerSpec& overridden = s.controllers[1];
    // Fields given beside the profile replace its values. A listed channels array replaces the
    // profile's channels whole, so one channel with chip 0x22 stands in place of three.
    EXPECT_EQ(overridden.interfaceLevel, 0x218u);
    EXPECT_EQ(overridden.board.firmwareVersion, 0x021D0001u);
    EXPECT_EQ(overridden.board.typeName, "KZM6528RS");
    ASSERT_EQ(overridden.channels.size(), 1u);
    EXPECT_EQ(overridden.channels[0].chip, 0x22);

    const ControllerSpec& unnamed = s.controllers[2];
    // With no profile the controller reads as "new" with that board name, but gets no profile
    // channels.
    EXPECT_EQ(unnamed.profile, "new");
    EXPECT_EQ(unnamed.board.typeName, "KZM8530RZ");
    EXPECT_TRUE(unnamed.channels.empty()) << "no profile named: only the channels listed";
    // An explicit empty channels list also yields none. The old profile leaves unansweredKeys
    // non-empty.
    EXPECT_TRUE(s.controllers[3].channels.empty());
    EXPECT_FALSE(s.controllers[3].unansweredKeys.empty());
}

TEST(Scenario, ChannelCountIsBoundByTheChannelAddresses)
{
    auto withChannels = [](size_t n) {
        std::string channels;
        for (size_t i = 0; i < n; ++i)
            channels += i ? ",{}" : "{}";
        // The text holds n empty channel objects in one controller.
        return R"({"controllers": [{"channels": [)" + channels + "]}]}";
    };
    Scenario s;
    std::string error;
    ASSERT_TRUE(parseScenario(withChannels(300), s, error)) << error;
    EXPECT_EQ(s.controllers.at(0).channels.size(), 300u);
    ASSERT_TRUE(parseScenario(withChannels(0xFFFE), s, error)) << "the last address is 0xFFFF0000: " << error;
    // 0xFFFE channels parse and 0xFFFF are refused, so the bound lies exactly between them.
    EXPECT_FALSE(parseScenario(withChannels(0xFFFF), s, error));
}

// A channel holds at most the 1024 devices of target IDs 0 to 127 with LUNs
// 0 to 7; a longer list is refused with its place, on any channel.
TEST(Scenario, DevicesPerChannelAreBound)
{
    // Device i sits at target i / 8, LUN i % 8. So 1024 devices run from target 0 LUN 0 to target
    // 127 LUN 7, and a 1025th would be target 128 LUN 0.
    auto withDevices = [](size_t n) {
        std::string devices;
        for (size_t i = 0; i < n; ++i)
            devices += (i ? ",{\"target\": " : "{\"target\": ") + std::to_string(i / 8) + ", \"lun\": " +
                       std::to_string(i % 8) + "}";
        // The devices go on the second channel of the second controller, so the error must name
        // that place and not the first one.
        return R"({"controllers": [{"entry": 0}, {"entry": 1, "channels": [{}, {"devices": [)" + devices + "]}]}]}";
    };
    Scenario s;
    std::string error;
    ASSERT_TRUE(parseScenario(withDevices(1024), s, error)) << error;
    EXPECT_EQ(s.controllers.at(1).channels.at(1).devices.size(), 1024u);
    EXPECT_FALSE(parseScenario(withDevices(1025), s, error));
    EXPECT_EQ(error, "\"controllers[1].channels[1].devices\" lists more than 1024 devices");
}

TEST(Scenario, FlashAndFirmwareFileFieldsOverrideTheProfile)
{
    Scenario s;
    std::string error;
    // Each board field given here replaces the "new" profile's value, hex strings included.
    ASSERT_TRUE(parseScenario(R"({"controllers": [{"entry": 0, "profile": "new",
        "flashSize": "0x80000", "flashBase1": "0xFFF80000", "secondFlashKb": 32, "flashBase2": "0xFFF00000",
        "bootFlag": 0, "boardType": "0x203", "componentRow": 255, "firmwareFileRule": "0x01200000",
        "firmwarePattern": "KZM_XYFW.*"}]})", s, error))
        << error;
    const BoardSpec& b = s.controllers.at(0).board;
    EXPECT_EQ(b.flashSize, 0x80000u);
    EXPECT_EQ(b.flashBase1, 0xFFF80000u);
    EXPECT_EQ(b.secondFlashKb, 32u);
    EXPECT_EQ(b.flashBase2, 0xFFF00000u);
    EXPECT_EQ(b.bootFlag, 0u);
    EXPECT_EQ(b.boardType, 0x203u);
    // componentRow 255 reads as 0xFF.
    EXPECT_EQ(b.componentRow, 0xFF);
    EXPECT_EQ(b.firmwareFileRule, 0x01200000u);
    EXPECT_EQ(b.firmwarePattern, "KZM_XYFW.*");
    // 0x2000000 is 32 MB, above the 16 MB bound on flashSize.
    EXPECT_FALSE(parseScenario(R"({"controllers": [{"flashSize": "0x2000000"}]})", s, error)) << "above 16 MB";
}
