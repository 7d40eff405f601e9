/*
 * Runs a controller's main menu and opens the configuration or monitor screen behind each chosen
 * item. The items come from the advanced or the express definition, chosen by the current setup
 * mode. The chosen id is looked up in the screens table by value, not by position. Before the loop
 * starts, a status-line callback is installed that formats the controller's texts for whatever
 * width the status window has, shortening the machine name when needed. F2 and F4 flip the setup
 * mode. Because the menu object is rebuilt on every pass, it always follows the current mode.
 */
#include "controller_main_menu.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "console.h"
#include "console_screen.h"
#include "console_state.h"
#include "array_drives.h"
#include "controller_access.h"
#include "controller.h"
#include "controller_screens.h"
#include "dialog_menu.h"
#include "event_viewer.h"
#include "disk_information.h"
#include "host_drives.h"
#include "host_system.h"
#include "logical_drives.h"
#include "message_boxes.h"
#include "message_catalog.h"
#include "physical_devices.h"
#include "repair_assistant.h"
#include "save_information.h"
#include "str_printf.h"
#include "view_statistics.h"

namespace {

constexpr const char* monitorSeparator = "\xC4 Monitor ";

// Item ids are matched against the screens table, not by position. The express menu offers a
// subset of the advanced ids, and its first item (id 0) differs from the advanced first item (id
// 1).
MenuDef advancedMenu = {3, 5, 0, " Advanced Setup ", " F4: Express Setup ",
                        {{"Configure &Controller", 1},
                         {"Configure &Physical Devices", 2},
                         {"Configure &Logical Drives", 3},
                         {"Configure &Array Drives", 4},
                         {"Configure &Host Drives", 0},
                         {"&Repair Array Drives", 10},
                         {monitorSeparator, -1},
                         {"View S&tatistics", 7},
                         {"View &Events", 8},
                         {"View Hard &Disk Info", 9},
                         {"&Save Information        ", 5},
                         {nullptr, 0}}};
MenuDef expressMenu = {3, 5, 0, " Express Setup ", " F4: Advanced Setup ",
                       {{"Configure &Host Drives   ", 0},
                        {"&Repair Array Drives", 10},
                        {monitorSeparator, -1},
                        {"View S&tatistics", 7},
                        {"View &Events", 8},
                        {"View Hard &Disk Info", 9},
                        {"&Save Information        ", 5},
                        {nullptr, 0}}};

// F2 and F4 have the same effect in ControllerMainMenu: both switch the setup mode.
const int menuKeys[] = {tui::keyF(2), tui::keyF(4), -1};
const int anyKey[] = {0};

// The screens behind the items.
void OpenPhysicalDevices(CController& controller)
{
    ConfigurePhysicalDevices(controller);
}

void OpenLogicalDrives(CController& controller)
{
    ConfigureLogicalDrives(controller);
}

void OpenDiskInformation(CController& controller)
{
    ViewHardDiskInfo(controller);
}

// Every item id of both menus has an entry here except the separator's -1. A result of -1 never
// reaches the lookup, though, because it ends the loop first.
constexpr struct {
    int id;
    void (*open)(CController&);
} screens[] = {
    {1, [](CController& c) { ConfigureController(c); }},
    {2, OpenPhysicalDevices}, // physical devices
    {3, OpenLogicalDrives},   // logical drives
    {4, [](CController& c) { ConfigureArrayDrives(c); }},
    {0, [](CController& c) { ConfigureHostDrives(c); }},
    {10, [](CController& c) { RepairArrayDrives(c); }},
    {7, [](CController& c) { ViewStatistics(c); }},  // statistics
    {8, [](CController& c) { ViewEvents(c); }},  // event list
    {9, OpenDiskInformation}, // disk information
    {5, [](CController& c) { SaveInformationDialog(c); }},
};

// Returns the global definition itself, so CTagMenu and items[0] always see the menu of the mode
// set at that moment.
MenuDef& MenuOfMode()
{
    return SetupMode() == advancedSetup ? advancedMenu : expressMenu;
}

}  // namespace

namespace {

// The status text from the controller's texts, the machine's name cut with
// ".." when the whole does not fit the width.
void FormatMainMenuStatus(const ControllerInfo& info, const char* ram, const std::string& machine, int width,
                          std::span<char> out)
{
    // Formats the whole status line with the given text standing in for the machine name, so the
    // line can be measured once and formatted again after shortening.
    const auto format = [&](const std::string& shown) {
        const std::string name = std::string(info.typeName) + " on " + shown;
        tui::strPrintf(out, MessageText("M1003"), info.pciText, name, ram, info.firmwareText, info.driverText);
    };
    format(machine);
    // rest is the length of everything except the name, and room is the width left for the name.
    // Example: width 80, a line of 90 characters and a 20-character name give rest 70 and room 10.
    // The name is then cut to 8 characters plus "..". When room is 2 or less, only ".." remains.
    const int rest = static_cast<int>(std::strlen(out.data()) - machine.size());
    const int room = width - rest;
    if (static_cast<int>(machine.size()) > room) {
        const size_t keep = room > 2 ? static_cast<size_t>(room - 2) : 0;
        format(machine.substr(0, keep) + "..");
    }
}

}  // namespace

// Builds the same status line as the main menu, with the RAM text read at the time of the call.
void MainMenuStatusText(const CController& controller, const char* machineName, int width, std::span<char> out)
{
    char ram[48];
    RamText(controller, ram, sizeof ram);
    FormatMainMenuStatus(controller.info, ram, machineName, width, out);
}

int ControllerMainMenu(CController& controller)
{
    // The line is fitted again whenever the status window changes its width.
    char ram[48];
    RamText(controller, ram, sizeof ram);
    const CHostSystem* machine = CurrentMachine();
    // The callback captures copies of the controller info, the RAM text and the machine name, so
    // it stays valid after this function returns; the name is empty when there is no current
    // machine.
    SetFittedStatusLine([info = controller.info, ramText = std::string(ram),
                         machineName = std::string(machine ? machine->name : "")](int width) {
        char status[512];
        FormatMainMenuStatus(info, ramText.c_str(), machineName, width, status);
        return std::string(status);
    });
    // current holds the id of the last chosen item and is handed to Run so the cursor returns to
    // it.
    int current = MenuOfMode().items[0].id;
    for (;;) {
        CTagMenu menu(&MenuOfMode(), 1);
        if (!menu.IsOk() || !menu.Open()) {
            // Built again on the next pass, after a key (a larger terminal
            // may have come meanwhile); ESC leaves when not even the
            // message fits.
            if (AskKey(MessageText("M4000"), anyKey, 1, 1) < 0 && tui::readKey() == tui::keyEsc)
                break;
            continue;
        }
        const int result = menu.Run(current, menuKeys);
        if (result == tui::keyF(2) || result == tui::keyF(4)) {
            SetSetupMode(SetupMode() == advancedSetup ? expressSetup : advancedSetup);
            // The previous id may not exist in the other menu (for example, 1 is missing from
            // express), so the cursor restarts at the new first item.
            current = MenuOfMode().items[0].id;
            continue;
        }
        if (result == -1)
            break;
        // On -3 the message is shown and the loop builds the menu again rather than leaving.
        if (result == -3) {
            ShowMessage(MessageText("M4000"), 1, 1);
            continue;
        }
        const auto* screen = std::find_if(std::begin(screens), std::end(screens),
                                          [result](const auto& s) { return s.id == result; });
        // An id with no screen shows two messages and ends the menu.
        if (screen == std::end(screens)) {
            ShowMessage(MessageText("M4005"), 1, 1);
            ShowMessage(MessageText("M4000"), 1, 1);
            break;
        }
        current = result;
        screen->open(controller);
    }
    // Returns 1 on every exit path.
    return 1;
}
