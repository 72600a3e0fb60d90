#ifndef COMMANDLINE_H
#define COMMANDLINE_H

#include <QString>

struct HostOptions;
class LessonScript;

// Everything a run can be refused for, read before the QApplication (which needs a
// display): the options, the settings file, the script, the module's metadata, and the
// files the run will write or replay. --help and every refusal answer without a display.
namespace CommandLine {

// Exit status for a run that cannot go on (0 after --help, 2 for a refusal, with its
// line written), or -1 when it can.
int read(int argc, char **argv, HostOptions &options, LessonScript &script, QString *modulePath);

} // namespace CommandLine

#endif // COMMANDLINE_H
