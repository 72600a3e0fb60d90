#include "initialenvironment.h"

#include <QByteArray>
#include <QFile>
#include <QList>

#include <cstring>


namespace InitialEnvironment {

#ifdef Q_OS_LINUX

namespace {

// env_start and env_end, the 50th and 51st fields of /proc/self/stat; the second field,
// the program's name in parentheses, may hold spaces, so fields count from its end.
bool blockBounds(quintptr *start, quintptr *end)
{
    QFile stat(QStringLiteral("/proc/self/stat"));
    if (!stat.open(QIODevice::ReadOnly))
        return false;
    const QByteArray text = stat.readAll();
    const int close = text.lastIndexOf(')');
    if (close < 0)
        return false;
    const QList<QByteArray> fields = text.mid(close + 2).trimmed().split(' ');
    // The field after the name is the 3rd.
    constexpr int First = 3;
    if (fields.size() < 51 - First + 1)
        return false;
    bool startOk = false;
    bool endOk = false;
    *start = quintptr(fields.at(50 - First).toULongLong(&startOk));
    *end = quintptr(fields.at(51 - First).toULongLong(&endOk));
    return startOk && endOk && *start < *end;
}

} // namespace

void overwrite(const char *name)
{
    quintptr start = 0;
    quintptr end = 0;
    if (!blockBounds(&start, &end))
        return;
    // The block itself is walked, string by string, rather than environ: an earlier
    // setenv of the same name leaves environ pointing elsewhere and the old bytes here.
    const size_t length = std::strlen(name);
    char *at = reinterpret_cast<char *>(start);
    char *const last = reinterpret_cast<char *>(end);
    while (at < last) {
        const size_t size = strnlen(at, size_t(last - at));
        if (size > length && std::strncmp(at, name, length) == 0 && at[length] == '=') {
            // Not a memset the compiler may leave out: only the system reads these bytes again.
            volatile char *value = at + length + 1;
            for (size_t i = 0; i < size - length - 1; ++i)
                value[i] = '\0';
        }
        at += size + 1;
    }
}

#else

void overwrite(const char *)
{
}

#endif

} // namespace InitialEnvironment
