// The tool's error lines for library codes: the code in decimal, and words
// for a controller that stayed busy with another program's requests.
#include "messages.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(ErrorLines, BusyControllerIsSaidInWords)
{
    const std::string busy = "ERROR: The controller is busy with another program's request. Please try again.\n";
    const struct {
        uint32_t code;
        std::string lines;
    } cases[] = {
        {0x10000010, "ERROR: Error Code 268435472 \n" + busy},
        {0x10000002, "ERROR: Error Code 268435458 \n"},
        {0x40000010, "ERROR: Error Code 1073741840 \n"},
        {0x80000001, "ERROR: Error Code -2147483647 \n"},
    };
    SetMessagesQuiet(false);
    for (const auto& c : cases) {
        testing::internal::CaptureStderr();
        PrintErrorCode(c.code);
        EXPECT_EQ(testing::internal::GetCapturedStderr(), c.lines) << std::hex << c.code;
    }
}

}  // namespace
