#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <string>

#include "misc/Object.h"
#include "png/PngBandEncoder.h"

namespace Engine
{

class PngBandScheduler;

// Writes an 8-bit RGB or RGBA PNG on all cores.
//
// The rows are taken in bands of about a megabyte, each filtered and compressed on a
// thread of its own so that the bands join into one zlib stream (PngBandEncoder).
// The work can start before the file is written and before the image is complete:
// Start takes the rows as they become ready (RowsReady), and the bands done before
// Finish wait in a nameless file beside the output, or a little in memory
// (PngBandScheduler). Memory: a few bands per thread; the image is never held whole.
class PngWriter : public Object
{
public:
    using RowSource = PngRowSource;

    // channels: 3 (RGB) or 4 (RGBA).
    PngWriter(int width, int height, int channels, const PngCompression& compression);
    // Stops the threads; what they did is dropped.
    ~PngWriter() override;

    PngWriter(const PngWriter&) = delete;
    PngWriter& operator=(const PngWriter&) = delete;

    // Complete chunks (length, type, data, CRC each) written as they are before
    // and after the image data, between the header chunk and the end chunk.
    void SetChunks(const std::string& beforeImageData, const std::string& afterImageData);

    // The number of threads (default: the cores available) and the size of a band
    // in filtered bytes (default about 1 MiB); for tests. Before Start.
    void SetThreadCount(unsigned count);
    void SetBandBytes(size_t bytes);
    // Called each time the writing waits for a band, with whether another thread works
    // on it now (PngBandScheduler::ObserveWaits); for tests. Before Start.
    void ObserveWaits(std::function<void(bool held)> observer);

    // Starts compressing the bands whose rows lie below `readyRows`, and later ones
    // as RowsReady allows. Bands done before Finish are kept in a nameless file in
    // `spillFolder`; without one, only a few are done ahead.
    void Start(const RowSource& source, int readyRows, const std::string& spillFolder = std::string());
    // Rows from 0 up to `rows` are final and may be read.
    void RowsReady(int rows);
    // Writes the file, every row being ready now; false with the last-error text.
    bool Finish(const std::string& path);

    // Start with every row ready, then Finish.
    bool Write(const std::string& path, const RowSource& source);

private:
    int width;
    int height;
    int channels;
    PngCompression compression;
    std::string before;
    std::string after;
    unsigned threads;
    size_t bandBytes;
    std::function<void(bool held)> waitObserver;
    std::unique_ptr<PngBandScheduler> scheduler;
    bool finished = false;
};

} // namespace Engine
