#ifndef ENGINESTARTUP_H
#define ENGINESTARTUP_H

// Runs once, before the first page of the process is made: the engine reads its
// start-up settings from the environment when it starts.
void prepareWebEngine();

#endif // ENGINESTARTUP_H
