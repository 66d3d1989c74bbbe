// The scratch folder of a fuzz target goes when the target ends, also when a failing input
// ends it by a crash or an abort, or libFuzzer ends it at once, where no exit handler runs.

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <string>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include "../fuzz/FuzzSupport.h"
#include "MosrJobSupport.h"

namespace
{

using namespace MosrJob;

struct EndCase
{
    const char* name;
    int signal;  // 0: the target calls _exit, as libFuzzer does on a timeout or a leak
};

void PrintTo(const EndCase& c, std::ostream* os)
{
    *os << c.name;
}

class FuzzScratchFolder : public ::testing::TestWithParam<EndCase> {};

TEST_P(FuzzScratchFolder, GoesWhenTheTargetEnds)
{
    const EndCase& c = GetParam();
    JobFolder folder;
    int ends[2];
    ASSERT_EQ(pipe(ends), 0);
    // The target runs under a process that collects every process it leaves, so that the
    // removal is over when that process ends.
    const pid_t reaper = fork();
    ASSERT_GE(reaper, 0);
    if (reaper == 0)
    {
        close(ends[0]);
        if (prctl(PR_SET_CHILD_SUBREAPER, 1) != 0)
            _exit(120);
        const pid_t target = fork();
        if (target == 0)
        {
            const rlimit noCore = {0, 0};
            setrlimit(RLIMIT_CORE, &noCore);
            setenv("TMPDIR", folder.temp.c_str(), 1);
            const std::string scratch = FuzzSupport::MakeScratchFolder("test");
            WriteBytes(scratch + "/input", "a failing input");
            if (write(ends[1], scratch.data(), scratch.size()) != static_cast<ssize_t>(scratch.size()))
                _exit(121);
            // The signal's own action, not a sanitizer's handler that would turn it into an exit.
            if (c.signal != 0)
            {
                signal(c.signal, SIG_DFL);
                raise(c.signal);
            }
            _exit(77);
        }
        close(ends[1]);
        int status = 0;
        if (target < 0 || waitpid(target, &status, 0) != target)
            _exit(122);
        const bool endedAsAsked = c.signal != 0 ? WIFSIGNALED(status) && WTERMSIG(status) == c.signal
                                                : WIFEXITED(status) && WEXITSTATUS(status) == 77;
        while (wait(nullptr) > 0)
        {
        }
        _exit(endedAsAsked ? 0 : 123);
    }
    close(ends[1]);
    const std::string scratch = ReadToEnd(ends[0]);
    int status = 0;
    ASSERT_EQ(waitpid(reaper, &status, 0), reaper);
    EXPECT_EQ(ShellCode(status), 0) << "the target did not end as the case asks";
    ASSERT_EQ(scratch.rfind(folder.temp + "/mosr-fuzz-test-", 0), 0u) << scratch;
    EXPECT_FALSE(Exists(scratch));
    EXPECT_TRUE(folder.Leftovers().empty()) << ::testing::PrintToString(folder.Leftovers());
}

INSTANTIATE_TEST_SUITE_P(Ends, FuzzScratchFolder, ::testing::Values(
    EndCase{"ExitWithoutHandlers", 0},
    EndCase{"Abort", SIGABRT},
    EndCase{"Crash", SIGSEGV},
    EndCase{"Killed", SIGKILL}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
