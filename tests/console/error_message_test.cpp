// Error codes as catalog messages.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "dialog_fixture.h"
#include "error_message.h"
#include "lost_connection.h"
#include "message_catalog.h"

namespace tui::testing {
namespace {

TEST(errorTextTest, EveryStatusNameIsReached)
{
    const struct {
        uint32_t code;
        const char* name;
    } cases[] = {
        {0x0100FFF1, "COMMON ERROR"},       {0x0100FFF2, "FLASH_WRITE_ERROR"},  {0x0100FFF3, "FLASH_CNF_ERROR"},
        {0x0100FFF4, "FLASH_FULL_ERROR"},   {0x0100FFF5, "NODE NOT AVAILABLE"}, {0x0100FFF6, "ARRAY DRIVE ERROR"},
        {0x0100FFF7, "EXTERNAL ABORT"},     {0x0100FFF8, "MEMORY FAILURE"},     {0x0100FFF9, "LOGICAL FAILURE"},
        {0x0100FFFA, "ILLEGAL OPERATION"},  {0x0100FFFB, "NOT INSTALLED"},      {0x0100FFFC, "NO MORE HANDLES"},
        {0x0100FFFD, "UNKNOWN OPERATION"},  {0x0100FFFE, "UNKNOWN DEVICE"},     {0x0100FFFF, "UNKNOWN NODE"},
        {0x01000001, "REASSIGN SUCCESSFUL"}, {0x01000006, "REASSIGN FAILURE"},  {0x01000004, "DRIVE NOT AVAILABLE"},
        {0x01000008, "UNKNOWN ERROR"},      {0x01000010, "DATA_PROTECT"},       {0x01000020, "MEDIA CHANGED"},
        {0x01000040, "DRIVE NOT READY"},    {0x01000080, "GENERAL ERROR"},      {0x01000100, "DRIVE NOT AVAILABLE"},
        {0x01000200, "DRIVE NOT EXIST"},    {0x01000400, "UNKNOWN ERROR"},      {0x01000000, "UNKNOWN ERROR"},
        {0x0100FFF0, "UNKNOWN ERROR"},      {0x01008000, "UNKNOWN ERROR"},      {0x01006C00, "UNKNOWN ERROR"},
    };
    std::set<int> reached;
    for (const auto& c : cases) {
        const std::string text = ErrorCodeText(c.code);
        const std::string expected = formatText("Error: Controller returned error code\n0x%04x (%s) !",
                                                c.code & 0xFFFF, c.name);
        EXPECT_EQ(text, expected) << std::hex << c.code;
        for (int i = 0; i < controllerStatusNameCount; ++i)
            if (ControllerStatusNames[i] == ControllerStatusName(static_cast<int16_t>(c.code & 0xFFFF)))
                reached.insert(i);
    }
    EXPECT_EQ(reached.size(), static_cast<size_t>(controllerStatusNameCount));
    EXPECT_EQ(ErrorCodeText(0x01000006), "Error: Controller returned error code\n0x0006 (REASSIGN FAILURE) !");
}

TEST(errorTextTest, ModelRemoteAndOtherCodes)
{
    const struct {
        uint32_t code;
        const char* key;  // null: M4003 with the code
    } cases[] = {
        {0x04000001, "M4005"}, {0x04000005, "M4009"}, {0x04000012, "M4009"}, {0x04000011, "M4021"},
        {0x04000013, "M4027"}, {0x04000015, "M5025"}, {0x04000018, "M4033"}, {0x04000021, "M4064"},
        {0x04000000, nullptr}, {0x04000019, nullptr}, {0x04000020, nullptr}, {0x04000022, nullptr},
        {0x20000005, "M4040"}, {0x20000003, nullptr}, {0x0200FFFF, nullptr}, {0x80000001, nullptr},
        // A controller busy with another program's request (errno class, EBUSY),
        // beside other errno codes and EBUSY in other classes.
        {0x10000010, "M4065"}, {0x10000002, nullptr}, {0x20000010, nullptr},
        // A remote connection that is gone: a socket code, or the service's
        // status for a session it does not know.
        {0x40000010, "M5082"}, {0x40000068, "M5082"}, {0x20000006, "M5082"},
    };
    for (const auto& c : cases) {
        const std::string expected = c.key ? MessageText(c.key) : formatText("Error: Return code = 0x%08lX !", c.code);
        EXPECT_EQ(ErrorCodeText(c.code), expected) << std::hex << c.code;
    }
    EXPECT_EQ(ErrorCodeText(0x0200FFFF), "Error: Return code = 0x0200FFFF !");
    EXPECT_EQ(ErrorCodeText(0x20000005), "Remote access in read-only mode. Function not supported.");
    EXPECT_EQ(ErrorCodeText(0x10000010), "The controller is busy with another program's request.\nPlease try again.");
}

// A refused change names the read-only login only for the service's
// read-only status; every other refusal keeps the screen's own message.
TEST(errorTextTest, RefusalsNameTheReadOnlyLoginOnlyForItsStatus)
{
    const struct {
        uint32_t code;
        const char* shown;
    } cases[] = {
        {0x20000005, "M4040"}, {0x20000006, "M5042"}, {0x10000005, "M5042"},
        {0x01000005, "M5042"}, {0x0000000C, "M5042"}, {0, "M5042"},
    };
    for (const auto& c : cases)
        EXPECT_STREQ(RefusalText(c.code, "M5042"), MessageText(c.shown)) << std::hex << c.code;
}

using showErrorTest = dialogTest;

// A lost remote connection is said once, in words; then every key reads ESC,
// so that the dialogs leave, and what fails on their way out says nothing
// more, until the main loop ends the way back: keys come again.
TEST_F(showErrorTest, ALostConnectionIsSaidOnceThenEveryDialogLeaves)
{
    for (const uint32_t code : {0x40000068u, 0x20000006u}) {
        answerWhenWaiting({'x', 'a'});
        ShowErrorCode(code);
        ASSERT_EQ(shots.size(), 1u);
        EXPECT_NE(wholeScreen(shots[0]).find("The connection to the remote machine has been lost."),
                  std::string::npos) << wholeScreen(shots[0]);
        EXPECT_EQ(readKey(), keyEsc);
        ShowErrorCode(0x4000006B);
        ShowRefusal(0x4000006B, "M5042");
        ShowErrorCode(0x01000006);
        EXPECT_EQ(shots.size(), 1u) << "nothing more is shown on the way out";
        EXPECT_TRUE(EndLeavingLostConnection());
        EXPECT_FALSE(EndLeavingLostConnection());
        EXPECT_EQ(readKey(), 'a');
    }
}

TEST_F(showErrorTest, ShowsACentredInformationBoxUntilAnyKey)
{
    answerWhenWaiting({'x'});
    ShowErrorCode(0x04000012);
    ASSERT_EQ(shots.size(), 1u);
    // 28 characters centred on 80 columns: text from column 26, frame at 25.
    EXPECT_EQ(shots[0].row(12).find("│Error: Unable to open file !│"), 25u) << wholeScreen(shots[0]);
    EXPECT_EQ(shots[0].attrAt(26, 12), 0x3F);
    EXPECT_EQ(wholeScreen(*mem).find("Unable"), std::string::npos) << "the box is gone";
}

}  // namespace
}  // namespace tui::testing
