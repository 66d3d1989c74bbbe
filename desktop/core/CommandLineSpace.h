#pragma once

#include <QString>
#include <QStringList>

#include <cstddef>

namespace Core
{

// Tells whether a command line fits the limits that the system sets on starting a program:
// the space for all arguments and the environment together, and the length of one argument.
class CommandLineSpace
{
public:
    // One argument may take at most this many bytes with its terminator (32 pages of 4 KiB).
    static constexpr std::size_t MaxArgumentBytes = 128 * 1024;
    // Room left for what the system adds itself (the program's file name, alignment).
    static constexpr std::size_t Margin = 32 * 1024;

    // Whether the program can be started with these arguments and this environment when
    // strings and pointers together may take totalLimit bytes.
    static bool Fits(const QString& program, const QStringList& arguments, const QList<QByteArray>& environment,
                     std::size_t totalLimit);

    // The system's limit for arguments and environment together.
    static std::size_t GetTotalLimit();
    // The environment that a started program inherits.
    static QList<QByteArray> GetEnvironment();
};

} // namespace Core
