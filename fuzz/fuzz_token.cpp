// Token replies: the host's answer to "getToken" is the input, through start on the
// teacher side and through an add message on the student side.
//
// The student's lesson code comes from the same input, from a "lessonCode" key that
// the plugin itself does not read in a reply.
#include "fakehost.h"
#include "fuzzing.h"
#include "pagemodel.h"
#include "pagerecorder.h"
#include "pluginwebview.h"
#include "tamselplugin.h"

#include <QJsonDocument>

namespace {

const QString AddedCall = QStringLiteral("onSomethingAdded");

QString percentEncoded(const QString &value)
{
    static const char Hex[] = "0123456789ABCDEF";
    QString out;
    for (const char c : value.toUtf8()) {
        const auto byte = static_cast<unsigned char>(c);
        const bool unreserved = (byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z')
            || (byte >= '0' && byte <= '9') || byte == '-' || byte == '.' || byte == '_' || byte == '~';
        if (unreserved) {
            out += QLatin1Char(c);
        } else {
            out += QLatin1Char('%');
            out += QLatin1Char(Hex[byte >> 4]);
            out += QLatin1Char(Hex[byte & 0xF]);
        }
    }
    return out;
}

QString text(const QJsonObject &reply, const char *key)
{
    return reply.value(QLatin1String(key)).toString();
}

QString expectedAddress(bool teacher, const QJsonObject &reply, const QString &lessonCode)
{
    QString env = QStringLiteral("product");
    if (reply.contains(QStringLiteral("env")))
        env = text(reply, "env");
    const bool product = env == QLatin1String("product");
    QString address;
    if (teacher) {
        address = product ? QStringLiteral("https://teacher.tamsel.example")
                          : QStringLiteral("https://teacher.pre.tamsel.example");
    } else {
        address = (product ? QStringLiteral("https://student.tamsel.example")
                           : QStringLiteral("https://student.pre.tamsel.example"))
            + QStringLiteral("/quick-join/") + percentEncoded(lessonCode);
    }
    return address + QStringLiteral("?channel=quorvia")
        + QStringLiteral("&wexaAppId=") + text(reply, "appid")
        + QStringLiteral("&conferenceId=") + text(reply, "conferenceId")
        + QStringLiteral("&token=") + percentEncoded(text(reply, "token"))
        + QStringLiteral("&expireTime=") + text(reply, "expire")
        + QStringLiteral("&user=")
        + percentEncoded(PageModel::compact(reply.value(QStringLiteral("user")).toObject()))
        + QStringLiteral("&lang=") + text(reply, "lang")
        + QStringLiteral("&env=") + env;
}

bool sideAfter(bool side, const QJsonObject &reply)
{
    return reply.contains(QStringLiteral("host")) ? reply.value(QStringLiteral("host")).toBool() : side;
}

void checkWindow(FakeHost &host, PluginWebView *view, bool teacher,
                 const QJsonObject &reply, const QString &lessonCode)
{
    FUZZ_CHECK(host.requests == (QList<QJsonObject>{{{QStringLiteral("type"), QStringLiteral("getToken")}}}));
    host.requests.clear();
    FUZZ_CHECK(view->url() == expectedAddress(teacher, reply, lessonCode));
    FUZZ_CHECK(view->property("participant").toJsonObject() == reply.value(QStringLiteral("user")).toObject());
    FUZZ_CHECK(view->property("WexaAppID").toString() == text(reply, "appid"));
    FUZZ_CHECK(view->property("MeetingID").toString() == text(reply, "conferenceId"));

    // The side the reply chose is the side the page is served as.
    PageRecorder page(view);
    emit view->sig_ready(QJsonObject{{QStringLiteral("lessonCode"), QStringLiteral("R-1")}});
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
         QJsonObject{{QStringLiteral("data"), QJsonObject{{QStringLiteral("lessonCode"), lessonCode}}}}},
    };
    plugin.recvData(student, add);
    checkWindow(host, student, sideAfter(false, reply), reply, lessonCode);

    delete teacher;
    delete student;
    return 0;
}
