// Hostile and very large project files: the shared table of cases that both programs'
// project readers must judge alike, through mosr's reader and through `mosr -project`.

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include "MosrTestSupport.h"
#include "ProjectFixtures.h"
#include "core/MosrProject.h"

namespace ProjectFixtures
{

void PrintTo(const Case& fixture, std::ostream* os)
{
    *os << fixture.name;
}

} // namespace ProjectFixtures

namespace
{

using ProjectFixtures::Case;
using ProjectFixtures::Verdict;

// A refusal must come at once. The reader's own processor time is measured, which a busy
// machine does not stretch; the bound only catches a loop or a quadratic parse, which would
// take hours on these files.
constexpr double RefusalBoundSeconds = 60.0;

std::string MessageOf(Verdict verdict, const std::string& path)
{
    struct stat info;
    const long long size = ::stat(path.c_str(), &info) == 0 ? info.st_size : -1;
    return ProjectFixtures::Message(verdict, size, "Unable to load the project file");
}

class ScratchFolder
{
public:
    ScratchFolder()
    {
        std::string pattern = ::testing::TempDir() + "mosr-hostile-XXXXXX";
        path = mkdtemp(&pattern[0]) ? pattern : "";
    }
    ~ScratchFolder()
    {
        if (!path.empty() && std::system(("rm -rf '" + path + "'").c_str()) != 0)
            ADD_FAILURE() << "cannot remove " << path;
    }
    std::string path;
};

// Processor time of the calling thread, in seconds.
double ThreadSeconds()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

class HostileProject : public ::testing::TestWithParam<Case> {};

TEST_P(HostileProject, GetsItsVerdictFromTheReaderAndFromMosr)
{
    const Case& fixture = GetParam();
    ScratchFolder folder;
    ASSERT_FALSE(folder.path.empty());
    const std::string path = ProjectFixtures::PathOf(fixture, folder.path);
    ASSERT_TRUE(fixture.make(path, folder.path + "/tile.png"));
    const std::string message = MessageOf(fixture.verdict, path);

    Core::MosrProject project;
    const double start = ThreadSeconds();
    const bool loaded = project.LoadProject(wxString::FromUTF8(path.c_str()));
    const double seconds = ThreadSeconds() - start;
    EXPECT_EQ(loaded, fixture.verdict == Verdict::Accepted);
    EXPECT_EQ(std::string(project.GetLastError().utf8_str().data()), message);
    if (fixture.verdict == Verdict::Accepted)
    {
        ASSERT_EQ(project.GetSettings().rows.size(), 1u);
        EXPECT_EQ(project.GetSettings().rows[0].size(), 2u);
        return;
    }
    EXPECT_LT(seconds, RefusalBoundSeconds);

    // The run ends after the project stage with the reader's message.
    const MosrTest::RunResult run =
        MosrTest::RunMosr({"-project", path, "-out", folder.path + "/out.png"}, "", 60);
    EXPECT_EQ(run.exitCode, 4);
    EXPECT_NE(run.output.find("\nAn error occurred while loading the project:\n    " + message + "\n"),
              std::string::npos)
        << run.output;
    EXPECT_EQ(access((folder.path + "/out.png").c_str(), F_OK), -1);
}

INSTANTIATE_TEST_SUITE_P(Fixtures, HostileProject, ::testing::ValuesIn(ProjectFixtures::Cases()),
                         [](const ::testing::TestParamInfo<Case>& info) {
                             std::string name = info.param.name;
                             for (char& c : name)
                                 if (c == '-')
                                     c = '_';
                             return name;
                         });

TEST(HostileProject, VeryLargeRealProjectLoads)
{
    ScratchFolder folder;
    const std::string path = folder.path + "/large.mosrp";
    ASSERT_TRUE(ProjectFixtures::MakeLargeProject(path, "/tiles/t.png", 100000));
    Core::MosrProject project;
    ASSERT_TRUE(project.LoadProject(wxString::FromUTF8(path.c_str()))) << project.GetLastError();
    const Core::MosrSettings& settings = project.GetSettings();
    ASSERT_EQ(settings.rows.size(), 1000u);
    EXPECT_EQ(settings.rows[999].size(), 100u);
    EXPECT_EQ(settings.rows[999][99], "/tiles/t.png");
}

} // namespace
