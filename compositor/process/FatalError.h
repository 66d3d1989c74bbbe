#pragma once

// The image library's fatal errors (it cannot go on: memory that it must have is not there)
// end the run like every other unexpected error: what the run made is removed, the reason
// is printed under "The run was stopped by an unexpected error:", and the exit code is 5.
// The library's own handler would print its raw text and end the process with exit code 1,
// leaving the output's temporary file and the pixel cache behind.
namespace FatalError
{

// Installs the handler in the library; call before it is initialised.
void Install();

} // namespace FatalError
