#ifndef NETWORKSETTINGS_H
#define NETWORKSETTINGS_H

#include <QHash>
#include <QString>
#include <QStringList>
#include <QVector>

#include <optional>

// How the client's network treats the deliveries to one window.
struct LinkProfile
{
    int delayMsecs = 0;
    int jitterMsecs = 0;
    // A delivery may be overtaken by up to this many that were sent after it.
    int reorderWindow = 0;

    bool isIdeal() const { return delayMsecs == 0 && jitterMsecs == 0 && reorderWindow == 0; }
    bool operator==(const LinkProfile &other) const
    {
        return delayMsecs == other.delayMsecs && jitterMsecs == other.jitterMsecs
               && reorderWindow == other.reorderWindow;
    }
};

// The rough network: a profile for every window, with overrides per window ("teacher",
// "student 2"). Each value is set on its own, so that "--delay 300 --jitter 2:50" gives
// student 2 both.
class NetworkSettings
{
public:
    enum class Field { Delay, Jitter, ReorderWindow };

    static constexpr int MaxMsecs = 60000;
    static constexpr int MaxReorderWindow = 64;

    // An empty window name means every window.
    void set(const QString &window, Field field, int value);
    LinkProfile profileFor(const QString &window) const;
    bool isIdeal() const;

    // Reads "[WINDOW:]VALUE" as the command line writes it: WINDOW is "teacher",
    // "student N" or the seat number alone. False with a message when it cannot be used.
    bool setFromText(Field field, const QString &text, QString *problem);
    // The windows with values of their own.
    QStringList windows() const { return m_windows.keys(); }

    static QString fieldName(Field field);
    // The field's key in a lesson script's network step: delay, jitter or reorderWindow.
    static QString scriptKey(Field field);
    static QVector<Field> fields() { return {Field::Delay, Field::Jitter, Field::ReorderWindow}; }
    static int maximum(Field field);

private:
    struct Overrides
    {
        std::optional<int> delay;
        std::optional<int> jitter;
        std::optional<int> reorder;
    };
    static void apply(const Overrides &overrides, LinkProfile &profile);

    Overrides m_all;
    QHash<QString, Overrides> m_windows;
};

#endif // NETWORKSETTINGS_H
