/*
 * Builds each report line in the blank-filled buffer line_. Text is copied at the indent or at
 * column offsets and NUL-terminated, then Emit turns control bytes into placeholders. Emit then
 * either passes the line to the callback, or adds a line end and writes it to the file. In file
 * mode Open must come first; without an open file, writes return -1. The indent level and the last
 * heading underline persist between calls.
 */
#include "report_writer.h"

#include "visible_text.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr int kMaxIndent = 3;
constexpr size_t kIndentBlanks = 4;
// WriteAt always reserves at least this many bytes, plus the indent.
constexpr size_t kFieldLine = 101;        // field and column lines: at least this, plus the indent
constexpr size_t kValueColumn = 18;
constexpr size_t kColumns[] = {0, 18, 34, 52};
constexpr int kOpenFailed = 5;

size_t Length(const char* s) { return s ? std::strlen(s) : 0; }

}  // namespace

CReportWriter::~CReportWriter()
{
    Close();
}

// Callback mode never touches the file system.
int CReportWriter::FileExists(const char* path) const
{
    if (callback_)
        return 0;
    FILE* f = std::fopen(path, "r");
    if (!f)
        return 0;
    std::fclose(f);
    return 1;
}

int CReportWriter::Open(const char* path, int overwrite)
{
    if (callback_)
        return 0;
    // Any earlier file is closed first, so after a failed Open, writes return -1.
    Close();
    if (!overwrite && FileExists(path))
        return kOpenFailed;
    file_ = std::fopen(path, "w");
    return file_ ? 0 : kOpenFailed;
}

int CReportWriter::Close()
{
    if (!file_)
        return 0;
    const int r = std::fclose(file_);
    file_ = nullptr;
    return r == 0 ? 0 : -1;
}

int CReportWriter::Indent()
{
    if (indent_ >= kMaxIndent)
        return 0;
    ++indent_;
    return 1;
}

int CReportWriter::Outdent()
{
    if (indent_ <= 0)
        return 0;
    --indent_;
    return 1;
}

bool CReportWriter::Reserve(size_t n)
{
    // The buffer size is a uint32_t. The buffer only grows and never shrinks.
    if (n > UINT32_MAX)
        return false;
    return line_.Size() >= n || line_.SetSize(static_cast<uint32_t>(n)) == 1;
}

int CReportWriter::Emit(size_t end, bool cut)
{
    char* text = line_.At(0);
    // Names read from the controller are written as they show, never raw.
    MaskControlBytes(text, end);
    if (callback_) {
        // Only callback lines are cut, and only when the width is not negative. For example, a
        // width of 80 and an end of 101 end the line at byte 80; file lines are never cut.
        if (cut && width_ >= 0 && end > static_cast<size_t>(width_))
            text[width_] = '\0';
        callback_(text);
        return 1;
    }
    if (!file_)
        return -1;
    // Needs two bytes past the text; this is why both Reserve calls ask for more than the text
    // length.
    text[end] = '\n';
    text[end + 1] = '\0';
    return std::fputs(text, file_) < 0 ? -1 : 1;
}

int CReportWriter::WriteLine(const char* text)
{
    const size_t n = Length(text);
    const size_t at = kIndentBlanks * static_cast<size_t>(indent_);
    if (!Reserve(n + 4 + at))
        return 0;
    line_.Fill(' ');
    std::memcpy(line_.At(static_cast<uint32_t>(at)), text ? text : "", n);
    *line_.At(static_cast<uint32_t>(at + n)) = '\0';
    return Emit(at + n, false);
}

int CReportWriter::WriteBlankLines(int n)
{
    int r = 0;
    for (int i = 0; i < n; ++i) {
        // A result of 0, when the buffer cannot grow, does not stop the loop. With n at or below 0
        // the result is 0.
        r = WriteLine("");
        if (r < 0)
            break;
    }
    return r;
}

int CReportWriter::WriteHeading(const char* text, int underline, int centre)
{
    CCountedString heading(text);
    // A heading with no underline keeps the earlier underline for RepeatUnderline.
    if (underline != 0)
        underline_ = CCountedString(heading.Length(), underline == 1 ? '-' : '=');
    if (centre) {
        underline_ = underline_.Centre(width_);
        heading = heading.Centre(width_);
    }
    int r = WriteLine(heading.Text());
    // The underline is written only when the heading line succeeded.
    if (r > 0 && underline != 0)
        r = WriteLine(underline_.Text());
    return r;
}

int CReportWriter::RepeatUnderline()
{
    if (underline_.Length() == 0)
        return 0;
    return WriteLine(underline_.Text());
}

int CReportWriter::WriteAt(const char* const* texts, const size_t* columns, int count)
{
    // Each text starts at its column or directly after the text before it.
    size_t at[4] = {};
    size_t end = 0;
    for (int i = 0; i < count; ++i) {
        // For texts of length 20 and 5 with columns 0 and 18, the second text starts at 20 with no
        // gap, so the end is 25.
        at[i] = std::max(columns[i], end);
        end = at[i] + Length(texts[i]);
    }
    const size_t shift = kIndentBlanks * static_cast<size_t>(indent_);
    if (!Reserve(std::max(kFieldLine, end + 2) + shift))
        return 0;
    line_.Fill(' ');
    for (int i = 0; i < count; ++i)
        std::memcpy(line_.At(static_cast<uint32_t>(at[i])), texts[i] ? texts[i] : "", Length(texts[i]));
    *line_.At(static_cast<uint32_t>(end)) = '\0';
    // The indent is added after the layout, so columns are counted from the indent. The first
    // shift bytes are then set to blanks.
    if (shift > 0) {
        line_.Shift(static_cast<int32_t>(shift));
        std::memset(line_.At(0), ' ', shift);
    }
    return Emit(end + shift, true);
}

int CReportWriter::WriteField(const char* label, const char* value)
{
    const char* texts[] = {label, value};
    const size_t columns[] = {0, kValueColumn};
    return WriteAt(texts, columns, 2);
}

int CReportWriter::WriteColumns(const char* a, const char* b, const char* c, const char* d)
{
    const char* texts[] = {a, b, c, d};
    return WriteAt(texts, kColumns, 4);
}

// Takes the name after the last '/', ':' or '\\'. The part before its first dot is cut to 8
// characters and padded with blanks, and the part after that dot is cut to 3. No dot is written.
// For example, "logs/report.text" gives "report  tex".
void CReportWriter::MakeShortName(const char* path, char* out)
{
    const char* name = path;
    for (const char* p = path; *p; ++p)
        if (*p == '/' || *p == ':' || *p == '\\')
            name = p + 1;
    const char* dot = std::strchr(name, '.');
    const size_t base = dot ? static_cast<size_t>(dot - name) : std::strlen(name);
    const char* ext = dot ? dot + 1 : "";
    std::memset(out, ' ', 11);
    std::memcpy(out, name, std::min<size_t>(base, 8));
    std::memcpy(out + 8, ext, std::min<size_t>(std::strlen(ext), 3));
    out[11] = '\0';
}
