#ifndef QTOPTIONS_H
#define QTOPTIONS_H

class QCommandLineParser;

// The options QApplication takes out of argv for itself. The dev host reads its own
// before there is a QApplication, so that --help and a bad option need no display.
namespace QtOptions {

// Adds them to the parser, hidden from the help, only to let them through to Qt.
// ("title" is the dev host's own, though xcb reads it too.)
void addTo(QCommandLineParser &parser);

} // namespace QtOptions

#endif // QTOPTIONS_H
