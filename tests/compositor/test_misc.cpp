/*
 * Checks the small helpers behind the program: name tables, colour parsing, path joining and
 * trimming, error texts, pixel buffers, and the conversion of file names between bytes and text.
 * The tests share no fixture; each builds its own input and compares the result with a literal.
 * Colour texts run as separate parameterised tests, while the pixel buffer and file name cases are
 * loops over tables inside one test. The file name tests go from bytes to text and back, and hold
 * two ways of showing a name to one expected string.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <utility>

#include "misc/Color.h"
#include "misc/FileNameBytes.h"
#include "misc/Object.h"
#include "misc/Paths.h"
#include "process/PixelMemory.h"
#include "misc/StringEnum.h"

TEST(StringEnum, NamesAreFoundWithoutRegardToCase)
{
    // The second argument comes back when the name is unknown. Passing 7 here shows that 0 and 1
    // are read from the table and are not the fallback.
    EXPECT_EQ(g_GridOrders.GetValue("row-first", 7L).GetLong(), 0);
    EXPECT_EQ(g_GridOrders.GetValue("COL-FIRST", 7L).GetLong(), 1);
    EXPECT_EQ(g_GridOrders.GetValue("diagonal", 0L).GetLong(), 0);

    EXPECT_TRUE(g_GridStartPositions.HasString("top-right"));
    EXPECT_TRUE(g_GridStartPositions.HasString("Top-Right"));
    EXPECT_FALSE(g_GridStartPositions.HasString("top right"));
}

TEST(StringEnum, ValuesGiveTheirNames)
{
    EXPECT_EQ(g_ImageCompressions.GetString(1L), "None");
    EXPECT_EQ(g_ImageCompressions.GetString(13L), "Zip");
    // The values have gaps: 5 lies between the known 1 and 13 and gives an empty name instead of a
    // neighbour's.
    EXPECT_EQ(g_ImageCompressions.GetString(5L), "");
    EXPECT_TRUE(g_ImageCompressions.HasValue(11L));
    EXPECT_FALSE(g_ImageCompressions.HasValue(3L));
}

struct ColorCase
{
    // Becomes part of the test's name, so it must be unique and hold only letters and digits.
    const char* name;
    const char* text;
    bool valid;
    int red, green, blue;  // compared for valid colours
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// ColorCase. The quotes make blanks and the empty text visible in a failure.
void PrintTo(const ColorCase& c, std::ostream* os)
{
    *os << '"' << c.text << '"';
}

class ColorFromString : public ::testing::TestWithParam<ColorCase> {};

TEST_P(ColorFromString, ReadsHashAndSixHexDigitsOnly)
{
    const ColorCase& c = GetParam();
    Misc::Color color = Misc::Color::FromString(wxString::FromUTF8(c.text));
    EXPECT_EQ(color.isValid, c.valid);
    // Alpha is 1 even when the text is refused.
    EXPECT_FLOAT_EQ(color.alpha, 1.0f);
    if (c.valid)
    {
        EXPECT_EQ(color.red, c.red);
        EXPECT_EQ(color.green, c.green);
        EXPECT_EQ(color.blue, c.blue);
    }
}

// Length alone cannot decide: "#-10000", "##ff800" and the full-width digit case all have seven
// characters, like a valid colour. The last has nine bytes in UTF-8, but its three-byte digit
// decodes to one character.
INSTANTIATE_TEST_SUITE_P(Texts, ColorFromString, ::testing::Values(
    ColorCase{"SixDigits", "#ff8000", true, 255, 128, 0},
    ColorCase{"UpperCase", "#FF80A0", true, 255, 128, 160},
    ColorCase{"WithoutHash", "ff8000", false, 0, 0, 0},
    ColorCase{"ThreeDigits", "#fff", false, 0, 0, 0},
    ColorCase{"LastDigitNotHex", "#12345g", false, 0, 0, 0},
    ColorCase{"NotHex", "#zz0000", false, 0, 0, 0},
    ColorCase{"ColourName", "red", false, 0, 0, 0},
    ColorCase{"MinusSign", "#-10000", false, 0, 0, 0},
    ColorCase{"EightDigits", "#ff8000ff", false, 0, 0, 0},
    ColorCase{"Blanks", " #ff8000", false, 0, 0, 0},
    ColorCase{"TwoHashes", "##ff800", false, 0, 0, 0},
    ColorCase{"FullWidthDigit", "#ff800\xef\xbc\x90", false, 0, 0, 0},
    ColorCase{"Empty", "", false, 0, 0, 0}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Color, ConvertsToTheLibraryScaleWithoutAssumingItsRange)
{
    // With 16-bit quanta, 51 becomes 51 * 257 = 13107, and 13107 / 65535 is 0.2, which times 255
    // gives 51 again.
    Magick::Color color = Misc::Color(51, 255, 0).ToMagickColor();
    Magick::ColorRGB rgb(color);
    EXPECT_NEAR(rgb.red() * 255.0, 51.0, 1e-6);
    EXPECT_NEAR(rgb.green() * 255.0, 255.0, 1e-6);
    EXPECT_NEAR(rgb.blue() * 255.0, 0.0, 1e-6);
}

TEST(Paths, CombinePathAddsOneSeparator)
{
    EXPECT_EQ(CombinePath(wxString("photos"), wxString("a.png")).GetFullPath(), "photos/a.png");
    EXPECT_EQ(CombinePath(wxString("photos/"), wxString("a.png")).GetFullPath(), "photos/a.png");
    // An empty folder must add no separator, since "/a.png" would name a file in the root.
    EXPECT_EQ(CombinePath(wxString(""), wxString("a.png")).GetFullPath(), "a.png");
    EXPECT_EQ(CombinePath(wxString("photos"), wxString("")).GetFullPath(), "photos");
}

TEST(Paths, TrimStringRemovesWhiteSpaceAtBothEnds)
{
    EXPECT_EQ(TrimString("  -row \t"), "-row");
    EXPECT_EQ(TrimString(" \r\n\v\f"), "");
    EXPECT_EQ(TrimString("a b"), "a b");
}

TEST(Paths, AppDirectoryIsTheExecutablesFolder)
{
    wxString folder = GetAppDirectory();
    ASSERT_FALSE(folder.empty());
    EXPECT_FALSE(folder.EndsWith("/"));
    EXPECT_TRUE(wxFileName::DirExists(folder));
}

TEST(Object, SetErrorInsertsTheArgumentVerbatim)
{
    Object object;
    // The argument has a "%s" of its own, which a second formatting pass would take for another
    // placeholder. In "100% done" below, "% d" would likewise read as a conversion.
    EXPECT_FALSE(object.SetError("Unknown command-line switch %s", "-50%s"));
    EXPECT_EQ(object.GetLastError(), "Unknown command-line switch -50%s");
    object.SetError("%s", "100% done");
    EXPECT_EQ(object.GetLastError(), "100% done");
}

TEST(PixelMemory, BlocksAreAlignedAndWritableWhateverTheirSize)
{
    // Small blocks keep the alignment asked for; large ones start on a huge page.
    const struct { size_t size, alignment, expected; } cases[] = {
        {1, 1, sizeof(void*)},
        {4096, 64, 64},
        {PixelMemory::LargeBlockSize, 64, size_t(2) << 20},
        {PixelMemory::LargeBlockSize + 12345, 16, size_t(2) << 20},
    };
    for (const auto& c : cases)
    {
        void* block = PixelMemory::Acquire(c.size, c.alignment);
        ASSERT_NE(block, nullptr) << c.size;
        EXPECT_EQ(reinterpret_cast<std::uintptr_t>(block) % c.expected, 0u) << c.size;
        // Writing the whole block touches all its pages, up to the 12345 bytes beyond the large
        // block size in the last case.
        std::memset(block, 0x5a, c.size);
        EXPECT_EQ(static_cast<unsigned char*>(block)[c.size - 1], 0x5a);
        PixelMemory::Release(block);
    }
}

// Any bytes make a name that comes back unchanged; the console shows what is not UTF-8 and
// every control character as "\xHH" (one for each byte), a backslash as "\\", and the rest
// as it is, so that no two names look alike.
TEST(FileNameBytes, KeepEveryByteAndShowNamesApart)
{
    // Each pair holds the raw bytes and their shown form. Some literals are split because a hex
    // escape swallows all hex digits after it: "\x9b2J" would start with the escape \x9b2.
    const std::pair<std::string, std::string> names[] = {
        {"caf\xc3\xa9.png", "caf\xc3\xa9.png"},
        {"a\xff.png", "a\\xFF.png"},
        {"cut\xc3", "cut\\xC3"},
        {"overlong\xc0\x80", "overlong\\xC0\\x80"},
        {"surrogate\xed\xa0\x80", "surrogate\\xED\\xA0\\x80"},
        {"beyond\xf4\x90\x80\x80", "beyond\\xF4\\x90\\x80\\x80"},
        {"five\xf8\x88\x80\x80\x80", "five\\xF8\\x88\\x80\\x80\\x80"},
        {"private\xf4\x80\x80\xff", "private\\xF4\\x80\\x80\\xFF"},
        {"private\xf4\x80\x81\x81", "private\xf4\x80\x81\x81"},
        {"\xfe\xaa\x85\x94\xb9\xbb\xb6", "\\xFE\\xAA\\x85\\x94\\xB9\\xBB\\xB6"},
        {"a\\xFF.png", "a\\\\xFF.png"},
        {"\\", "\\\\"},
        {"\x1b[31mred\x1b[0m.png", "\\x1B[31mred\\x1B[0m.png"},
        {"r\rx\ny\tz.png", "r\\x0Dx\\x0Ay\\x09z.png"},
        {"ctl\x01\x1f\x7f.png", "ctl\\x01\\x1F\\x7F.png"},
        {"csi\xc2\x9b" "2J\xc2\x80.png", "csi\\xC2\\x9B2J\\xC2\\x80.png"},
        {"csi\x9b" "2J.png", "csi\\x9B2J.png"},
        {"nbsp\xc2\xa0~ .png", "nbsp\xc2\xa0~ .png"},
        {"Gr\xc3\xbc\xc3\x9f" "e.png", "Gr\xc3\xbc\xc3\x9f" "e.png"},
        {"\xe5\x9c\xb0\xe5\x9b\xb3 \xf0\x9f\x97\xba.png", "\xe5\x9c\xb0\xe5\x9b\xb3 \xf0\x9f\x97\xba.png"}};
    for (const auto& name : names)
    {
        const wxString text = FileNameBytes::FromBytes(name.first);
        EXPECT_EQ(FileNameBytes::ToBytes(text), name.first) << name.second;
        EXPECT_EQ(std::string(FileNameBytes::Shown(text).utf8_str()), name.second);
        // The form that allocates nothing shows the bytes alike, and cuts only whole pieces.
        char shown[64];
        EXPECT_EQ(FileNameBytes::ShownBytes(name.first.c_str(), shown, sizeof shown), name.second.size());
        EXPECT_EQ(std::string(shown), name.second);
        char cut[5];
        FileNameBytes::ShownBytes(name.first.c_str(), cut, sizeof cut);
        // Four characters and the closing zero fit in the buffer, so the result must be a prefix
        // of the full form.
        EXPECT_EQ(name.second.compare(0, std::strlen(cut), cut), 0) << cut;
    }
}

// A name read as text, such as a project's, names the file of exactly its UTF-8 bytes,
// whatever characters it holds.
TEST(FileNameBytes, TextIsItsUtf8Bytes)
{
    // These are well-formed names with U+FFFD or private-use characters from U+100000 to U+10FFFF,
    // which must stay ordinary text and not be taken for marks of undecodable bytes.
    for (const std::string name : {"caf\xc3\xa9.png", "y\xf4\x80\x81\x81.png", "z.png\xf4\x80\x80\x80q.png",
                                    "w\xf4\x80\x80\xaf.png", "\xef\xbf\xbd\xf4\x8f\xbf\xbf"})
    {
        const wxString text = wxString::FromUTF8(name.data(), name.size());
        // FromUTF8 gives an empty string for malformed input, so this proves the literal valid
        // before the comparisons.
        ASSERT_FALSE(text.empty());
        EXPECT_EQ(FileNameBytes::ToBytes(text), name);
        EXPECT_EQ(FileNameBytes::FromBytes(name), text);
    }
}
