#include "misc/ResourceLimits.h"

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <sys/statvfs.h>
#include <unistd.h>
#include <Magick++.h>

#include "misc/Cores.h"
#include "misc/FileNameBytes.h"
#include "misc/SignalGuard.h"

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
    // The library's own order: its policy, then its registry, then the environment.
    std::string folder = TakeLibraryString(MagickCore::GetPolicyValue("resource:temporary-path"));
    if (folder.empty())
    {
        MagickCore::ExceptionInfo* exception = MagickCore::AcquireExceptionInfo();
        folder = TakeLibraryString(static_cast<char*>(
            MagickCore::GetImageRegistry(MagickCore::StringRegistryType, "temporary-path", exception)));
        MagickCore::DestroyExceptionInfo(exception);
    }
    for (const char* variable : {"MAGICK_TEMPORARY_PATH", "MAGICK_TMPDIR", "TMPDIR"})
    {
        if (!folder.empty())
            break;
        if (const char* value = std::getenv(variable))
            folder = value;
    }
    return folder.empty() ? "/tmp" : folder;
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
    const uint64_t library = std::max<uint64_t>(1, Limit(MagickCore::ThreadResource));
    if (library <= 1)
        return;
    const uint64_t wanted = std::min<uint64_t>(library - 1 + 2 * uint64_t(Cores::Available()), 4096);
    if (Cores::Startable(static_cast<unsigned>(wanted)) >= wanted)
        return;
    // Most of the library's parallel loops ask for its thread limit, the others for the
    // runtime's default team, which is this thread's setting.
    MagickCore::SetMagickResourceLimit(MagickCore::ThreadResource, 1);
    using SetNumThreads = void (*)(int);
    if (auto setNumThreads = reinterpret_cast<SetNumThreads>(dlsym(RTLD_DEFAULT, "omp_set_num_threads")))
        setNumThreads(1);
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
    if (pixels > Limit(MagickCore::AreaResource))
        memory = 0;
    if (bytes <= memory)
        return true;
    // The library must not take memory that is not there: it goes to disk instead.
    if (system > 0 && system < library)
        Lower(MagickCore::MemoryResource, Limit(MagickCore::MemoryResource) - (library - system));

    const std::string folder = TemporaryFolder();
    uint64_t disk = Remaining(MagickCore::DiskResource);
    uint64_t freeSpace = 0;
    if (FreeDiskSpace(folder, freeSpace))
        disk = std::min(disk, freeSpace);
    if (bytes <= disk)
        return true;

    // The run's own temporary folder goes with the run: the user knows the one it lies in.
    std::string shown = folder;
    if (!folder.empty() && folder == SignalGuard::TemporaryFolder())
        shown = folder.substr(0, folder.find_last_of('/') > 0 ? folder.find_last_of('/') : 1);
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
