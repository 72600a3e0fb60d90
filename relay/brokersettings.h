#ifndef BROKERSETTINGS_H
#define BROKERSETTINGS_H

#include "brokerlink.h"

#include <QJsonObject>
#include <QString>
#include <QStringList>

// Where a networked lesson meets: the broker's address, the lesson's name, and this
// process's part in it. The settings file gives the same keys as the command line;
// the broker's credentials come only from the settings file or the environment.
struct BrokerSettings
{
    enum class Role { Teacher, Student };

    static constexpr char UserVariable[] = "TAMSEL_BROKER_USER";
    static constexpr char PasswordVariable[] = "TAMSEL_BROKER_PASSWORD";
    static constexpr int DefaultStreamCap = 10000;
    static constexpr int MaxStreamCap = 1000000;
    static constexpr int DefaultRoom = 40;
    static constexpr int MaxRoom = 1000;
    // An ended lesson's keys stay this long, so a late reader still sees the end; a lesson
    // whose teacher has gone quiet, this long after its last write or PING.
    static constexpr int DefaultLingerSecs = 60;
    static constexpr int DefaultIdleSecs = 12 * 60 * 60;
    static constexpr int MaxLifeSecs = 30 * 24 * 60 * 60;

    bool isNetworked() const { return !host.isEmpty(); }

    // redis://HOST:PORT, or rediss://HOST:PORT for TLS; false with the reason when it
    // cannot be used. An address with a
    // user or password in it is refused: the command line is seen by every user of the machine.
    bool setAddress(const QString &address, QString *problem);
    bool setLesson(const QString &name, QString *problem);
    bool setRole(const QString &name, QString *problem);

    // Reads "broker", "lesson", "role", "seat", "room", "streamCap", "seatAnswersPerMinute",
    // "seatAnswerKiBPerMinute", "answerSeatKey", "lessonLingerSecs", "lessonIdleSecs",
    // "brokerUser" and "brokerPassword"; a value of the wrong type is listed in problems and
    // the default kept. One the command line would refuse goes to errors (to problems without them).
    void apply(const QJsonObject &object, QStringList *problems, QStringList *errors = nullptr);
    // A settings file that holds the broker's password must be its owner's alone, as ssh
    // wants of a private key: false with the reason when its group or others may read or
    // change it. The modes of other systems than Unix say nothing of that: not checked there.
    static bool checkCredentialsFile(const QString &path, const QJsonObject &object, QString *problem);
    // The environment's credentials go over the settings file's. They leave the
    // environment as they are read, so that no process started later inherits them.
    void readEnvironment();
    // Whether the networked options fit together; false with the reason. A password goes
    // in the clear over redis:// to anything but this machine only with allowPlaintext.
    bool check(QString *problem) const;

    // 127.0.0.0/8, ::1 or localhost.
    static bool isLoopback(const QString &host);
    QString address() const;
    // The lesson's stream, which the teacher writes; each seat answers on a stream of its
    // own, so that the broker's access rules can let a student write its own seat's alone.
    QByteArray lessonStream() const;
    QByteArray answerStream(int seatNumber) const;
    // The answers of this process's first seat.
    QByteArray answerStream() const { return answerStream(seat); }
    // The seat whose answers the key holds, or 0.
    int seatOfAnswers(const QByteArray &key) const;

    QString host;
    int port = 6379;
    QString lesson;
    Role role = Role::Student;
    bool roleSet = false;
    int seat = 1;
    // The seats whose answers the teacher hears: 1 to room.
    int room = DefaultRoom;
    int streamCap = DefaultStreamCap;
    // What one seat may send the teacher a minute, in answers and in bytes (SeatShare). An
    // answer on its way to the teacher's page takes many times its size in memory there:
    // one of 30 MB a minute, or many small ones, keeps that bounded.
    int seatAnswersPerMinute = 600;
    qint64 seatAnswerBytesPerMinute = 32 * 1024 * 1024;
    // The key the teacher's relay sets, in each object item of an answer, to the seat that
    // sent it; empty: items pass as they came.
    QString answerSeatKey;
    bool allowPlaintext = false;
    int lessonLingerSecs = DefaultLingerSecs;
    int lessonIdleSecs = DefaultIdleSecs;
    QString user;
    QString password;
    BrokerLink link;
};

#endif // BROKERSETTINGS_H
