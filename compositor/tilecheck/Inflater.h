#pragma once

#include <zlib.h>

namespace Engine
{

// A zlib decompressor that is ended however its owner ends.
class Inflater
{
public:
    Inflater() { ready = inflateInit(&stream) == Z_OK; }
    bool Reset() { return ready && inflateReset(&stream) == Z_OK; }
    ~Inflater()
    {
        if (ready)
            inflateEnd(&stream);
    }
    Inflater(const Inflater&) = delete;
    Inflater& operator=(const Inflater&) = delete;

    bool ready;
    z_stream stream{};
};

} // namespace Engine
