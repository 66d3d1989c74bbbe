/*
 * Both Find and Store take a fresh stat of the path and use it as the key into one map, from which
 * nothing is removed.
 */
#include "engine/PingCache.h"

#include <sys/stat.h>

namespace Engine
{

bool PingCache::IdentityOf(const std::string& path, Identity& identity)
{
    struct stat info;
    // stat follows symbolic links, so a link shares its target's entry; directories and pipes get
    // no identity.
    if (stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode))
        return false;
    identity = Identity(static_cast<uint64_t>(info.st_dev), static_cast<uint64_t>(info.st_ino),
                        static_cast<int64_t>(info.st_size), static_cast<int64_t>(info.st_mtim.tv_sec),
                        static_cast<int64_t>(info.st_mtim.tv_nsec));
    return true;
}

const PingCache::Result* PingCache::Find(const std::string& path)
{
    Identity identity;
    if (!IdentityOf(path, identity))
        return nullptr;
    const auto found = results.find(identity);
    // Map nodes stay put, so the pointer outlives later insertions; a Store under the same
    // identity overwrites what it points to.
    return found != results.end() ? &found->second : nullptr;
}

void PingCache::Store(const std::string& path, const Result& result)
{
    Identity identity;
    if (IdentityOf(path, identity))
        results[identity] = result;
}

} // namespace Engine
