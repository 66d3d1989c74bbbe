#pragma once

#include <cstdint>

namespace Engine
{

// Icons, cursors and bitmaps store their numbers least significant byte first.
namespace LittleEndian
{

inline uint32_t Read16(const unsigned char* bytes)
{
    return uint32_t(bytes[0]) | uint32_t(bytes[1]) << 8;
}

inline uint32_t Read32(const unsigned char* bytes)
{
    return Read16(bytes) | Read16(bytes + 2) << 16;
}

} // namespace LittleEndian

} // namespace Engine
