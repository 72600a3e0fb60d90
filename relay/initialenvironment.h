#ifndef INITIALENVIRONMENT_H
#define INITIALENVIRONMENT_H

// The block of environment strings the process started with, which the system shows to
// anyone allowed to look at the process (/proc/PID/environ on Linux) however the
// environment changes later: unsetenv takes a variable out of environ, not its bytes out
// of that block.
namespace InitialEnvironment {

// Overwrites the value of every NAME=value in the initial block with zero bytes; read the
// variable first. Elsewhere than Linux: nothing.
void overwrite(const char *name);

} // namespace InitialEnvironment

#endif // INITIALENVIRONMENT_H
