#ifndef COMMANDLINE_H
#define COMMANDLINE_H

#include <QString>

#include <vector>

struct HostOptions;
class LessonScript;

// Everything a run can be refused for, read before the QApplication (which needs a
// display): the options, the settings file, the script, the module's metadata, and the
// files the run will write or replay. --help and every refusal answer without a display.
namespace CommandLine {

// Exit status for a run that cannot go on (0 after --help, 2 for a refusal, with its
// line written), or -1 when it can.
int read(int argc, char **argv, HostOptions &options, LessonScript &script, QString *modulePath);

// The arguments for the QApplication, whose list the web engine reads its own switches
// from: without --remote-debugging-port in either spelling, which the dev host hands the
// engine itself, loopback only. Spaced, the engine would take it as an empty port.
// Null-terminated; the pointers are argv's.
std::vector<char *> engineArguments(int argc, char **argv);

} // namespace CommandLine

#endif // COMMANDLINE_H
