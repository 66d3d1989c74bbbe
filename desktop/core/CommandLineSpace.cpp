#include "core/CommandLineSpace.h"

#include <unistd.h>

extern char** environ;

namespace Core
{

bool CommandLineSpace::Fits(const QString& program, const QStringList& arguments,
                            const QList<QByteArray>& environment, std::size_t totalLimit)
{
    // The program's name is the first argument; every string takes its terminator and a pointer,
    // and each list ends with a null pointer.
    std::size_t total = 2 * sizeof(char*);
    auto add = [&](std::size_t bytes) {
        total += bytes + 1 + sizeof(char*);
        return bytes + 1 <= MaxArgumentBytes;
    };
    if (!add(program.toLocal8Bit().size()))
        return false;
    for (const QString& argument : arguments)
    {
        if (!add(argument.toLocal8Bit().size()))
            return false;
    }
    for (const QByteArray& variable : environment)
        add(variable.size());
    return total + Margin <= totalLimit;
}

std::size_t CommandLineSpace::GetTotalLimit()
{
    const long limit = sysconf(_SC_ARG_MAX);
    // POSIX guarantees at least 4096 bytes; Linux gives a quarter of the stack limit.
    return limit > 0 ? static_cast<std::size_t>(limit) : 4096;
}

QList<QByteArray> CommandLineSpace::GetEnvironment()
{
    // The child inherits this very environment.
    QList<QByteArray> variables;
    for (char** variable = environ; variable && *variable; ++variable)
        variables.append(QByteArray(*variable));
    return variables;
}

} // namespace Core
