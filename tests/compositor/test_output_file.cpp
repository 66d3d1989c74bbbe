// The output file: checked before anything is written, replaced only by a complete image
// of its format, with its old permission bits; a refused or failed run leaves the old file,
// no temporary file and no folder that it created.

#include <gtest/gtest.h>

#include <cstdlib>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>
#include <Magick++.h>

#include "MosrJobSupport.h"
#include "engine/ImageFormats.h"
#include "engine/OutputFile.h"

namespace
{

using namespace MosrJob;

const std::string OldOutput = "old output";

enum class Setup
{
    None,
    Existing,        // the target holds an old output
    WriteProtected,  // the target holds an old output with mode 0444
    Folder,          // "out.png" is a folder
    Link,            // "link.png" points at "a.ppm"
    HardLink,        // "hard.png" is a second name of "a.ppm"
    ProjectAsImage,  // the project file is "job.png"
};

// What the run prints when it refuses; "@/" stands for the run folder.
struct Refusal
{
    std::string text;
    bool beforeTiles;  // refused before any tile is read
};

struct RefusalCase
{
    const char* name;
    Setup setup;
    std::vector<std::string> arguments;
    std::string target;  // the file that must stay as it was (or stay missing)
    Refusal refusal;
};

void PrintTo(const RefusalCase& c, std::ostream* os)
{
    *os << c.name;
}

class RefusedOutput : public ::testing::TestWithParam<RefusalCase> {};

TEST_P(RefusedOutput, KeepsTheOldFileAndLeavesNothing)
{
    const RefusalCase& c = GetParam();
    JobFolder folder;
    folder.Write("a.ppm", Ppm(10, 10, 1));
    folder.Write("b.ppm", Ppm(10, 10, 2));
    folder.Write("wide.ppm", Ppm(300, 2, 3));
    const std::string target = folder.File(c.target);
    switch (c.setup)
    {
    case Setup::None:
        break;
    case Setup::Existing:
        folder.Write(c.target, OldOutput);
        break;
    case Setup::WriteProtected:
        folder.Write(c.target, OldOutput);
        ASSERT_EQ(chmod(target.c_str(), 0444), 0);
        break;
    case Setup::Folder:
        ASSERT_EQ(mkdir(target.c_str(), 0755), 0);
        break;
    case Setup::Link:
        ASSERT_EQ(symlink("a.ppm", target.c_str()), 0);
        break;
    case Setup::HardLink:
        ASSERT_EQ(link(folder.File("a.ppm").c_str(), target.c_str()), 0);
        break;
    case Setup::ProjectAsImage:
        folder.Write(c.target, "<Project type=\"MosaroProject\" version=\"1\"><Rows><Row><File>a.ppm</File></Row>"
                               "</Rows><Tray/><Settings/></Project>");
        break;
    }
    const std::vector<std::string> before = Names(folder.work);
    const std::string bytes = ReadBytes(target);
    const mode_t mode = ModeOf(target);

    std::vector<std::string> arguments;
    for (const std::string& argument : c.arguments)
        arguments.push_back(folder.Expand(argument));
    const JobResult run = RunJob(folder, arguments);
    EXPECT_EQ(run.code, 5);
    EXPECT_NE(run.output.find(folder.Expand(c.refusal.text)), std::string::npos) << run.output;
    if (c.refusal.beforeTiles)
    {
        EXPECT_EQ(run.output.find("Pre-loading grid images"), std::string::npos) << "no tile is read";
    }
    EXPECT_EQ(Names(folder.work), before) << "no temporary file, no new folder";
    EXPECT_EQ(ReadBytes(target), bytes);
    EXPECT_EQ(ModeOf(target), mode);
    EXPECT_TRUE(folder.Leftovers().empty());
}

// The lines of an output that is refused before any tile is read.
Refusal RefusedAtStart(const std::string& message)
{
    return {" column(s)\n\nAn error occurred while checking the output file:\n    " + message + "\n", true};
}

const Refusal ConvertFailed = {"... failed\n", false};

INSTANTIATE_TEST_SUITE_P(Cases, RefusedOutput, ::testing::Values(
    RefusalCase{"WriteProtected", Setup::WriteProtected, {"-row", "a.ppm", "-out", "out.png"}, "out.png",
                RefusedAtStart("Unable to replace @/out.png (Permission denied)")},
    RefusalCase{"Folder", Setup::Folder, {"-row", "a.ppm", "-out", "out.png"}, "out.png",
                RefusedAtStart("Unable to replace @/out.png (Is a directory)")},
    RefusalCase{"FileInTheFoldersPlace", Setup::None, {"-row", "a.ppm", "-out", "a.ppm/out.png"}, "a.ppm",
                RefusedAtStart("Unable to create a file in @/a.ppm (Not a directory)")},
    // Only one missing folder is created: a deeper one would fail only when the image is saved.
    RefusalCase{"TwoMissingFolders", Setup::None, {"-row", "a.ppm", "-out", "a/b/x.png"}, "a",
                RefusedAtStart("Unable to create a file in @/a/b (No such file or directory)")},
    RefusalCase{"TwoMissingFoldersAbsolute", Setup::None, {"-row", "a.ppm", "-out", "@/a/b/x.png"}, "a",
                RefusedAtStart("Unable to create a file in @/a/b (No such file or directory)")},
    RefusalCase{"FileAboveTheMissingFolder", Setup::None, {"-row", "a.ppm", "-out", "a.ppm/new/out.png"}, "a.ppm",
                RefusedAtStart("Unable to create a file in @/a.ppm/new (Not a directory)")},
    RefusalCase{"AnInput", Setup::None, {"-row", "a.ppm", "b.ppm", "-out", "b.ppm"}, "b.ppm",
                RefusedAtStart("The output file is one of the input files (@/b.ppm)")},
    RefusalCase{"AnInputSpelledOtherwise", Setup::None, {"-row", "a.ppm", "-out", "./a.ppm"}, "a.ppm",
                RefusedAtStart("The output file is one of the input files (@/./a.ppm)")},
    RefusalCase{"ALinkToAnInput", Setup::Link, {"-row", "a.ppm", "-out", "link.png"}, "link.png",
                RefusedAtStart("The output file is one of the input files (@/link.png)")},
    RefusalCase{"AnotherNameOfAnInput", Setup::HardLink, {"-row", "a.ppm", "-out", "hard.png"}, "hard.png",
                RefusedAtStart("The output file is one of the input files (@/hard.png)")},
    RefusalCase{"TheProjectFile", Setup::ProjectAsImage, {"-project", "job.png", "-out", "job.png"}, "job.png",
                RefusedAtStart("The output file is one of the input files (@/job.png)")},
    // The page would be written with the image as a second file beside it, the cache with its pixels.
    RefusalCase{"WebPage", Setup::None, {"-row", "a.ppm", "-out", "page.html"}, "page.html",
                RefusedAtStart("The image format HTML writes more than one file (@/page.html)")},
    RefusalCase{"PixelCache", Setup::None, {"-row", "a.ppm", "-out", "cache.mpc"}, "cache.mpc",
                RefusedAtStart("The image format MPC writes more than one file (@/cache.mpc)")},
    RefusalCase{"VectorFormatInANewFolder", Setup::None, {"-row", "a.ppm", "-out", "new/o.svg"}, "new",
                RefusedAtStart("The image format SVG is not allowed (@/new/o.svg)")},
    // Its writer needs a helper program and wrote nothing without it.
    RefusalCase{"Video", Setup::Existing, {"-row", "a.ppm", "-out", "keep.mpg"}, "keep.mpg",
                RefusedAtStart("The image format MPG is not allowed (@/keep.mpg)")},
    RefusalCase{"NoFormat", Setup::None, {"-row", "a.ppm", "-out", "out.unknownformat"}, "out.unknownformat",
                RefusedAtStart("No image format can be written for the output file name @/out.unknownformat")},
    // The library's writer fails on a size that its format cannot hold; its message names the output.
    RefusalCase{"WriterFailsInANewFolder", Setup::None, {"-row", "wide.ppm", "-out", "new/o.ico"}, "new",
                {"exceeds limit `@/new/o.ico'", false}},
    RefusalCase{"ConvertOntoItsSource", Setup::None, {"-convert", "a.ppm", "a.ppm"}, "a.ppm", ConvertFailed},
    RefusalCase{"ConvertOntoAWriteProtectedFile", Setup::WriteProtected, {"-convert", "a.ppm", "out.png"}, "out.png",
                ConvertFailed},
    RefusalCase{"ConvertToVideo", Setup::Existing, {"-convert", "a.ppm", "keep.mpg"}, "keep.mpg", ConvertFailed}),
    [](const auto& info) { return std::string(info.param.name); });

// A folder that the user may not write to takes no output, nor a missing folder inside it:
// known before any tile is read.
TEST(RefusedOutputFolder, ThatCannotBeWrittenIsRefusedBeforeTheTiles)
{
    // Root may write anywhere: mosr runs as "nobody", which only root can arrange.
    if (geteuid() != 0)
        GTEST_SKIP() << "needs root, to run mosr as a user without write permission";
    JobFolder folder;
    folder.Write("a.ppm", Ppm(10, 10, 1));
    ASSERT_EQ(mkdir(folder.File("shut").c_str(), 0755), 0);
    for (const std::string& open : {folder.root, folder.work, folder.temp})
        ASSERT_EQ(chmod(open.c_str(), 0777), 0);

    for (const std::string output : {"shut/out.png", "shut/new/out.png"})
    {
        SCOPED_TRACE(output);
        const JobResult run = RunJob(folder, {"-row", "a.ppm", "-out", output}, {}, true);
        EXPECT_EQ(run.code, 5);
        const std::string place = output.substr(0, output.rfind('/'));
        EXPECT_NE(run.output.find(folder.Expand(
                      RefusedAtStart("Unable to create a file in @/" + place + " (Permission denied)").text)),
                  std::string::npos)
            << run.output;
        EXPECT_EQ(run.output.find("Pre-loading grid images"), std::string::npos) << "no tile is read";
        EXPECT_TRUE(Names(folder.File("shut")).empty());
    }
}

// Replacing a file keeps its permission bits: private output stays private.
TEST(OutputFileMode, StaysThatOfTheReplacedFile)
{
    JobFolder folder;
    folder.Write("a.ppm", Ppm(10, 10, 1));
    for (const mode_t mode : {0600, 0640})
    {
        SCOPED_TRACE(mode);
        folder.Write("out.png", OldOutput);
        folder.Write("c.png", OldOutput);
        ASSERT_EQ(chmod(folder.File("out.png").c_str(), mode), 0);
        ASSERT_EQ(chmod(folder.File("c.png").c_str(), mode), 0);

        const JobResult run = RunJob(folder, {"-row", "a.ppm", "-out", "out.png"});
        ASSERT_EQ(run.code, 0) << run.output;
        EXPECT_EQ(PngSize(folder.File("out.png")), std::make_pair(10, 10));
        EXPECT_EQ(ModeOf(folder.File("out.png")), mode);

        const JobResult convert = RunJob(folder, {"-convert", "a.ppm", "c.png"});
        ASSERT_EQ(convert.code, 0) << convert.output;
        EXPECT_EQ(PngSize(folder.File("c.png")), std::make_pair(10, 10));
        EXPECT_EQ(ModeOf(folder.File("c.png")), mode);
    }
    EXPECT_EQ(Names(folder.work), (std::vector<std::string>{"a.ppm", "c.png", "out.png"}));
}

// An output that is a link is replaced by a new file with the usual permission bits, not
// with those of what the link points at (a device open to everyone, a private file).
TEST(OutputFileMode, OfALinkIsNotTakenFromWhatItPointsAt)
{
    JobFolder folder;
    folder.Write("a.ppm", Ppm(10, 10, 1));
    folder.Write("private.png", OldOutput);
    ASSERT_EQ(chmod(folder.File("private.png").c_str(), 0600), 0);
    ASSERT_EQ(symlink("/dev/null", folder.File("null.png").c_str()), 0);
    ASSERT_EQ(symlink("private.png", folder.File("link.png").c_str()), 0);
    const mode_t mask = umask(0);
    umask(mask);
    for (const std::string name : {"null.png", "link.png"})
    {
        SCOPED_TRACE(name);
        const JobResult run = RunJob(folder, {"-row", "a.ppm", "-out", name});
        ASSERT_EQ(run.code, 0) << run.output;
        struct stat info;
        ASSERT_EQ(lstat(folder.File(name).c_str(), &info), 0);
        EXPECT_TRUE(S_ISREG(info.st_mode));
        EXPECT_EQ(info.st_mode & 07777, 0666 & ~mask);
    }
    EXPECT_EQ(ReadBytes(folder.File("private.png")), OldOutput);
    EXPECT_EQ(ModeOf(folder.File("private.png")), 0600u);
}

// ---------------------------------------------------------------------------------------------
// The check after writing, with writers that fail without a word.

class MagickEnvironment : public ::testing::Environment
{
public:
    void SetUp() override { Magick::InitializeMagick(nullptr); }
};

const ::testing::Environment* const kMagick = ::testing::AddGlobalTestEnvironment(new MagickEnvironment);

struct SilentWriterCase
{
    const char* name;
    std::string written;  // what the "writer" left in the temporary file
    std::string reason;  // "@": the library's reason, which names the output
};

void PrintTo(const SilentWriterCase& c, std::ostream* os)
{
    *os << c.name;
}

class SilentWriter : public ::testing::TestWithParam<SilentWriterCase> {};

TEST_P(SilentWriter, DoesNotReplaceTheOutput)
{
    const SilentWriterCase& c = GetParam();
    JobFolder folder;
    folder.Write("out.png", OldOutput);

    Engine::OutputFile file(wxFileName(wxString::FromUTF8(folder.File("new/out.png").c_str())));
    ASSERT_TRUE(file.Check({})) << file.GetLastError();
    ASSERT_TRUE(file.Prepare(true)) << file.GetLastError();
    EXPECT_EQ(file.GetWriteName().rfind("PNG:" + folder.File("new/.mosr-"), 0), 0u) << file.GetWriteName();
    WriteBytes(file.GetTemporaryPath(), c.written);
    EXPECT_FALSE(file.Commit());
    const std::string error(file.GetLastError().utf8_str());
    const std::string begin = "The image library wrote no PNG image for " + folder.File("new/out.png") + " (";
    EXPECT_EQ(error.substr(0, begin.size()), begin);
    EXPECT_NE(error.find(c.reason == "@" ? "`" + folder.File("new/out.png") + "'" : c.reason), std::string::npos) << error;
    EXPECT_EQ(Names(folder.work), std::vector<std::string>{"out.png"}) << "neither the file nor the new folder";

    // Beside an existing output the same.
    Engine::OutputFile replace(wxFileName(wxString::FromUTF8(folder.File("out.png").c_str())));
    ASSERT_TRUE(replace.Check({}) && replace.Prepare(true)) << replace.GetLastError();
    WriteBytes(replace.GetTemporaryPath(), c.written);
    EXPECT_FALSE(replace.Commit());
    EXPECT_EQ(ReadBytes(folder.File("out.png")), OldOutput);
    EXPECT_EQ(Names(folder.work), std::vector<std::string>{"out.png"});
}

INSTANTIATE_TEST_SUITE_P(Cases, SilentWriter, ::testing::Values(
    SilentWriterCase{"NothingWritten", "", "the file is empty"},
    SilentWriterCase{"NoImage", "\x89PNG\r\n\x1a\n but nothing more", "@"}),
    [](const auto& info) { return std::string(info.param.name); });

// The writer keeps its file open while it writes: when the file or its folder is removed
// meanwhile, it finishes without an error, and the check after writing says what happened.
struct RemovedCase
{
    const char* name;
    std::string output;
    std::string removed;  // removed with everything in it
    std::string message;  // "@/" stands for the run folder
    std::vector<std::string> left;
};

void PrintTo(const RemovedCase& c, std::ostream* os)
{
    *os << c.name;
}

class RemovedWhileWritten : public ::testing::TestWithParam<RemovedCase> {};

TEST_P(RemovedWhileWritten, IsReportedWithTheSystemsReason)
{
    const RemovedCase& c = GetParam();
    JobFolder folder;
    folder.Write("out.png", OldOutput);
    Magick::Image image(Magick::Geometry(2, 2), Magick::ColorRGB(0, 0, 0));
    Magick::Blob png;
    image.write(&png, "PNG");

    Engine::OutputFile file(wxFileName(wxString::FromUTF8(folder.File(c.output).c_str())));
    ASSERT_TRUE(file.Check({}) && file.Prepare(true)) << file.GetLastError();
    const int descriptor = open(file.GetTemporaryPath().c_str(), O_WRONLY);
    ASSERT_GE(descriptor, 0);
    const std::string removed = c.removed.empty() ? file.GetTemporaryPath() : folder.File(c.removed);
    ASSERT_EQ(std::system(("rm -rf '" + removed + "'").c_str()), 0);
    EXPECT_EQ(write(descriptor, png.data(), png.length()), static_cast<ssize_t>(png.length()));
    EXPECT_EQ(close(descriptor), 0);

    EXPECT_FALSE(file.Commit());
    EXPECT_EQ(std::string(file.GetLastError().utf8_str()), folder.Expand(c.message));
    EXPECT_EQ(Names(folder.work), c.left);
    EXPECT_EQ(ReadBytes(folder.File("out.png")), OldOutput);
}

INSTANTIATE_TEST_SUITE_P(Cases, RemovedWhileWritten, ::testing::Values(
    RemovedCase{"TheFolder", "new/out.png", "new",
                "The folder of @/new/out.png was removed while the image was saved (No such file or directory)",
                {"out.png"}},
    RemovedCase{"TheFile", "out.png", "",
                "The image written for @/out.png was removed before it could replace it (No such file or directory)",
                {"out.png"}}),
    [](const auto& info) { return std::string(info.param.name); });

// Only the last extension counts: nothing else in the name is read as a format.
TEST(ImageFormats, FormatComesFromTheExtensionAlone)
{
    const std::vector<std::pair<std::string, std::string>> names = {
        {"/a/b.jpg", "JPG"}, {"/a/B.Png", "PNG"}, {"/a/text:x.png", "PNG"}, {"/a/gif:x", ""},
        {"/a/x.png[10x10]", "PNG[10X10]"}, {"/a.tif/b", ""}, {"/a/.png", ""}, {"/a/b.png.gz", "GZ"}};
    for (const auto& name : names)
        EXPECT_EQ(ImageFormats::FormatOfName(name.first), name.second) << name.first;
}

// The formats that keep floating-point values are those whose writer keeps a value above
// white although the image asks for 8 bits; all others are written with 8 bits.
TEST(ImageFormats, FloatFormatsAreThoseThatStoreFloats)
{
    JobFolder folder;
    for (const std::string format : {"EXR", "PFM", "HDR", "MIFF", "TIFF", "PNG", "PAM", "PSD"})
    {
        Magick::Image image(Magick::Geometry(1, 1), Magick::ColorRGB(0, 0, 0));
        image.modifyImage();
        image.getPixels(0, 0, 1, 1)->red = 1.5 * QuantumRange;
        image.syncPixels();
        image.depth(8);
        const std::string path = folder.work + "/image." + format;
        image.write(format + ":" + path);
        Magick::Image back;
        back.read(format + ":" + path);
        const bool keptFloat = back.getConstPixels(0, 0, 1, 1)->red > 1.25 * QuantumRange;
        EXPECT_EQ(ImageFormats::StoresFloatValues(format), keptFloat) << format;
    }
}

} // namespace
