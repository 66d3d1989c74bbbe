#include "tilecheck/CompressedContent.h"

namespace Engine
{

CompressedContent::CompressedContent(ByteSource& file, CoderRules::Wrapping outer, uint64_t bound)
{
    ByteSource* source = &file;
    CoderRules::Wrapping wrapping = outer;
    while (wrapping != CoderRules::Wrapping::None)
    {
        if (layers.size() == MostLayers)
        {
            tooDeep = true;
            break;
        }
        // A layer around the content is pulled only as far as the content takes it; its own
        // bound leaves room for what compression adds to bytes that do not shrink.
        if (!layers.empty())
            layers.back()->SetBound(bound + bound / 64 + (uint64_t(1) << 20));
        layers.emplace_back(new DecompressedBytes(*source, wrapping, bound));
        source = layers.back().get();
        unsigned char head[3];
        wrapping = CoderRules::WrappingOf(head, source->Read(0, head, sizeof head));
    }
}

bool CompressedContent::Damaged() const
{
    for (const auto& layer : layers)
    {
        if (layer->Damaged())
            return true;
    }
    return false;
}

} // namespace Engine
