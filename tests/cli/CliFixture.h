#pragma once

#include "../checker/TestHttpServer.h"

#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <QTest>

inline QByteArray fileBytes(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

struct Result
{
    int exitCode = -1;
    QByteArray out;
    QByteArray err;
};

// quorvane-cli copied into a folder of its own with a fresh favorites.db, so that the folder's
// database is the one it finds next to itself; a local server for the links it checks.
struct CliFixture
{
    QTemporaryDir dir;
    TestHttpServer server;
    QString program = dir.filePath(QStringLiteral("quorvane-cli"));

    CliFixture()
    {
        // Several loopback addresses, so that the per-host limits let many requests run at once.
        QList<QByteArray> addresses;
        for (int i = 1; i <= 10; ++i)
            addresses << "127.0.0." + QByteArray::number(i);
        if (!server.start(addresses))
            qFatal("cannot start the local server");
        if (!QFile::copy(QStringLiteral(QV_BUILD_DIR "/quorvane-cli"), program) ||
            !QFile::copy(QStringLiteral(QV_BUILD_DIR "/favorites.db"),
                         dir.filePath(QStringLiteral("favorites.db"))))
            qFatal("cannot copy the program");
        QFile::setPermissions(program, QFile::permissions(program) | QFileDevice::ExeUser);
    }

    QString path(const char* name) const { return dir.filePath(QString::fromUtf8(name)); }

    // Starts the program with no display of any kind, on a Chinese desktop: the command line
    // speaks English all the same.
    void start(QProcess& process, const QStringList& args)
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("LANG"), QStringLiteral("zh_CN.UTF-8"));
        env.insert(QStringLiteral("LANGUAGE"), QStringLiteral("zh_CN"));
        env.remove(QStringLiteral("LC_ALL"));
        env.remove(QStringLiteral("LC_MESSAGES"));
        env.remove(QStringLiteral("DISPLAY"));
        env.remove(QStringLiteral("WAYLAND_DISPLAY"));
        env.remove(QStringLiteral("QT_QPA_PLATFORM"));
        process.setProcessEnvironment(env);
        process.start(program, args);
        QVERIFY(process.waitForStarted());
    }

    Result run(const QStringList& args)
    {
        QProcess process;
        start(process, args);
        Result result;
        if (!process.waitForFinished(60000))
            return result;
        result.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
        result.out = process.readAllStandardOutput();
        result.err = process.readAllStandardError();
        return result;
    }

    // Links to the local server in nested folders: two that answer, one that fails, one without
    // an address, two sharing an address, a separator and an empty folder.
    QString writeInput()
    {
        const QString html =
            QStringLiteral("<!DOCTYPE NETSCAPE-Bookmark-file-1>\n<DL><p>\n"
                           "<DT><A HREF=\"%1\">Alive</A>\n"
                           "<DT><H3>Work</H3>\n<DL><p>\n"
                           "  <DT><A HREF=\"%2\">Gone</A>\n"
                           "  <DT><H3>Docs</H3>\n  <DL><p>\n    <DT><A HREF=\"%3\">Wiki</A>\n"
                           "    <DT><A HREF=\"%4\">Missing &amp; gone</A>\n  </DL><p>\n"
                           "  <HR>\n"
                           "  <DT><A HREF=\"\">No address</A>\n"
                           "  <DT><H3>Empty</H3>\n  <DL><p>\n  </DL><p>\n"
                           "</DL><p>\n"
                           "<DT><A HREF=\"%1\">Alive again</A>\n"
                           "</DL><p>\n")
                .arg(QString::fromLatin1(server.url("/status/200")),
                     QString::fromLatin1(server.url("/status/404")),
                     QString::fromLatin1(server.url("/status/204")),
                     QString::fromLatin1(server.url("/status/410")));
        const QString input = path("in.html");
        QFile file(input);
        if (!file.open(QIODevice::WriteOnly))
            qFatal("cannot write the input");
        file.write(html.toUtf8());
        return input;
    }
};
