// Texts read from a controller (drive names, device and board names) may
// hold any byte. Before such a text reaches a screen, a table or a report,
// the bytes a terminal would act on are shown as a placeholder, and a name
// the user types is refused when it holds one.
#pragma once

#include <cstddef>
#include <string>

// The character shown in place of a control byte.
constexpr char kControlBytePlaceholder = '?';

// True for the bytes a terminal acts on: below 0x20, and 0x7F.
constexpr bool IsControlByte(unsigned char c)
{
    return c < 0x20 || c == 0x7F;
}

// True when the text, up to its NUL or its first `maxChars` bytes, holds a control byte.
bool HasControlBytes(const char* text, size_t maxChars = std::string::npos);
// Replaces each control byte among the first `size` bytes of `text` (up to a NUL) with the placeholder.
void MaskControlBytes(char* text, size_t size);
// The text up to its NUL or its first `maxChars` bytes, control bytes shown as the placeholder.
std::string VisibleText(const char* text, size_t maxChars = std::string::npos);
