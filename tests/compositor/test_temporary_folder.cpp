// The temporary folder of a run: chosen by MAGICK_TEMPORARY_PATH, MAGICK_TMPDIR or TMPDIR
// (the first that is set), else /tmp. A run that cannot make its own folder there ends at
// start, with the folder, what chose it and the reason; the image library would otherwise
// put its files into the working folder, where nothing removes them.

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>
#include <vector>

#include <Magick++.h>

#include "MosrJobSupport.h"
#include "process/ResourceLimits.h"
#include "process/TemporaryPath.h"

namespace
{

using namespace MosrJob;

// Why the folder cannot be used.
enum class Unusable
{
    Missing,
    RegularFile,
    WriteProtected,  // a folder that the user may not write to
};

struct UnusableCase
{
    std::string name;
    const char* variable;
    Unusable kind;
    bool convert;
};

void PrintTo(const UnusableCase& c, std::ostream* os)
{
    *os << c.name;
}

std::vector<UnusableCase> UnusableCases()
{
    const std::pair<Unusable, const char*> kinds[] = {
        {Unusable::Missing, "Missing"}, {Unusable::RegularFile, "RegularFile"}, {Unusable::WriteProtected, "WriteProtected"}};
    std::vector<UnusableCase> cases;
    for (const char* variable : TemporaryPath::Variables)
        for (const auto& kind : kinds)
            for (const bool convert : {false, true})
                cases.push_back({std::string(variable) + "_" + kind.second + (convert ? "_Convert" : "_Combine"), variable,
                                 kind.first, convert});
    return cases;
}

class UnusableTemporaryFolder : public ::testing::TestWithParam<UnusableCase> {};

// The run, in an empty working folder, ends at start: exit code 5, the folder, the variable
// and the system's reason, no tile read, nothing in the working folder. The variables after
// the case's one name a usable folder, which must not be taken instead.
TEST_P(UnusableTemporaryFolder, EndsTheRunAtStartAndWritesNothing)
{
    const UnusableCase& c = GetParam();
    JobFolder folder;
    const std::string tiles = folder.root + "/tiles";
    ASSERT_EQ(mkdir(tiles.c_str(), 0755), 0);
    WriteBytes(tiles + "/a.ppm", Ppm(64, 48, 7));

    std::string unusable;
    std::string reason;
    // Root may write anywhere: that row runs mosr as "nobody", in folders open to it, so
    // that a file that it wrote into the working folder would be seen.
    bool withoutRoot = false;
    switch (c.kind)
    {
    case Unusable::Missing:
        unusable = folder.root + "/missing";
        reason = "No such file or directory";
        break;
    case Unusable::RegularFile:
        unusable = folder.root + "/file";
        WriteBytes(unusable, "not a folder");
        reason = "Not a directory";
        break;
    case Unusable::WriteProtected:
        unusable = folder.root + "/shut";
        ASSERT_EQ(mkdir(unusable.c_str(), 0555), 0);
        reason = "Permission denied";
        withoutRoot = geteuid() == 0;
        for (const std::string& open : {folder.root, folder.work, folder.temp})
            ASSERT_EQ(chmod(open.c_str(), 0777), 0);
        break;
    }
    std::vector<std::pair<std::string, std::string>> environment;
    bool after = false;
    for (const char* variable : TemporaryPath::Variables)
    {
        const bool chosen = std::string(variable) == c.variable;
        environment.push_back({variable, chosen ? unusable : after ? folder.temp : std::string()});
        after = after || chosen;
    }
    const std::vector<std::string> arguments =
        c.convert ? std::vector<std::string>{"-convert", tiles + "/a.ppm", "b.png"}
                  : std::vector<std::string>{"-row", tiles + "/a.ppm", tiles + "/a.ppm", "-out", "o.png"};

    const JobResult run = RunJob(folder, arguments, environment, withoutRoot);
    EXPECT_EQ(run.code, 5) << run.output;
    EXPECT_NE(run.output.find("\n\nAn error occurred while initializing ImageMagick:\n    Unable to create a folder in "
                              "the temporary folder " + unusable + " (" + reason + "), which " + c.variable +
                              " names: mosr keeps the image library's temporary files only in a folder of its own "
                              "there\n"),
              std::string::npos)
        << run.output;
    EXPECT_EQ(run.output.find("Pre-loading grid images"), std::string::npos) << "no tile is read";
    EXPECT_EQ(run.output.find("Converting"), std::string::npos) << "no image is converted";
    EXPECT_TRUE(Names(folder.work).empty()) << ::testing::PrintToString(Names(folder.work));
    EXPECT_TRUE(folder.Leftovers().empty());
    if (c.kind == Unusable::WriteProtected)
    {
        EXPECT_TRUE(Names(unusable).empty());
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, UnusableTemporaryFolder, ::testing::ValuesIn(UnusableCases()),
                         [](const auto& info) { return info.param.name; });

// The variables that a test sets; the others are unset.
using Variables = std::vector<std::pair<const char*, std::string>>;

// Sets the variables for one test, resolves the folder and puts both back afterwards.
class ScopedTemporaryPath
{
public:
    explicit ScopedTemporaryPath(const Variables& values)
    {
        for (const char* variable : TemporaryPath::Variables)
        {
            const char* value = std::getenv(variable);
            saved.push_back({variable, value ? std::make_pair(true, std::string(value)) : std::make_pair(false, std::string())});
            unsetenv(variable);
        }
        for (const auto& value : values)
            setenv(value.first, value.second.c_str(), 1);
        TemporaryPath::Resolve();
    }
    ScopedTemporaryPath(const ScopedTemporaryPath&) = delete;
    ScopedTemporaryPath& operator=(const ScopedTemporaryPath&) = delete;
    ~ScopedTemporaryPath()
    {
        for (const auto& variable : saved)
        {
            if (variable.second.first)
                setenv(variable.first, variable.second.second.c_str(), 1);
            else
                unsetenv(variable.first);
        }
        TemporaryPath::Resolve();
    }

private:
    std::vector<std::pair<const char*, std::pair<bool, std::string>>> saved;
};

// The refusal names what chose the folder: the first variable that is set, or the default.
TEST(TemporaryPath, RefusalNamesWhatChoseTheFolder)
{
    {
        const ScopedTemporaryPath path(Variables{{"MAGICK_TMPDIR", "/nowhere/b"}, {"TMPDIR", "/nowhere/c"}});
        EXPECT_EQ(TemporaryPath::Folder(), "/nowhere/b");
        EXPECT_EQ(TemporaryPath::Refusal(ENOENT),
                  "Unable to create a folder in the temporary folder /nowhere/b (No such file or directory), which "
                  "MAGICK_TMPDIR names: mosr keeps the image library's temporary files only in a folder of its own "
                  "there");
    }
    {
        // An empty value counts as none.
        const ScopedTemporaryPath path(Variables{{"MAGICK_TEMPORARY_PATH", ""}});
        EXPECT_EQ(TemporaryPath::Folder(), "/tmp");
        EXPECT_EQ(TemporaryPath::Variable(), "");
        EXPECT_EQ(TemporaryPath::Refusal(EROFS),
                  "Unable to create a folder in the temporary folder /tmp (Read-only file system), the default where "
                  "none of MAGICK_TEMPORARY_PATH, MAGICK_TMPDIR and TMPDIR is set: mosr keeps the image library's "
                  "temporary files only in a folder of its own there");
    }
}

class MagickEnvironment : public ::testing::Environment
{
public:
    void SetUp() override { Magick::InitializeMagick(nullptr); }
};

const ::testing::Environment* const kMagick = ::testing::AddGlobalTestEnvironment(new MagickEnvironment);

// A temporary folder whose free space cannot be told holds no compound image, whatever the
// library's disk limit allows (the policy's ceiling, where nothing lowered it).
TEST(TemporaryPath, FreeSpaceThatCannotBeToldHoldsNothing)
{
    const ScopedTemporaryPath path(Variables{{"MAGICK_TEMPORARY_PATH", "/nowhere/at/all"}});
    ASSERT_EQ(ResourceLimits::TemporaryFolder(), "/nowhere/at/all");
    const auto memoryLimit = MagickCore::GetMagickResourceLimit(MagickCore::MemoryResource);
    const auto diskLimit = MagickCore::GetMagickResourceLimit(MagickCore::DiskResource);
    MagickCore::SetMagickResourceLimit(MagickCore::MemoryResource, 1 << 20);
    MagickCore::SetMagickResourceLimit(MagickCore::DiskResource, MagickCore::MagickSizeType(1) << 50);
    wxString refusal;
    EXPECT_TRUE(ResourceLimits::CanvasFits(256, 256, refusal)) << "1 MiB in memory";
    EXPECT_FALSE(ResourceLimits::CanvasFits(256, 512, refusal));
    EXPECT_EQ(refusal, "The compound image (256x512 pixels) needs 2.0 MiB, more than the memory (1.0 MiB) and the "
                       "temporary disk space in /nowhere/at/all (0 bytes) that are available");
    MagickCore::SetMagickResourceLimit(MagickCore::MemoryResource, memoryLimit);
    MagickCore::SetMagickResourceLimit(MagickCore::DiskResource, diskLimit);
}

} // namespace
