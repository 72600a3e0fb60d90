#ifndef HOSTOPTIONTABLE_H
#define HOSTOPTIONTABLE_H

#include <QString>
#include <QVector>

#include <functional>

class QCommandLineOption;
class QCommandLineParser;
struct HostOptions;

// The dev host's options, one row each: its name, its value's name, its help, and how it
// is read and checked. A comment names the settings key an option goes over.
namespace HostOptionTable {

// When an option is read: the settings file first, then each group before those whose
// checks depend on it, the plain values last.
enum class Phase { Settings, Texts, Portals, Broker, Counts, Network, Seed, Speed, Plain };
constexpr Phase Phases[] = {Phase::Settings, Phase::Texts, Phase::Portals, Phase::Broker, Phase::Counts,
                            Phase::Network,  Phase::Seed,  Phase::Speed,   Phase::Plain};

// What an option's reading works on.
struct Reading
{
    const QCommandLineParser &parser;
    HostOptions &options;
    QString *message;
    // --portal's base, until each side's own has been read.
    QString bothPortals;
};

using Read = std::function<bool(Reading &reading, const QCommandLineOption &option)>;

struct Row
{
    const char *name;
    // None for a switch.
    const char *valueName;
    QString help;
    Phase phase;
    Read read;
};

// In the order of the help.
const QVector<Row> &rows();

} // namespace HostOptionTable

#endif // HOSTOPTIONTABLE_H
