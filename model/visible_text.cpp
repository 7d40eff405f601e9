/*
 * Scans a C string up to its first NUL or a byte limit, either reporting whether it holds a
 * control byte or returning a copy with each such byte shown as the placeholder.
 */
#include "visible_text.h"

#include <cstring>

bool HasControlBytes(const char* text, size_t maxChars)
{
    if (text == nullptr)
        return false;
    for (size_t i = 0; i < maxChars && text[i] != '\0'; ++i)
        if (IsControlByte(static_cast<unsigned char>(text[i])))
            return true;
    return false;
}

void MaskControlBytes(char* text, size_t size)
{
    for (size_t i = 0; i < size && text[i] != '\0'; ++i)
        if (IsControlByte(static_cast<unsigned char>(text[i])))
            text[i] = kControlBytePlaceholder;
}

std::string VisibleText(const char* text, size_t maxChars)
{
    if (text == nullptr)
        return std::string();
    // strnlen reads at most maxChars bytes, so a text without a NUL before the limit is cut there;
    // "a\x1bb" becomes "a?b".
    std::string shown(text, strnlen(text, maxChars));
    MaskControlBytes(shown.data(), shown.size());
    return shown;
}
