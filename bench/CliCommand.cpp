// quorvane-bench cli-check --links N [--folders F]
//
// Writes a bookmark file of N links in F folders, pointing at a local HTTP server on 64 loopback
// addresses, and times `quorvane-cli check FILE --out OUT --dead DEAD` on it as a separate
// process, against the floor of N × 1.5 s / 50 that three paced attempts per link with 50
// workers cannot beat. Prints one JSON line.

#include "Commands.h"

#include "../tests/checker/TestHttpServer.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <cstdio>

int runCliCheck(const QStringList& args)
{
    int links = 1000;
    int folders = 20;
    for (int i = 0; i + 1 < args.size(); ++i) {
        if (args.at(i) == QLatin1String("--links"))
            links = args.at(i + 1).toInt();
        else if (args.at(i) == QLatin1String("--folders"))
            folders = args.at(i + 1).toInt();
    }
    if (links <= 0 || folders <= 0) {
        std::fprintf(stderr, "usage: quorvane-bench cli-check --links N [--folders F]\n");
        return 2;
    }

    // Many loopback addresses, so that the per-host limits of the check leave it its speed.
    QList<QByteArray> addresses;
    for (int i = 1; i <= 64; ++i)
        addresses << "127.0.0." + QByteArray::number(i);
    TestHttpServer server;
    if (!server.start(addresses)) {
        std::fprintf(stderr, "cannot start the local HTTP server\n");
        return 1;
    }

    // The program in a folder of its own, next to a fresh database, as it is installed.
    QTemporaryDir dir;
    const QString buildDir = QCoreApplication::applicationDirPath();
    const QString program = dir.filePath(QStringLiteral("quorvane-cli"));
    if (!QFile::copy(buildDir + QStringLiteral("/quorvane-cli"), program) ||
        !QFile::copy(buildDir + QStringLiteral("/favorites.db"),
                     dir.filePath(QStringLiteral("favorites.db")))) {
        std::fprintf(stderr, "cannot copy quorvane-cli and favorites.db from %s\n", qPrintable(buildDir));
        return 1;
    }
    QFile::setPermissions(program, QFile::permissions(program) | QFileDevice::ExeUser);

    QByteArray html = "<!DOCTYPE NETSCAPE-Bookmark-file-1>\n<DL><p>\n";
    const int perFolder = (links + folders - 1) / folders;
    for (int f = 0, n = 0; f < folders && n < links; ++f) {
        html += "<DT><H3>Folder " + QByteArray::number(f) + "</H3>\n<DL><p>\n";
        for (int k = 0; k < perFolder && n < links; ++k, ++n)
            html += "    <DT><A HREF=\"" +
                    server.url("/page/" + QByteArray::number(n), n % server.addressCount()) + "\">Page " +
                    QByteArray::number(n) + "</A>\n";
        html += "</DL><p>\n";
    }
    html += "</DL><p>\n";
    const QString input = dir.filePath(QStringLiteral("links.html"));
    QFile file(input);
    if (!file.open(QIODevice::WriteOnly) || file.write(html) != html.size()) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(input));
        return 1;
    }
    file.close();

    QProcess process;
    QElapsedTimer t;
    t.start();
    process.start(program, {QStringLiteral("check"), input, QStringLiteral("--out"),
                            dir.filePath(QStringLiteral("out.html")), QStringLiteral("--dead"),
                            dir.filePath(QStringLiteral("dead.html"))});
    if (!process.waitForFinished(-1) || process.exitStatus() != QProcess::NormalExit ||
        process.exitCode() != 0) {
        std::fprintf(stderr, "quorvane-cli failed: %s\n", process.readAllStandardError().constData());
        return 1;
    }
    const double seconds = t.nsecsElapsed() / 1e9;
    const double floor = links * 1.5 / 50;
    const QByteArray summary = process.readAllStandardOutput().trimmed();
    server.stop();

    std::printf("{\"op\":\"cli-check\",\"links\":%d,\"seconds\":%.3f,\"floor_seconds\":%.3f,\"ratio\":%.4f,"
                "\"summary\":\"%s\"}\n",
                links, seconds, floor, seconds / floor, summary.constData());
    return 0;
}
