#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <tuple>
#include <vector>
#include <wx/string.h>

namespace Engine
{

// The sizes that pings found, by file: a project may name one file a hundred thousand
// times, and each ping costs the image library a good part of a millisecond. A file is
// known by its device, inode, size and modification time, so that another name of it
// is found too and a file changed in between is pinged again.
class PingCache
{
public:
    struct Result
    {
        int64_t width = 0;
        int64_t height = 0;
        std::vector<wxString> remarks;
    };

    // The result of an earlier ping of the file; null when there was none.
    const Result* Find(const std::string& path);
    // Keeps what a successful ping of the file found.
    void Store(const std::string& path, const Result& result);

private:
    using Identity = std::tuple<uint64_t, uint64_t, int64_t, int64_t, int64_t>;
    static bool IdentityOf(const std::string& path, Identity& identity);

    std::map<Identity, Result> results;
};

} // namespace Engine
