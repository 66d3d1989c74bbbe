#include "core/CallStack.h"

QStringList g_CallStack;

void AddCallStackEntry(const char* name)
{
    g_CallStack.append(QString::fromLatin1(name));
}
