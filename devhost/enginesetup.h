#ifndef ENGINESETUP_H
#define ENGINESETUP_H

// What a program showing the portal in the engine does before its QApplication exists:
// shared GL contexts, the portal's URL scheme, no inherited remote debugging port and,
// for root only, no engine sandbox.
void prepareEngine();

#endif // ENGINESETUP_H
