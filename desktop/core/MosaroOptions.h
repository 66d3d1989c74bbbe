#pragma once

// Placeholder: the options store is built with the application frame.
namespace Core
{
class MosaroOptions
{
public:
    virtual ~MosaroOptions() = default;
};
} // namespace Core
