#include "process/ResourceLimits.h"

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <malloc.h>
#include <pthread.h>
#include <sys/resource.h>
#include <sys/statvfs.h>
#include <unistd.h>
#include <Magick++.h>

#include "process/Cores.h"
#include "misc/FileNameBytes.h"
#include "process/SignalGuard.h"
#include "process/TemporaryPath.h"
#include "process/ThreadStarter.h"

namespace ResourceLimits
{

namespace
{

using MagickCore::ResourceType;

uint64_t Limit(ResourceType type)
{
    return static_cast<uint64_t>(MagickCore::GetMagickResourceLimit(type));
}

// What the library may still take of a resource.
uint64_t Remaining(ResourceType type)
{
    const uint64_t limit = Limit(type);
    const uint64_t used = static_cast<uint64_t>(MagickCore::GetMagickResource(type));
    return used < limit ? limit - used : 0;
}

// Limits are only ever lowered: the policy's values are the ceilings.
void Lower(ResourceType type, uint64_t value)
{
    if (value < Limit(type))
        MagickCore::SetMagickResourceLimit(type, static_cast<MagickCore::MagickSizeType>(value));
}

uint64_t SaturatingProduct(uint64_t a, uint64_t b)
{
    if (a != 0 && b > UINT64_MAX / a)
        return UINT64_MAX;
    return a * b;
}

constexpr uint64_t MiB = uint64_t(1) << 20;

// What the run takes within a memory limit beside the library's pixel caches, whose
// limits take the rest (measured on grids of 256 x 256 and 512 x 512 tiles):
// - the main thread's work (rows of the canvas, the output's buffers, the library's
//   coders and their tables);
constexpr uint64_t MainWorkBytes = 48 * MiB;
// - each thread of ours: a tile's raw rows while it is decoded, or a band of the output
//   with the canvas rows that it is made from, and the thread's signal stack;
constexpr uint64_t ThreadWorkBytes = 16 * MiB;
// - each thread of the library's teams, which work on rows that are already there;
constexpr uint64_t TeamThreadWorkBytes = 4 * MiB;
// - and at least this much for the pixel caches of the tiles being drawn; the canvas
//   goes to disk.
constexpr uint64_t LeastPixelBytes = 16 * MiB;
// The stack of every thread but the main one within such a limit: the C library's own
// default where the stack size is unlimited. The stack is reserved whole when the
// thread starts.
constexpr uint64_t LimitedStackBytes = 2 * MiB;
// The address space that each further heap of the allocator reserves (one for each
// thread that allocates at the same time as others, by default).
constexpr uint64_t HeapReserveBytes = 64 * MiB;

// Within a memory limit, blocks of this size and more are taken from the system and given
// back to it one by one.
constexpr uint64_t SmallBlockBytes = 256 << 10;

// A size from /proc/self/status ("VmSize:  1234 kB"); false when it cannot be read.
bool ProcessStatus(const char* key, uint64_t& bytes)
{
    FILE* status = std::fopen("/proc/self/status", "r");
    if (!status)
        return false;
    char line[256];
    bool found = false;
    const size_t keyLength = std::strlen(key);
    while (!found && std::fgets(line, sizeof line, status))
    {
        unsigned long long kibibytes = 0;
        if (std::strncmp(line, key, keyLength) == 0 && line[keyLength] == ':' &&
            std::sscanf(line + keyLength + 1, "%llu", &kibibytes) == 1)
        {
            bytes = SaturatingProduct(kibibytes, 1024);
            found = true;
        }
    }
    std::fclose(status);
    return found;
}

// The library's team size and our threads beside the main one, as FitThreads left them.
unsigned libraryTeam = 1;
unsigned ourThreads = 0;

// The bytes that the run takes beside the pixel caches with a team size and our threads,
// each thread with a stack of the size.
uint64_t WorkingBytes(unsigned team, unsigned threads, uint64_t stack)
{
    const uint64_t teamThreads = uint64_t(team - 1) * (1 + uint64_t(threads));
    return MainWorkBytes + threads * (stack + ThreadWorkBytes) + teamThreads * (stack + TeamThreadWorkBytes);
}

// A string that the library hands over and that the caller must release.
std::string TakeLibraryString(char* value)
{
    std::string text = value ? value : "";
    if (value)
        MagickCore::RelinquishMagickMemory(value);
    return text;
}

} // namespace

uint64_t PhysicalMemory()
{
    const long pages = sysconf(_SC_PHYS_PAGES);
    const long pageSize = sysconf(_SC_PAGESIZE);
    if (pages <= 0 || pageSize <= 0)
        return 0;
    return SaturatingProduct(static_cast<uint64_t>(pages), static_cast<uint64_t>(pageSize));
}

uint64_t AvailableMemory()
{
    // The kernel's estimate includes the caches that it can drop.
    if (FILE* meminfo = std::fopen("/proc/meminfo", "r"))
    {
        char line[256];
        unsigned long long kibibytes = 0;
        bool found = false;
        while (!found && std::fgets(line, sizeof line, meminfo))
            found = std::sscanf(line, "MemAvailable: %llu kB", &kibibytes) == 1;
        std::fclose(meminfo);
        if (found)
            return SaturatingProduct(kibibytes, 1024);
    }
    const long pages = sysconf(_SC_AVPHYS_PAGES);
    const long pageSize = sysconf(_SC_PAGESIZE);
    if (pages <= 0 || pageSize <= 0)
        return 0;
    return SaturatingProduct(static_cast<uint64_t>(pages), static_cast<uint64_t>(pageSize));
}

std::string TemporaryFolder()
{
    // The library's own order: its policy, then the run's folder (its registry), then the
    // folder that the environment named at start.
    std::string folder = TakeLibraryString(MagickCore::GetPolicyValue("resource:temporary-path"));
    if (folder.empty())
        folder = SignalGuard::TemporaryFolder();
    return folder.empty() ? TemporaryPath::Folder() : folder;
}

bool FreeDiskSpace(const std::string& folder, uint64_t& bytes)
{
    struct statvfs info;
    if (::statvfs(folder.c_str(), &info) != 0)
        return false;
    bytes = SaturatingProduct(static_cast<uint64_t>(info.f_bavail), static_cast<uint64_t>(info.f_frsize));
    return true;
}

void FitToMachine()
{
    // Half of the memory leaves room for the system, the other programs and the tile
    // being decoded; a larger pixel cache goes to disk, which costs little time.
    const uint64_t physical = PhysicalMemory();
    if (physical > 0)
    {
        Lower(MagickCore::MemoryResource, physical / 2);
        Lower(MagickCore::MapResource, physical / 2);
    }
    uint64_t freeSpace = 0;
    if (FreeDiskSpace(TemporaryFolder(), freeSpace))
        Lower(MagickCore::DiskResource, freeSpace);
    FitThreads();
}

void FitThreads()
{
    // The library's thread runtime ends the process when it cannot start a thread, so it
    // gets threads only where every thread of a run can be started: its own team beside
    // the main thread, and ours (tile readers and PNG bands while drawing, PNG bands
    // while saving: fewer than two per core at any time). Our threads take what they get.
    // Most of the library's parallel loops ask for its thread limit, the others for the
    // runtime's default team, which is each thread's own setting: every thread that we
    // start takes the library's limit as well (ThreadStarter), and so has a team of that
    // size beside it.
    const unsigned library = static_cast<unsigned>(
        std::min<uint64_t>(std::max<uint64_t>(1, Limit(MagickCore::ThreadResource)), 1024));
    const unsigned ours = std::min(2 * Cores::Available(), 1024u);
    const uint64_t wanted = std::min<uint64_t>(uint64_t(library - 1) * (1 + ours) + ours, 4096);
    libraryTeam = library;
    ourThreads = ours;
    if (Cores::Startable(static_cast<unsigned>(wanted)) < wanted)
    {
        // Our threads are left out where they cannot start; the library's are not.
        libraryTeam = 1;
        ourThreads = std::min(ours, Cores::Startable(ours));
        MagickCore::SetMagickResourceLimit(MagickCore::ThreadResource, 1);
        ThreadStarter::SetMostThreads(ourThreads);
    }
    ThreadStarter::SetLibraryTeam(libraryTeam);
}

bool FitToMemoryLimit(wxString& refusal)
{
    // The tighter of the address-space limit (everything mapped counts, the libraries and
    // the threads' stacks among it) and the data limit (writable private memory).
    struct Ceiling
    {
        int resource;
        const char* statusKey;
        const char* name;
    };
    const Ceiling ceilings[] = {{RLIMIT_AS, "VmSize", "The address-space limit (ulimit -v)"},
                                {RLIMIT_DATA, "VmData", "The data-size limit (ulimit -d)"}};
    const Ceiling* tightest = nullptr;
    uint64_t limit = 0;
    uint64_t used = 0;
    uint64_t room = UINT64_MAX;
    for (const Ceiling& ceiling : ceilings)
    {
        rlimit value;
        uint64_t taken = 0;
        if (getrlimit(ceiling.resource, &value) != 0 || value.rlim_cur == RLIM_INFINITY ||
            !ProcessStatus(ceiling.statusKey, taken))
            continue;
        const uint64_t left = value.rlim_cur > taken ? value.rlim_cur - taken : 0;
        if (left < room)
        {
            tightest = &ceiling;
            limit = value.rlim_cur;
            used = taken;
            room = left;
        }
    }
    if (!tightest)
        return true;
    const bool addressSpace = tightest->resource == RLIMIT_AS;

    // Each thread reserves its whole stack; within a limit it gets a smaller one than the
    // 8 MiB that `ulimit -s` gives by default, the library's threads too.
    pthread_attr_t defaults;
    size_t stack = 0;
    if (pthread_getattr_default_np(&defaults) == 0)
    {
        pthread_attr_getstacksize(&defaults, &stack);
        if (stack == 0 || stack > LimitedStackBytes)
        {
            stack = LimitedStackBytes;
            pthread_attr_setstacksize(&defaults, stack);
            pthread_setattr_default_np(&defaults);
        }
        pthread_attr_destroy(&defaults);
    }
    if (stack == 0)
    {
        rlimit value;
        stack = getrlimit(RLIMIT_STACK, &value) == 0 && value.rlim_cur != RLIM_INFINITY ? value.rlim_cur
                                                                                          : LimitedStackBytes;
    }

    // As many threads as fit with room for the pixels: first the library's teams give way,
    // then our threads one by one, down to the main thread alone.
    unsigned team = libraryTeam;
    unsigned threads = ourThreads;
    while (WorkingBytes(team, threads, stack) + LeastPixelBytes > room)
    {
        if (team > 1)
            team = 1;
        else if (threads > 0)
            --threads;
        else
        {
            refusal = wxString::Format("%s of %s is too low for the run, which needs %s at least", tightest->name,
                                       FormatBytes(limit), FormatBytes(used + WorkingBytes(1, 0, stack) + LeastPixelBytes));
            return false;
        }
    }
    if (team != libraryTeam)
    {
        libraryTeam = team;
        MagickCore::SetMagickResourceLimit(MagickCore::ThreadResource, team);
        ThreadStarter::SetLibraryTeam(team);
    }
    ourThreads = threads;
    ThreadStarter::SetMostThreads(threads);
    uint64_t pixels = room - WorkingBytes(team, threads, stack);

    // Within the limit, what is released goes back to the system at once instead of
    // waiting in the allocator's heaps for the next tile (PixelMemory), where blocks of
    // all sizes would fragment the heap until it took half the limit.
    mallopt(M_MMAP_THRESHOLD, static_cast<int>(SmallBlockBytes));
    mallopt(M_TRIM_THRESHOLD, static_cast<int>(SmallBlockBytes));

    // Each further heap of the allocator reserves address space of its own: threads share
    // the few heaps that a quarter of what is left pays for.
    if (addressSpace)
    {
        const uint64_t heaps = std::max<uint64_t>(1, std::min<uint64_t>(1 + threads + (team - 1) * (1 + threads),
                                                                        1 + pixels / 4 / HeapReserveBytes));
        mallopt(M_ARENA_MAX, static_cast<int>(heaps));
        pixels -= (heaps - 1) * HeapReserveBytes;
    }

    // The rest holds the pixel caches; the canvas goes to disk where it does not fit. Within
    // an address-space limit, a pixel cache that the library maps from its file counts as
    // well; the data limit counts only memory.
    if (addressSpace)
    {
        Lower(MagickCore::MemoryResource, pixels / 2);
        Lower(MagickCore::MapResource, pixels / 2);
    }
    else
        Lower(MagickCore::MemoryResource, pixels);
    return true;
}

bool CanvasFits(int64_t width, int64_t height, wxString& refusal)
{
    // Drawing positions are ints, whatever the library would take.
    const uint64_t maxWidth = std::min<uint64_t>(Limit(MagickCore::WidthResource), INT_MAX);
    const uint64_t maxHeight = std::min<uint64_t>(Limit(MagickCore::HeightResource), INT_MAX);
    if (width <= 0 || height <= 0 || static_cast<uint64_t>(width) > maxWidth ||
        static_cast<uint64_t>(height) > maxHeight)
    {
        refusal = wxString::Format("The compound image is too large (%lldx%lld pixels; the image library "
                                   "takes at most %llux%llu)",
                                   static_cast<long long>(width), static_cast<long long>(height),
                                   static_cast<unsigned long long>(maxWidth),
                                   static_cast<unsigned long long>(maxHeight));
        return false;
    }

    const uint64_t pixels = static_cast<uint64_t>(width) * static_cast<uint64_t>(height);
    const uint64_t bytes = SaturatingProduct(pixels, BytesPerPixel);

    // Memory: what the library may still take, as far as the system really has it, and
    // only for an image within the library's area limit.
    const uint64_t library = Remaining(MagickCore::MemoryResource);
    const uint64_t system = AvailableMemory();
    uint64_t memory = system > 0 ? std::min(library, system) : library;
    const uint64_t area = Limit(MagickCore::AreaResource);
    if (pixels > area)
        memory = 0;
    if (bytes <= memory)
        return true;
    // The library must not take memory that is not there: it goes to disk instead.
    if (system > 0 && system < library)
        Lower(MagickCore::MemoryResource, Limit(MagickCore::MemoryResource) - (library - system));

    // A folder whose free space cannot be told takes nothing: the library's own limit
    // there may still be the policy's ceiling.
    const std::string folder = TemporaryFolder();
    uint64_t disk = 0;
    uint64_t freeSpace = 0;
    if (FreeDiskSpace(folder, freeSpace))
        disk = std::min(Remaining(MagickCore::DiskResource), freeSpace);
    if (bytes <= disk)
        return true;

    // The run's own temporary folder goes with the run: the user knows the one it lies in.
    std::string shown = folder;
    if (!folder.empty() && folder == SignalGuard::TemporaryFolder())
        shown = folder.substr(0, folder.find_last_of('/') > 0 ? folder.find_last_of('/') : 1);
    // Past the area limit no free memory counts, however much there is: that limit is named.
    if (pixels > area)
        refusal = wxString::Format("The compound image (%lldx%lld pixels) needs %s, more than the temporary disk "
                                   "space in %s (%s) that is available; the image library holds an image in memory "
                                   "only up to its area limit of %llu pixels",
                                   static_cast<long long>(width), static_cast<long long>(height), FormatBytes(bytes),
                                   FileNameBytes::FromBytes(shown), FormatBytes(disk),
                                   static_cast<unsigned long long>(area));
    else
        refusal = wxString::Format("The compound image (%lldx%lld pixels) needs %s, more than the memory (%s) "
                                   "and the temporary disk space in %s (%s) that are available",
                                   static_cast<long long>(width), static_cast<long long>(height), FormatBytes(bytes),
                                   FormatBytes(memory), FileNameBytes::FromBytes(shown), FormatBytes(disk));
    return false;
}

wxString FormatBytes(uint64_t bytes)
{
    const double gib = 1024.0 * 1024.0 * 1024.0;
    const double mib = 1024.0 * 1024.0;
    if (bytes >= static_cast<uint64_t>(gib))
        return wxString::Format("%.1f GiB", static_cast<double>(bytes) / gib);
    if (bytes >= static_cast<uint64_t>(mib))
        return wxString::Format("%.1f MiB", static_cast<double>(bytes) / mib);
    return wxString::Format("%llu bytes", static_cast<unsigned long long>(bytes));
}

} // namespace ResourceLimits
