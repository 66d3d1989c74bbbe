#include "tilecheck/IconCheck.h"

#include <algorithm>
#include <string>
#include <vector>

#include "tilecheck/CoderRules.h"
#include "tilecheck/IconDirectory.h"
#include "tilecheck/PngCheck.h"
#include "tilecheck/WindowBytes.h"

namespace Engine
{

namespace
{

using ContentBounds::Wide;

wxString OutsideText(const wxString& shown, uint64_t size)
{
    return wxString::Format("The image file %s holds an icon directory that points beyond its %llu bytes", shown,
                            static_cast<unsigned long long>(size));
}

// The entries in the order of their offsets, each place once: a thousand entries could point
// into the same PNG and have it walked a thousand times.
void SortOnce(std::vector<IconEntry>& entries)
{
    const auto before = [](const IconEntry& a, const IconEntry& b) {
        return a.offset != b.offset ? a.offset < b.offset : a.size < b.size;
    };
    const auto same = [](const IconEntry& a, const IconEntry& b) { return a.offset == b.offset && a.size == b.size; };
    std::sort(entries.begin(), entries.end(), before);
    entries.erase(std::unique(entries.begin(), entries.end(), same), entries.end());
}

// The first bytes of an image: enough for a PNG's signature and header, or a bitmap's header.
struct ImageHead
{
    unsigned char bytes[40] = {};
    size_t count = 0;
    bool png = false;
};

// Reads an image's head as the icon coder takes it: a PNG's first twelve bytes are its own.
ImageHead ReadHead(ByteSource& bytes, const IconEntry& entry)
{
    ImageHead head;
    head.count = bytes.Read(entry.offset, head.bytes, static_cast<size_t>(std::min<uint64_t>(sizeof head.bytes, entry.size)));
    head.png = CoderRules::IsIconPng(head.bytes, head.count);
    if (head.png)
        std::copy(CoderRules::IconPngHead, CoderRules::IconPngHead + CoderRules::IconPngHeadBytes, head.bytes);
    return head;
}

// What an image may take: what its header declares, within its entry.
Wide ImageBytes(const ImageHead& head, const IconEntry& entry)
{
    Wide declared = 0;
    if (head.png && head.count >= 8 + 8 + 13)
        declared = ContentBounds::PngRowBytes(head.bytes + 16) == 0 ? 0 : ContentBounds::PngImageBytes(head.bytes + 16);
    else if (!head.png)
        declared = ContentBounds::IconBitmapBytes(head.bytes, head.count);
    return std::min<Wide>(declared, entry.size);
}

} // namespace

bool CheckIcon(ByteSource& bytes, const wxString& shown, wxString& error, const ImageDataBounds& bounds)
{
    std::vector<IconEntry> entries;
    const IconDirectory::Verdict verdict = IconDirectory::Read(bytes, entries);
    if (verdict == IconDirectory::Verdict::Outside)
    {
        error = OutsideText(shown, bytes.Size());
        return false;
    }
    if (verdict == IconDirectory::Verdict::NoIcon)
        return true;  // the library refuses it by itself
    SortOnce(entries);

    // The PNG images must not share bytes, unless they are the same.
    std::vector<IconEntry> pngs;
    for (const IconEntry& entry : entries)
    {
        if (ReadHead(bytes, entry).png)
            pngs.push_back(entry);
    }
    for (size_t i = 1; i < pngs.size(); ++i)
    {
        if (pngs[i].offset < pngs[i - 1].offset + pngs[i - 1].size)
        {
            error = wxString::Format("The image file %s holds an icon directory whose PNG images overlap", shown);
            return false;
        }
    }

    PngSpent spent;
    const std::string head(reinterpret_cast<const char*>(CoderRules::IconPngHead), CoderRules::IconPngHeadBytes);
    for (const IconEntry& png : pngs)
    {
        WindowBytes window(bytes, png.offset, png.size, head);
        PngChunkWalker chunks(window);
        if (!CheckPng(chunks, shown, error, bounds, spent))
            return false;
    }
    return true;
}

bool IconContentBound(DecompressedBytes& content, const wxString& shown, wxString& error,
                      const ImageDataBounds& bounds, uint64_t& bound)
{
    std::vector<IconEntry> entries;
    const IconDirectory::Verdict verdict = IconDirectory::Read(content, entries);
    if (verdict == IconDirectory::Verdict::NoIcon)
        return false;
    if (verdict == IconDirectory::Verdict::Outside)
    {
        if (!content.PassedBound())
            error = OutsideText(shown, content.Size());
        return false;
    }
    Wide images = IconDirectory::HeaderBytes + IconDirectory::EntryBytes * entries.size();
    SortOnce(entries);
    uint64_t end = 0;
    for (const IconEntry& entry : entries)
    {
        // An image lies within what the images before it may take.
        content.SetBound(ContentBounds::ContentBound(images, bounds));
        images += ImageBytes(ReadHead(content, entry), entry);
        end = std::max(end, entry.offset + entry.size);
    }
    bound = ContentBounds::ContentBound(images, bounds);
    content.SetBound(bound);
    const uint64_t size = content.ReadToEnd();
    if (!content.PassedBound() && end > size)
    {
        error = OutsideText(shown, size);
        return false;
    }
    return true;
}

} // namespace Engine
