// The module version records as they lie in the built programs: found by
// their marker in the loaded sections, every byte and the alignment of the
// address checked.
#include <elf.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#if !defined(OSTREL_PATH) || !defined(DULM_PATH)
#error "OSTREL_PATH and DULM_PATH must name the programs"
#endif

namespace {

// Each record is 160 bytes from the start of its marker: the checks in CheckRecord end with a
// 95-byte name field at byte 65, and 65 + 95 = 160.
constexpr size_t kRecordBytes = 160;
const std::string kMarker = "XoYoZuMaQuW";

struct Expected {
    std::string name;
    int kind;
    int version[4];  // first to fourth number
    int day, month, year;
};

// Orders expected records by name alone, so that ExpectRecords can pair them with the found
// records sorted the same way.
bool operator<(const Expected& a, const Expected& b)
{
    return a.name < b.name;
}

struct Found {
    uint64_t address;
    std::vector<uint8_t> bytes;
};

// Both programs carry these two records, so both tests share them.
const Expected kKzmlib{"kzmlib Library", 3, {2, 1, 26, 0}, 11, 9, 2002};
const Expected kXport{"xport Library", 3, {1, 0, 0, 0}, 2, 8, 2002};

std::vector<uint8_t> ReadFile(const char* path)
{
    // A file that cannot be opened reads as empty, and FindRecords then reports it as not an ELF
    // file.
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Every record in the sections of one ELF class (Ehdr, Shdr: its header and
// section header) that the program loads, with its virtual address.
template <typename Ehdr, typename Shdr>
std::vector<Found> FindRecordsIn(const char* path, const std::vector<uint8_t>& file)
{
    std::vector<Found> found;
    // The header is copied out only once the file is known to hold it, so the memcpy cannot read
    // past the end.
    if (file.size() < sizeof(Ehdr)) {
        ADD_FAILURE() << path << " is shorter than its ELF header";
        return found;
    }
    Ehdr header;
    std::memcpy(&header, file.data(), sizeof header);
    for (unsigned i = 0; i < header.e_shnum; ++i) {
        Shdr section;
        const size_t at = static_cast<size_t>(header.e_shoff) + size_t{i} * header.e_shentsize;
        // A section header that would lie past the file's end ends the scan, because the ones
        // after it lie further out still.
        if (at + sizeof section > file.size())
            break;
        std::memcpy(&section, file.data() + at, sizeof section);
        // Only sections whose bytes are in the file and loaded into memory are searched; this
        // skips headers with SHT_NOBITS such as .bss and unloaded sections such as symbol tables.
        if (section.sh_type != SHT_PROGBITS || (section.sh_flags & SHF_ALLOC) == 0 ||
            section.sh_offset + section.sh_size > file.size())
            continue;
        const auto begin = file.begin() + static_cast<long>(section.sh_offset);
        const auto end = begin + static_cast<long>(section.sh_size);
        for (auto it = std::search(begin, end, kMarker.begin(), kMarker.end()); it != end;
             it = std::search(it + 1, end, kMarker.begin(), kMarker.end())) {
            const size_t offset = static_cast<size_t>(it - begin);
            // A marker too close to its section's end to hold the whole record is reported, and
            // the rest of that section is not searched.
            if (offset + kRecordBytes > section.sh_size) {
                ADD_FAILURE() << "a record runs past the end of its section in " << path;
                break;
            }
            // The virtual address is the section's load address plus the marker's offset within
            // it; CheckRecord tests its alignment.
            found.push_back({section.sh_addr + offset, std::vector<uint8_t>(it, it + kRecordBytes)});
        }
    }
    return found;
}

// Every record in the sections the program loads, in a 64-bit or a 32-bit
// program alike.
std::vector<Found> FindRecords(const char* path)
{
    const std::vector<uint8_t> file = ReadFile(path);
    // The size check keeps the EI_CLASS byte in range for a file shorter than the identification
    // bytes.
    if (file.size() > EI_CLASS && file[EI_CLASS] == ELFCLASS64)
        return FindRecordsIn<Elf64_Ehdr, Elf64_Shdr>(path, file);
    if (file.size() > EI_CLASS && file[EI_CLASS] == ELFCLASS32)
        return FindRecordsIn<Elf32_Ehdr, Elf32_Shdr>(path, file);
    ADD_FAILURE() << path << " is not an ELF file";
    return {};
}

// Checks every byte of one record against what is expected of it.
void CheckRecord(const Found& f, const Expected& e)
{
    SCOPED_TRACE(e.name);
    const std::vector<uint8_t>& b = f.bytes;
    // The record's virtual address must be a multiple of 32.
    EXPECT_EQ(f.address % 32, 0u);
    EXPECT_EQ(b[11], 1);
    EXPECT_EQ(b[12], 6);
    for (size_t i : {13, 14, 15, 16, 18, 19, 20, 21})
        EXPECT_EQ(b[i], 0) << "byte " << i;
    EXPECT_EQ(b[17], e.kind);
    // The version numbers lie in reverse: the first number at byte 25, the fourth at byte 22.
    EXPECT_EQ(b[25], e.version[0]);
    EXPECT_EQ(b[24], e.version[1]);
    EXPECT_EQ(b[23], e.version[2]);
    EXPECT_EQ(b[22], e.version[3]);
    EXPECT_EQ(b[26], e.month);
    EXPECT_EQ(b[27], e.day);
    // The year is little-endian; 2002 is stored as 0xD2 0x07, and 210 | (7 << 8) = 2002.
    EXPECT_EQ(b[28] | (b[29] << 8), e.year);
    for (size_t i = 30; i < 65; ++i)
        EXPECT_EQ(b[i], ' ') << "byte " << i;
    std::vector<uint8_t> name(e.name.begin(), e.name.end());
    // The name is padded with zeros to its 95-byte field, so every byte after the text must be
    // zero as well.
    name.resize(95, 0);
    EXPECT_TRUE(std::equal(name.begin(), name.end(), b.begin() + 65)) << "name field";
}

// The program carries exactly the expected records, each whole and aligned.
void ExpectRecords(const char* path, std::vector<Expected> expected)
{
    SCOPED_TRACE(path);
    std::vector<Found> found = FindRecords(path);
    // A count that does not match stops the test, because the loop below indexes both vectors by
    // the same position.
    ASSERT_EQ(found.size(), expected.size());
    // The name is read as the text from byte 65 up to the first zero byte.
    auto nameOf = [](const Found& f) { return std::string(reinterpret_cast<const char*>(f.bytes.data()) + 65); };
    std::sort(found.begin(), found.end(), [&](const Found& a, const Found& b) { return nameOf(a) < nameOf(b); });
    std::sort(expected.begin(), expected.end());
    for (size_t i = 0; i < found.size(); ++i) {
        EXPECT_EQ(nameOf(found[i]), expected[i].name);
        CheckRecord(found[i], expected[i]);
    }
}

TEST(VersionRecords, OstrelCarriesItsOwnTheModelsAndTheLibrarysRecords)
{
    ExpectRecords(OSTREL_PATH, {{"ostrel - Command Line Utility", 0, {1, 0, 1, 0}, 6, 11, 2002},
                                {"abstr Library", 3, {1, 47, 0, 1}, 1, 10, 2002},
                                kKzmlib,
                                kXport});
}

TEST(VersionRecords, DulmCarriesItsOwnTheLibrarysAndItsServiceLibrarysRecords)
{
    ExpectRecords(DULM_PATH, {{"dulm - Remote Configuration Daemon", 0, {1, 12, 0, 0}, 5, 9, 2002},
                              kKzmlib,
                              kXport,
                              {"rcsservlib Library", 3, {1, 0, 0, 0}, 5, 9, 2002}});
}

}  // namespace
