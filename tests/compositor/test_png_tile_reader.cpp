// PNG tiles decoded on the worker threads: every kind of file that the tile reader takes
// must give exactly the pixels and the record of the image library's own reader; every
// other file is left to the library.

#include <gtest/gtest.h>

#include <string>
#include <vector>
#include <Magick++.h>
#include <lcms2.h>

#include "ImageDumpSupport.h"
#include "MosrJobSupport.h"
#include "PngBuildSupport.h"
#include "engine/ImageFile.h"
#include "png/PngTileReader.h"

namespace
{

using PngBuild::Uint16;
using PngBuild::Uint32;

// Samples that reach both ends of the range and differ from pixel to pixel.
PngBuild::Image Picture(int colorType, int bitDepth, uint32_t width = 13, uint32_t height = 9)
{
    PngBuild::Image image;
    image.width = width;
    image.height = height;
    image.colorType = colorType;
    image.bitDepth = bitDepth;
    const int channels = PngBuild::Channels(colorType);
    // A palette picture must index only the four colours that WithPalette supplies, so top is 3
    // for 2, 4 and 8 bits and 1 for a single bit. Other kinds use their whole depth: 255 for 8
    // bits, 65535 for 16.
    const uint32_t top = colorType == 3 ? (1u << std::min(bitDepth, 2)) - 1 : (1u << bitDepth) - 1;
    // Each fifth sample, from the first one on, is the maximum; the others are scattered by a
    // multiplication that wraps at 32 bits. With top 255, sample 0 is 255 and sample 1 is 20737779
    // % 256 = 243. Nothing is random, so a failing case fails again with the same picture.
    for (uint32_t i = 0; i < width * height * channels; ++i)
        image.samples.push_back(static_cast<uint16_t>(i % 5 == 0 ? top : (i * 2654435761u >> 7) % (top + 1)));
    return image;
}

// The palette comes first in the chunk list, so that chunks added later through With, such as
// hIST, follow it as the PNG format demands.
PngBuild::Image WithPalette(int bitDepth, bool transparency)
{
    PngBuild::Image image = Picture(3, bitDepth);
    // Four RGB entries: red, green, blue and (10, 20, 30). The explicit length is needed because
    // the bytes contain zeros, at which a plain literal would end.
    image.before.push_back({"PLTE", std::string("\xff\x00\x00\x00\xff\x00\x00\x00\xff\x0a\x14\x1e", 12)});
    // Entry 0 becomes fully transparent and entry 1 about half (128 of 255). A tRNS chunk may be
    // shorter than the palette; entries 2 and 3 then stay opaque.
    if (transparency)
        image.before.push_back({"tRNS", std::string("\x00\x80", 2)});
    return image;
}

// Works on its own copy, so one base picture such as rgba8 can serve many cases. New chunks are
// appended behind those already there; "before" and "after" are relative to the pixel data.
PngBuild::Image With(PngBuild::Image image, const PngBuild::Chunks& before, const PngBuild::Chunks& after = {})
{
    image.before.insert(image.before.end(), before.begin(), before.end());
    image.after.insert(image.after.end(), after.begin(), after.end());
    return image;
}

// Only the flag changes; the samples stay in the order in which Picture made them.
PngBuild::Image Interlaced(PngBuild::Image image)
{
    image.interlaced = true;
    return image;
}

// A real colour profile, as cameras and editors embed it.
std::string IccProfile()
{
    cmsHPROFILE profile = cmsCreate_sRGBProfile();
    cmsUInt32Number size = 0;
    std::string bytes;
    // Called without a buffer, Little CMS only reports the size it needs; the second call fills
    // the string. If the size cannot be found, the result is an empty string.
    if (cmsSaveProfileToMem(profile, nullptr, &size) && size > 0)
    {
        bytes.resize(size);
        cmsSaveProfileToMem(profile, &bytes[0], &size);
    }
    cmsCloseProfile(profile);
    return bytes;
}

// The layout of a tEXt chunk: keyword, one zero byte, value. The zero is built as a string of
// length one, since the literal "\0" would add nothing. The iTXt case uses this too and puts its
// four further zero bytes (compression flag, method, empty language, empty translated keyword) in
// front of the text.
std::string Text(const std::string& key, const std::string& value)
{
    return key + std::string(1, '\0') + value;
}

// The layout of a zTXt chunk: the first zero ends the keyword, the second is the compression
// method, deflate.
std::string CompressedText(const std::string& key, const std::string& value)
{
    return key + std::string(2, '\0') + PngBuild::Deflate(value);
}

struct Case
{
    // Becomes part of the GoogleTest name, so it must be unique and hold only letters, digits and
    // underscores.
    std::string name;
    PngBuild::Image image;
    // Whether the tile reader takes the file; otherwise the library reads it.
    bool taken;
};

std::vector<Case> Cases()
{
    const PngBuild::Image rgba8 = Picture(6, 8);
    // White point, red, green and blue as x and y, each times 100000 in four bytes: 31270 is
    // 0.3127. OtherChromaticities keeps the first two values, changes red x from 64000 to 64016
    // and takes the rest from byte 12 on.
    const std::string srgbChrm = Uint32(31270) + Uint32(32900) + Uint32(64000) + Uint32(33000) + Uint32(30000) +
                                 Uint32(60000) + Uint32(15000) + Uint32(6000);
    // Small differences decide some cases: gAMA holds the gamma times 100000, and 45455 (about
    // 1/2.2) is taken while 45327 with the same chromaticities is not. The tRNS colours use the
    // maximum sample on purpose: in Grey8Transparent the key 255 matches pixels 0, 5, 10 and so
    // on, so the picture really has transparent pixels.
    return {
        {"Rgba8", rgba8, true},
        {"Rgb8", Picture(2, 8), true},
        {"Rgba16", Picture(6, 16), true},
        {"Rgb16", Picture(2, 16), true},
        {"Grey8", Picture(0, 8), true},
        {"Grey16", Picture(0, 16), true},
        {"GreyAlpha8", Picture(4, 8), true},
        {"GreyAlpha16", Picture(4, 16), true},
        {"Palette8", WithPalette(8, false), true},
        {"Palette8Transparent", WithPalette(8, true), true},
        {"Palette4", WithPalette(4, false), true},
        {"Palette2Transparent", WithPalette(2, true), true},
        {"Palette1", WithPalette(1, false), true},
        {"Rgb8Transparent", With(Picture(2, 8), {{"tRNS", Uint16(255) + Uint16(0) + Uint16(255)}}), true},
        {"Rgb16Transparent", With(Picture(2, 16), {{"tRNS", Uint16(65535) + Uint16(1) + Uint16(2)}}), true},
        {"Grey8Transparent", With(Picture(0, 8), {{"tRNS", Uint16(255)}}), true},
        {"Grey16Transparent", With(Picture(0, 16), {{"tRNS", Uint16(65535)}}), true},
        {"InterlacedRgba8", Interlaced(rgba8), true},
        {"InterlacedGrey16", Interlaced(Picture(0, 16)), true},
        {"InterlacedPalette", Interlaced(WithPalette(4, true)), true},
        {"InterlacedTiny", Interlaced(Picture(6, 8, 1, 1)), true},
        {"Gamma", With(rgba8, {{"gAMA", Uint32(45455)}}), true},
        {"GammaLinear", With(rgba8, {{"gAMA", Uint32(100000)}}), false},
        {"GammaOdd", With(rgba8, {{"gAMA", Uint32(1234567)}}), false},
        {"GammaGrey", With(Picture(0, 8), {{"gAMA", Uint32(45455)}}), true},
        {"GammaChromaticities", With(rgba8, {{"gAMA", Uint32(45455)}, {"cHRM", srgbChrm}}), true},
        {"Srgb", With(rgba8, {{"sRGB", std::string(1, '\0')}}), true},
        {"SrgbRelative", With(rgba8, {{"sRGB", std::string(1, '\1')}}), true},
        {"SrgbSaturation", With(Picture(2, 16), {{"sRGB", std::string(1, '\2')}}), true},
        {"SrgbGrey", With(Picture(0, 8), {{"sRGB", std::string(1, '\3')}}), true},
        {"SignificantBits", With(rgba8, {{"sBIT", std::string("\5\6\5\4", 4)}}), true},
        {"SignificantBits16", With(Picture(0, 16), {{"sBIT", std::string("\12", 1)}}), true},
        {"IccProfile", With(rgba8, {{"iCCP", std::string("display", 7) + std::string(2, '\0') + PngBuild::Deflate(IccProfile())}}), true},
        {"ResolutionMetres", With(rgba8, {{"pHYs", Uint32(2835) + Uint32(3780) + std::string(1, '\1')}}), true},
        {"ResolutionAspect", With(rgba8, {{"pHYs", Uint32(3) + Uint32(2) + std::string(1, '\0')}}), true},
        {"Background", With(rgba8, {{"bKGD", Uint16(1) + Uint16(2) + Uint16(3)}}), true},
        {"Time", With(rgba8, {{"tIME", Uint16(2020) + std::string("\1\2\3\4\5", 5)}}), true},
        {"Texts", With(rgba8, {{"tEXt", Text("Comment", "made by hand")}, {"zTXt", CompressedText("Title", "a tile")}},
                       {{"tEXt", Text("Software", "none")}, {"tEXt", Text("Comment", "twice")}}), true},
        {"TextDates", With(rgba8, {}, {{"tEXt", Text("date:create", "2001-01-01T00:00:00+00:00")},
                                       {"tEXt", Text("date:modify", "2001-01-01T00:00:00+00:00")}}), true},
        {"AsTheLibraryWritesIt", With(rgba8, {{"gAMA", Uint32(45455)}, {"cHRM", srgbChrm},
                                              {"bKGD", Uint16(255) + Uint16(255) + Uint16(255)},
                                              {"tIME", Uint16(2026) + std::string("\x0c\x11\x0f\x06\x3a", 5)}},
                                      {{"tEXt", Text("date:create", "2026-12-17T15:06:58+00:00")},
                                       {"tEXt", Text("date:modify", "2026-12-17T15:06:58+00:00")}}), true},

        // Left to the library: kinds and chunks whose reading was not compared.
        {"Grey4", Picture(0, 4), false},
        {"Grey1", Picture(0, 1), false},
        {"InternationalText", With(rgba8, {{"iTXt", Text("Author", std::string(4, '\0') + "someone")}}), false},
        {"TextOutsideAscii", With(rgba8, {{"tEXt", Text("Comment", "caf\xe9")}}), false},
        {"TextThatIsASetting", With(rgba8, {{"tEXt", Text("density", "72x72")}}), false},
        {"Offset", With(rgba8, {{"oFFs", Uint32(5) + Uint32(7) + std::string(1, '\0')}}), false},
        {"Exif", With(rgba8, {{"eXIf", std::string("MM\0\x2a\0\0\0\x08\0\0", 10)}}), false},
        {"Animation", With(rgba8, {{"acTL", Uint32(1) + Uint32(0)}}), false},
        {"PrivateChunk", With(rgba8, {{"vpAg", Uint32(13) + Uint32(9) + std::string(1, '\0')}}), false},
        {"UnknownAfterPixels", With(rgba8, {}, {{"zzZz", "x"}}), false},
        {"TimeAfterPixels", With(rgba8, {}, {{"tIME", Uint16(2020) + std::string("\1\2\3\4\5", 5)}}), false},
        {"OtherChromaticities", With(rgba8, {{"gAMA", Uint32(45455)}, {"cHRM", Uint32(31270) + Uint32(32900) + Uint32(64016) +
                                            srgbChrm.substr(12)}}), false},
        {"GammaNearSrgb", With(rgba8, {{"gAMA", Uint32(45327)}, {"cHRM", srgbChrm}}), false},
        {"OtherGammaChromaticities", With(rgba8, {{"gAMA", Uint32(20336)}, {"cHRM", srgbChrm}}), false},
        {"Histogram", With(WithPalette(8, false), {{"hIST", Uint16(1) + Uint16(2) + Uint16(3) + Uint16(4)}}), false},
    };
}

class PngTileReaderTest : public ::testing::TestWithParam<Case>
{
};

// A chunk that claims more bytes than the file holds, or an ancillary chunk beyond the
// bound, goes to the library before libpng allocates what it claims.
TEST(PngTileReader, LeavesChunksThatDoNotFitToTheLibrary)
{
    MosrJob::JobFolder folder;
    const std::string whole = PngBuild::Bytes(With(Picture(6, 8), {{"tEXt", Text("Comment", "x")}}));
    // A chunk starts with its four-byte length, right before the type name, so this is the
    // position of the length field.
    const size_t text = whole.find("tEXt") - 4;
    std::string claimsTooMuch = whole;
    // Claims 1 GiB. The chunk's checksum covers type and data but not the length, so the length is
    // the only thing wrong.
    claimsTooMuch.replace(text, 4, Uint32(0x40000000));
    // The closing IEND chunk has no data and takes 12 bytes: length, type and checksum. Cutting
    // them off leaves the pixel data whole but the file without its end.
    const std::string truncated = whole.substr(0, whole.size() - 12);
    // This file is well formed; only the size of its text, 2 MiB, sends it to the library.
    const std::string large = PngBuild::Bytes(With(Picture(6, 8), {{"tEXt", Text("Comment", std::string(2 << 20, 'x'))}}));
    for (const std::string& bytes : {claimsTooMuch, truncated, large})
    {
        folder.Write("tile.png", bytes);
        Magick::Image image;
        EXPECT_FALSE(Engine::PngTileReader::Read(folder.File("tile.png"), image));
    }
    // The counterpart: the unchanged file with the same small text chunk is taken, so the refusals
    // above come from the changes and not from the chunk itself.
    folder.Write("tile.png", whole);
    Magick::Image image;
    EXPECT_TRUE(Engine::PngTileReader::Read(folder.File("tile.png"), image));
}

TEST_P(PngTileReaderTest, GivesWhatTheLibraryReads)
{
    const Case& test = GetParam();
    MosrJob::JobFolder folder;
    folder.Write("tile.png", PngBuild::Bytes(test.image));
    const std::string path = folder.File("tile.png");

    Magick::Image expected;
    // Magick++ throws for warnings as well as for errors, so a test file with a flaw stops here
    // instead of giving a doubtful reference.
    ASSERT_NO_THROW(expected.read(path)) << "the library must read the file without a remark";

    Magick::Image image;
    const bool taken = Engine::PngTileReader::Read(path, image);
    // Checked in both directions: a file that is unexpectedly taken fails just like one that is
    // unexpectedly refused, so the table in Cases must change along with what the reader accepts.
    ASSERT_EQ(taken, test.taken);
    if (!taken)
    {
        EXPECT_FALSE(image.isValid()) << "a file left to the library leaves the image as it was";
        return;
    }
    EXPECT_EQ(ImageDump::Attributes(image), ImageDump::Attributes(expected));
    // An empty string means that no pixel differs; otherwise the text appears in the failure
    // message.
    EXPECT_EQ(ImageDump::PixelDifference(image, expected), "");
}

// Cases() runs while GoogleTest registers the tests, before the first of them starts. A new entry
// in its list becomes a test of its own without further code.
INSTANTIATE_TEST_SUITE_P(Kinds, PngTileReaderTest, ::testing::ValuesIn(Cases()),
                         [](const ::testing::TestParamInfo<Case>& info) { return info.param.name; });

} // namespace
