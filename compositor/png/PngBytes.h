#pragma once

#include <cstdint>
#include <string>

namespace Engine
{

// PNG stores every number as four bytes, most significant first: one reader and one
// writer of them for the whole folder.
namespace PngBytes
{

inline uint32_t ReadUint32(const unsigned char* bytes)
{
    return uint32_t(bytes[0]) << 24 | uint32_t(bytes[1]) << 16 | uint32_t(bytes[2]) << 8 | uint32_t(bytes[3]);
}

inline uint32_t ReadUint32(const std::string& bytes, size_t at)
{
    return ReadUint32(reinterpret_cast<const unsigned char*>(bytes.data()) + at);
}

inline void PutUint32(std::string& out, uint32_t value)
{
    out += static_cast<char>(value >> 24);
    out += static_cast<char>(value >> 16);
    out += static_cast<char>(value >> 8);
    out += static_cast<char>(value);
}

} // namespace PngBytes

} // namespace Engine
