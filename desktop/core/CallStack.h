#pragma once

#include <QStringList>

// The names of the operations through which a fatal exception passed,
// innermost first. Only ever grows.
extern QStringList g_CallStack;

void AddCallStackEntry(const char* name);

// Appends the call stack to "error.log" in the program folder and tells the user which
// operation failed. Called once, by main, when an exception ends the program.
void HandleFatalError();

// Wraps a whole function body as a function-try-block: any exception gets the
// operation's name added to the call stack and is thrown on unchanged.
//
//     bool OptionSet::SaveOptions(const QString& file)
//     try
//     {
//         ...
//     }
//     MR_CALL_STACK("OptionSet::SaveOptions")
#define MR_CALL_STACK(name)       \
    catch (...)                   \
    {                             \
        AddCallStackEntry(name);  \
        throw;                    \
    }
