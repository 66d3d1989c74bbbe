#pragma once

#include <cstdint>
#include <string>
#include <wx/string.h>

// The image library's resource limits fitted to the machine, and the check that a
// compound image can really be held before its pixel cache is made.
//
// The shipped policy holds generous ceilings; at start the memory and map limits are
// lowered to half of the machine's physical memory and the disk limit to the free space
// of the library's temporary folder; where not every thread of a run can be started, the
// library works on one thread. Before the canvas is made, its pixel cache (16
// bytes per pixel in this build) must fit either into the memory that is available at
// that moment or onto the temporary disk.
namespace ResourceLimits
{

// Bytes of one pixel of the library's pixel cache: four floating-point channels.
constexpr uint64_t BytesPerPixel = 16;

// Physical memory of the machine in bytes; 0 when it cannot be told.
uint64_t PhysicalMemory();

// Memory that can be taken now without pushing other programs out, in bytes; 0 when it
// cannot be told.
uint64_t AvailableMemory();

// The folder in which the image library makes its temporary files, as it chooses it.
std::string TemporaryFolder();

// Free bytes in the file system of a folder; false when it cannot be told.
bool FreeDiskSpace(const std::string& folder, uint64_t& bytes);

// Lowers the library's memory, map, disk and thread limits to suit this machine. Call
// once the library is initialised.
void FitToMachine();

// Sets the team size of the library's parallel loops on every thread of the run. Where
// the process cannot start every thread that a run may have at once (a low process
// limit), the library works on the calling thread alone (its thread runtime would end
// the process when a thread of its own cannot start), and no more threads of ours run at
// once than could be started.
void FitThreads();

// Where the process has an address-space limit (ulimit -v) or a data-size limit
// (ulimit -d), fits the run into it with room to spare: fewer threads with smaller stacks,
// and memory and map limits of the library that leave room for what the run takes beside
// its pixel caches, which go to disk instead. False, with the reason in `refusal`, when
// not even the main thread alone can work within the limit. Call after FitToMachine,
// before any thread of the run is started.
bool FitToMemoryLimit(wxString& refusal);

// Whether a canvas of this size can be made: within the library's width and height
// limits, and fitting into the available memory or onto the temporary disk. Otherwise
// refusal says why, with the figures. Where the memory that is really available is less
// than the library's memory limit, the limit is lowered, so that the library puts the
// pixel cache on disk instead of taking memory that is not there.
bool CanvasFits(int64_t width, int64_t height, wxString& refusal);

// A size for messages: "12.3 GiB", "512.0 MiB", "1000 bytes".
wxString FormatBytes(uint64_t bytes);

} // namespace ResourceLimits
