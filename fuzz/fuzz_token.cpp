// Token replies: the host's answer to "getToken" is the input, through start on the
// teacher side and through an add message on the student side.
//
// The student's lesson code comes from the same input, from a "lessonCode" key that
// the plugin itself does not read in a reply.
#include "fakehost.h"
#include "fuzzing.h"
#include "pagerecorder.h"
#include "pluginwebview.h"
#include "tamselplugin.h"
#include "tamselprotocol.h"

#include <QJsonDocument>
#include <QUrl>

namespace {

const QString AddedCall = QLatin1String(Protocol::AddedCall);

// The longest address a window is given.
constexpr int MaxAddress = 2 * 1024 * 1024;

// The query keys, in the order the address carries them, with the reply key each one
// takes its value from (the user object and the environment are checked apart).
const QList<QPair<QString, QString>> &queryKeys()
{
    static const QList<QPair<QString, QString>> keys{
        {QStringLiteral("channel"), QString()},
        {QStringLiteral("wexaAppId"), QStringLiteral("appid")},
        {QStringLiteral("conferenceId"), QStringLiteral("conferenceId")},
        {QStringLiteral("token"), QStringLiteral("token")},
        {QStringLiteral("expireTime"), QStringLiteral("expire")},
        {QStringLiteral("user"), QString()},
        {QStringLiteral("lang"), QStringLiteral("lang")},
        {QStringLiteral("env"), QString()},
    };
    return keys;
}

QString text(const QJsonObject &reply, const char *key)
{
    return reply.value(QLatin1String(key)).toString();
}

QString decoded(const QString &encoded)
{
    return QUrl::fromPercentEncoding(encoded.toLatin1());
}

bool isHex(QChar c)
{
    return (c >= QLatin1Char('0') && c <= QLatin1Char('9')) || (c >= QLatin1Char('A') && c <= QLatin1Char('F'))
        || (c >= QLatin1Char('a') && c <= QLatin1Char('f'));
}

// Only unreserved characters and %XX: nothing in it can end the value, the query or
// the segment, nor read as a space.
bool isFullyEncoded(const QString &value)
{
    for (int i = 0; i < value.size(); ++i) {
        const QChar c = value.at(i);
        const bool unreserved = (c >= QLatin1Char('A') && c <= QLatin1Char('Z'))
            || (c >= QLatin1Char('a') && c <= QLatin1Char('z')) || (c >= QLatin1Char('0') && c <= QLatin1Char('9'))
            || c == QLatin1Char('-') || c == QLatin1Char('.') || c == QLatin1Char('_') || c == QLatin1Char('~');
        if (unreserved)
            continue;
        if (c != QLatin1Char('%') || i + 2 >= value.size() || !isHex(value.at(i + 1)) || !isHex(value.at(i + 2)))
            return false;
        i += 2;
    }
    return true;
}

// What a browser removes or climbs as a dot segment (the URL standard's list).
bool isDotSegment(const QString &segment)
{
    const QString lower = segment.toLower();
    return lower == QLatin1String(".") || lower == QLatin1String("%2e") || lower == QLatin1String("..")
        || lower == QLatin1String(".%2e") || lower == QLatin1String("%2e.") || lower == QLatin1String("%2e%2e");
}

// A text as UTF-8 can carry it, which is how an address carries it: a lone surrogate,
// which no UTF-8 holds, comes back as what Qt writes in its place.
QString throughUtf8(const QString &text)
{
    const QByteArray utf8 = text.toUtf8();
    // With its size: Qt 5 reads a QByteArray only up to its first NUL here.
    return QString::fromUtf8(utf8.constData(), utf8.size());
}

// A reply value as the address carries it (a string through UTF-8), or as a view property
// holds it (the string itself); a number as any text that reads back as that number.
bool carries(const QString &value, const QJsonValue &sent, bool inAddress = true)
{
    if (sent.isDouble()) {
        bool number = false;
        return value.toDouble(&number) == sent.toDouble() && number;
    }
    return value == (inAddress ? throughUtf8(sent.toString()) : sent.toString());
}

QString expectedBase(bool teacher, bool product)
{
    if (teacher)
        return product ? QStringLiteral("https://teacher.tamsel.example") : QStringLiteral("https://teacher.pre.tamsel.example");
    return product ? QStringLiteral("https://student.tamsel.example") : QStringLiteral("https://student.pre.tamsel.example");
}

// Every length the reply can add to the address, at most nine characters (three UTF-8
// bytes, each %XX) for each of its characters.
int longestEncoding(const QJsonObject &reply, const QString &lessonCode)
{
    int characters = lessonCode.size() + QJsonDocument(reply).toJson(QJsonDocument::Compact).size();
    return 9 * characters + 1024;
}

// The address is checked by what it must be, not rebuilt: it parses, keeps the chosen
// base's origin, holds the lesson code as one segment that reads back, and carries each
// key once, in order, with the value sent.
void checkAddress(const QString &address, bool teacher, const QJsonObject &reply, const QString &lessonCode)
{
    if (address.isEmpty()) {
        FUZZ_CHECK(longestEncoding(reply, lessonCode) > MaxAddress);
        return;
    }
    FUZZ_CHECK(address.size() <= MaxAddress);
    const QUrl url(address, QUrl::StrictMode);
    FUZZ_CHECK(url.isValid());
    FUZZ_CHECK(!url.hasFragment());

    const QJsonValue env = reply.value(QStringLiteral("env"));
    const bool product = !reply.contains(QStringLiteral("env")) || env == QJsonValue(QStringLiteral("product"));
    const QUrl base(expectedBase(teacher, product));
    FUZZ_CHECK(url.scheme() == base.scheme() && url.host() == base.host() && url.port() == base.port());

    const QString path = url.path(QUrl::FullyEncoded);
    if (teacher) {
        FUZZ_CHECK(path.isEmpty());
    } else {
        const QString join = QStringLiteral("/quick-join/");
        FUZZ_CHECK(path.startsWith(join));
        const QString segment = path.mid(join.size());
        FUZZ_CHECK(isFullyEncoded(segment) && !isDotSegment(segment));
        const QString once = decoded(segment);
        // A code a browser would take as a dot segment reads back once decoded twice.
        const QString code = throughUtf8(lessonCode);
        FUZZ_CHECK(once == code || (isDotSegment(code) && decoded(once) == code));
    }

    const QStringList items = url.query(QUrl::FullyEncoded).split(QLatin1Char('&'));
    FUZZ_CHECK(items.size() == queryKeys().size());
    for (int i = 0; i < items.size(); ++i) {
        const QString &item = items.at(i);
        const int equals = item.indexOf(QLatin1Char('='));
        FUZZ_CHECK(equals > 0 && item.left(equals) == queryKeys().at(i).first);
        const QString value = item.mid(equals + 1);
        FUZZ_CHECK(isFullyEncoded(value));
        const QString replyKey = queryKeys().at(i).second;
        if (!replyKey.isEmpty())
            FUZZ_CHECK(carries(decoded(value), reply.value(replyKey)));
    }
    FUZZ_CHECK(items.first() == QLatin1String("channel=quorvia"));
    const QJsonObject user = QJsonDocument::fromJson(decoded(items.at(5).mid(5)).toUtf8()).object();
    const QJsonObject sentUser = reply.value(QStringLiteral("user")).toObject();
    FUZZ_CHECK(user == QJsonDocument::fromJson(QJsonDocument(sentUser).toJson()).object());
    FUZZ_CHECK(reply.contains(QStringLiteral("env")) ? carries(decoded(items.at(7).mid(4)), env)
                                                     : items.at(7) == QLatin1String("env=product"));
}

bool sideAfter(bool side, const QJsonObject &reply)
{
    return reply.contains(QStringLiteral("host")) ? reply.value(QStringLiteral("host")).toBool() : side;
}

void checkWindow(FakeHost &host, PluginWebView *view, bool teacher,
                 const QJsonObject &reply, const QString &lessonCode)
{
    FUZZ_CHECK(host.requests == (QList<QJsonObject>{{{QStringLiteral("type"), QLatin1String(Protocol::GetToken)}}}));
    host.requests.clear();
    checkAddress(view->url(), teacher, reply, lessonCode);
    FUZZ_CHECK(view->property("participant").toJsonObject() == reply.value(QStringLiteral("user")).toObject());
    FUZZ_CHECK(carries(view->property("WexaAppID").toString(), reply.value(QStringLiteral("appid")), false));
    FUZZ_CHECK(carries(view->property("MeetingID").toString(), reply.value(QStringLiteral("conferenceId")), false));

    // The side the reply chose is the side the page is served as.
    PageRecorder page(view);
    emit view->sig_ready(QJsonObject{{QLatin1String(Protocol::LessonCodeKey), QStringLiteral("R-1")}});
    FUZZ_CHECK(page.calls.size() == 1 && page.calls.first().name == AddedCall);
    const QJsonObject payload = QJsonDocument::fromJson(page.calls.first().text.toUtf8()).object();
    FUZZ_CHECK(payload.contains(QStringLiteral("layout")) == teacher);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QJsonObject reply = Fuzzing::objectFrom(Fuzzing::bytesOf(data, size));
    const QString lessonCode = text(reply, "lessonCode");

    FakeHost host;
    host.reply = reply;
    TamselPlugin plugin;
    plugin.m_pHost = &host;
    plugin.init();

    PluginWebView *teacher = Fuzzing::startWindow(plugin);
    FUZZ_CHECK(plugin.m_bStarted);
    // A window from start has no lesson code, should the reply make it a student's.
    checkWindow(host, teacher, sideAfter(true, reply), reply, QString());

    PluginWebView *student = Fuzzing::createWindow(plugin);
    const QJsonObject add{
        {QStringLiteral("type"), QStringLiteral("add")},
        {QStringLiteral("data"),
         QJsonObject{{QStringLiteral("data"), QJsonObject{{QLatin1String(Protocol::LessonCodeKey), lessonCode}}}}},
    };
    plugin.recvData(student, add);
    checkWindow(host, student, sideAfter(false, reply), reply, lessonCode);

    delete teacher;
    delete student;
    return 0;
}
