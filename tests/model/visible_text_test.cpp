// Texts from the controller as they are shown: the bytes a terminal acts on
// become the placeholder, every other byte stays, and the bound holds.
#include "controller_texts.h"
#include "visible_text.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

namespace {

// A bound of npos means the whole text. The bytes below 0x20 and 0x7f become '?', and every other
// byte, including 0x80 to 0xff, stays as it is.
TEST(VisibleText, ControlBytesShowAsThePlaceholder)
{
    const struct {
        const char* title;
        std::string text;
        size_t bound;
        std::string shown;
        bool control;
    } cases[] = {
        {"plain name unchanged", "OSDRIVE", std::string::npos, "OSDRIVE", false},
        {"escape sequence and bell", "A\x1b]0;X\x07", std::string::npos, "A?]0;X?", true},
        {"clear screen", "\x1b[2J", std::string::npos, "?[2J", true},
        {"tab, line end, carriage return", "a\tb\nc\rd", std::string::npos, "a?b?c?d", true},
        {"first and last control bytes", std::string("\x01x\x1f", 3), std::string::npos, "?x?", true},
        {"DEL", "A\x7f", std::string::npos, "A?", true},
        {"bytes from 0x80 stay (code page characters)", "\x80\xe9\xff", std::string::npos, "\x80\xe9\xff", false},
        {"blank and tilde are printable", " ~", std::string::npos, " ~", false},
        {"cut at the bound: a control byte past it does not count", "ABC\x1b", 3, "ABC", false},
        {"empty", "", std::string::npos, "", false},
    };
    // VisibleText and HasControlBytes run on the same cases, so the two agree on which bytes are
    // control bytes and on the bound.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.title);
        EXPECT_EQ(VisibleText(c.text.c_str(), c.bound), c.shown);
        EXPECT_EQ(HasControlBytes(c.text.c_str(), c.bound), c.control);
    }
    // A null text shows as empty and holds no control bytes.
    EXPECT_EQ(VisibleText(nullptr), "");
    EXPECT_FALSE(HasControlBytes(nullptr));
}

TEST(VisibleText, RecordFieldsAreCopiedVisible)
{
    // The zero at index 10 ends the text, so the ESC at 11 is not copied. ESC, BEL and DEL turn to
    // '?' and 0xe9 stays.
    const uint8_t field[16] = {'K', 'Z', 0x1b, '[', '3', '1', 'm', 0x07, 0x7f, 0xe9, 0, 0x1b};
    char text[16];
    CopyRecordText(text, sizeof text, field, sizeof field);
    EXPECT_STREQ(text, "KZ?[31m??\xe9");
}

}  // namespace
