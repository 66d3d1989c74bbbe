/*
 * Renders an image's metadata as text and compares the pixels of two images directly, so that a
 * test can tell whether two reads gave the same result. Attributes builds one labelled text
 * through Float, Pixel and Type, and two such texts are compared as strings. PixelDifference takes
 * both images at once and stops at the first pixel or index that differs. Neither covers the
 * other's part: Attributes prints the colormap but no pixels, so a full comparison needs both. The
 * helpers keep no state of their own between calls.
 */
#pragma once

// Everything that code after a read can see of an image, as text: the fields of the
// image record, its properties, artifacts and profiles, and its pixels as the floats
// of the pixel cache. Two reads agree when their texts are equal.

#include <cstdio>
#include <cstring>
#include <sstream>
#include <string>
#include <Magick++.h>

namespace ImageDump
{

// Seventeen significant digits tell any two different finite doubles apart, so equal text means
// equal value; fewer digits could hide a small difference. For example, 0.1 prints as
// 0.10000000000000001. The longest such number takes 24 characters, well within the buffer.
inline std::string Float(double value)
{
    char text[64];
    std::snprintf(text, sizeof text, "%.17g", value);
    return text;
}

// The fourth number is opacity, not alpha: 0 stands for fully opaque.
inline std::string Pixel(const MagickCore::PixelPacket& p)
{
    return Float(p.red) + "," + Float(p.green) + "," + Float(p.blue) + "," + Float(p.opacity);
}

// Asks the library for the image's type, which Attributes prints beside the stored type field, as
// the two need not agree. The exception record exists just for this call and is destroyed unread,
// so a warning raised here does not reach the caller.
inline int Type(const MagickCore::Image* image)
{
    MagickCore::ExceptionInfo* exception = MagickCore::AcquireExceptionInfo();
    const int type = MagickCore::GetImageType(image, exception);
    MagickCore::DestroyExceptionInfo(exception);
    return type;
}

// The record, the properties, artifacts and profiles.
inline std::string Attributes(const Magick::Image& magick)
{
    const MagickCore::Image* image = magick.constImage();
    std::ostringstream out;
    // Enumerations are streamed as their numbers. The file names are part of the text, so two
    // reads agree only if they were made under the same name. The montage, directory and geometry
    // pointers may be null, which a stream must not be given, hence the "-".
    out << "size=" << image->columns << "x" << image->rows << "\n"
        << "magick_size=" << image->magick_columns << "x" << image->magick_rows << "\n"
        << "depth=" << image->depth << "\n"
        << "class=" << image->storage_class << " colors=" << image->colors << "\n"
        << "colorspace=" << image->colorspace << "\n"
        << "type_field=" << image->type << " type=" << Type(image) << "\n"
        << "matte=" << image->matte << "\n"
        << "gamma=" << Float(image->gamma) << "\n"
        << "chromaticity=" << Float(image->chromaticity.red_primary.x) << "," << Float(image->chromaticity.red_primary.y)
        << " " << Float(image->chromaticity.green_primary.x) << "," << Float(image->chromaticity.green_primary.y) << " "
        << Float(image->chromaticity.blue_primary.x) << "," << Float(image->chromaticity.blue_primary.y) << " "
        << Float(image->chromaticity.white_point.x) << "," << Float(image->chromaticity.white_point.y) << "\n"
        << "intent=" << image->rendering_intent << "\n"
        << "resolution=" << Float(image->x_resolution) << "," << Float(image->y_resolution) << " units=" << image->units
        << "\n"
        << "page=" << image->page.width << "x" << image->page.height << "+" << image->page.x << "+" << image->page.y
        << "\n"
        << "tile_offset=" << image->tile_offset.width << "x" << image->tile_offset.height << "+" << image->tile_offset.x
        << "+" << image->tile_offset.y << "\n"
        << "background=" << Pixel(image->background_color) << "\n"
        << "border=" << Pixel(image->border_color) << "\n"
        << "matte_color=" << Pixel(image->matte_color) << "\n"
        << "transparent=" << Pixel(image->transparent_color) << "\n"
        << "compose=" << image->compose << " dispose=" << image->dispose << " delay=" << image->delay
        << " iterations=" << image->iterations << " ticks=" << image->ticks_per_second << "\n"
        << "interlace=" << image->interlace << " compression=" << image->compression << " quality=" << image->quality
        << "\n"
        << "orientation=" << image->orientation << " endian=" << image->endian << " intensity=" << image->intensity
        << " filter=" << image->filter << " blur=" << Float(image->blur) << " fuzz=" << Float(image->fuzz) << "\n"
        << "taint=" << image->taint << " ping=" << image->ping << " scene=" << image->scene
        << " extent=" << image->extent << "\n"
        << "magick=" << image->magick << "\n"
        << "filename=" << image->filename << "\n"
        << "magick_filename=" << image->magick_filename << "\n"
        << "montage=" << (image->montage ? image->montage : "-") << " directory=" << (image->directory ? image->directory : "-")
        << "\n"
        << "geometry=" << (image->geometry ? image->geometry : "-") << "\n"
        << "offset=" << image->offset << " start_loop=" << image->start_loop << " fuzz=" << Float(image->fuzz) << "\n"
        << "bias=" << Float(image->bias) << " gravity=" << image->gravity << " error=" << Float(image->error.mean_error_per_pixel)
        << "\n"
        << "frames=" << MagickCore::GetImageListLength(image) << "\n";
    // An image without a colormap has a null pointer here, and the test in the condition then
    // skips the loop whatever colors holds.
    for (size_t i = 0; image->colormap && i < image->colors; ++i)
        out << "colormap[" << i << "]=" << Pixel(image->colormap[i]) << "\n";

    // The position of each walk below is kept with the image, not in this function, so each list
    // is reset first; otherwise a walk could start where an earlier one stopped and miss entries.
    // Nothing is set through the cast pointer.
    MagickCore::Image* editable = const_cast<MagickCore::Image*>(image);
    MagickCore::ResetImagePropertyIterator(editable);
    for (const char* name = MagickCore::GetNextImageProperty(editable); name;
         name = MagickCore::GetNextImageProperty(editable))
        out << "property " << name << "=" << MagickCore::GetImageProperty(editable, name) << "\n";
    MagickCore::ResetImageArtifactIterator(editable);
    for (const char* name = MagickCore::GetNextImageArtifact(editable); name;
         name = MagickCore::GetNextImageArtifact(editable))
        out << "artifact " << name << "=" << MagickCore::GetImageArtifact(editable, name) << "\n";
    MagickCore::ResetImageProfileIterator(editable);
    for (const char* name = MagickCore::GetNextImageProfile(editable); name;
         name = MagickCore::GetNextImageProfile(editable))
    {
        const MagickCore::StringInfo* profile = MagickCore::GetImageProfile(editable, name);
        // A profile is binary and may hold zero bytes, so the string is built with an explicit
        // length. Just the length and a hash are printed, to keep the text short. std::hash
        // promises equal results only within one run of a program, so compare these texts in the
        // same run and do not store them.
        out << "profile " << name << "=" << MagickCore::GetStringInfoLength(profile) << " bytes "
            << std::hash<std::string>()(std::string(reinterpret_cast<const char*>(MagickCore::GetStringInfoDatum(profile)),
                                                    MagickCore::GetStringInfoLength(profile)))
            << "\n";
    }
    return out.str();
}

// The pixels and, for a colour-mapped image, its indexes: empty when both agree,
// else the first difference.
inline std::string PixelDifference(const Magick::Image& a, const Magick::Image& b)
{
    // Must come first: the loops below use the width and height of a for both buffers.
    if (a.columns() != b.columns() || a.rows() != b.rows())
        return "sizes differ";
    const size_t width = a.columns();
    const size_t height = a.rows();
    const MagickCore::PixelPacket* pa = a.getConstPixels(0, 0, width, height);
    const MagickCore::PixelPacket* pb = b.getConstPixels(0, 0, width, height);
    // A failed pixel request is reported as a difference, so it cannot pass for agreement.
    if (!pa || !pb)
        return "no pixels";
    for (size_t i = 0; i < width * height; ++i)
    {
        // Compares bytes, not values: 0 and -0 count as different, while NaNs with the same bits
        // count as equal. The position is worked out from the running number: in an image 10 wide,
        // i = 23 is pixel 3,2.
        if (std::memcmp(&pa[i], &pb[i], sizeof pa[i]) != 0)
            return "pixel " + std::to_string(i % width) + "," + std::to_string(i / width) + ": " + Pixel(pa[i]) +
                   " against " + Pixel(pb[i]);
    }
    // The indexes belong to the region last requested with getConstPixels, so these calls must
    // follow the ones above.
    const MagickCore::IndexPacket* ia = a.getConstIndexes();
    const MagickCore::IndexPacket* ib = b.getConstIndexes();
    if ((ia == nullptr) != (ib == nullptr))
        return "one has indexes";
    // After the check above both pointers are null or neither is, so testing ia covers ib too.
    for (size_t i = 0; ia && i < width * height; ++i)
    {
        if (std::memcmp(&ia[i], &ib[i], sizeof ia[i]) != 0)
            return "index " + std::to_string(i) + ": " + Float(ia[i]) + " against " + Float(ib[i]);
    }
    return std::string();
}

} // namespace ImageDump
