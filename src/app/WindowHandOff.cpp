/*
 * Both ends of a one-line exchange over a local socket. The sending end, handOver, connects,
 * writes the line and blocks until it is answered; the serving end, listen and serveConnection,
 * runs on the event loop, answers and passes the line to deliver. Both take their path from
 * socketPath, so they meet when given the same store. Lines that come before setReceiver wait in
 * m_pending.
 */
#include "WindowHandOff.h"

#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QStandardPaths>
#include <QThread>

#include <utility>

#include <unistd.h>

namespace {

constexpr int AnswerWaitMs = 5000;
const QByteArray Answer = "ok\n";

} // namespace

WindowHandOff::WindowHandOff(const QString& databasePath, QObject* parent)
    : QObject(parent), m_socketPath(socketPath(databasePath))
{
}

WindowHandOff::~WindowHandOff() = default;

QString WindowHandOff::socketPath(const QString& databasePath)
{
    const QFileInfo info(databasePath);
    const QString canonical = info.canonicalFilePath();
    // Resolving links makes different spellings of one store's path give one socket;
    // canonicalFilePath is empty for a file that does not exist, and the absolute path stands in
    // then.
    const QByteArray store = (canonical.isEmpty() ? info.absoluteFilePath() : canonical).toUtf8();
    const QByteArray hash = QCryptographicHash::hash(store, QCryptographicHash::Sha256).toHex().left(16);
    QString folder = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (folder.isEmpty())
        folder = QDir::tempPath();
    return QDir(folder).filePath(
        QStringLiteral("quorvane-%1-%2.socket").arg(QString::number(::getuid()), QString::fromLatin1(hash)));
}

bool WindowHandOff::handOver(const QString& file, int waitMs)
{
    QElapsedTimer clock;
    clock.start();
    QLocalSocket socket;
    for (;;) {
        socket.connectToServer(m_socketPath);
        if (socket.waitForConnected(1000))
            break;
        // Checked after an attempt, so a waitMs of 0 still tries once; an attempt may itself take
        // up to a second, so the total can exceed waitMs.
        if (clock.elapsed() >= waitMs)
            return false;
        QThread::msleep(50);
    }
    socket.write(file.toUtf8() + '\n');
    if (!socket.waitForBytesWritten(AnswerWaitMs))
        return false;
    // The window answers from its event loop; a window that is busy a while still reads the
    // line later, but one that closes the connection unanswered did not take it.
    while (!socket.canReadLine()) {
        if (!socket.waitForReadyRead(AnswerWaitMs))
            return socket.state() == QLocalSocket::ConnectedState;
    }
    return socket.readLine() == Answer;
}

bool WindowHandOff::listen()
{
    if (m_server)
        return true;
    auto* server = new QLocalServer(this);
    server->setSocketOptions(QLocalServer::UserAccessOption);
    if (!server->listen(m_socketPath)) {
        // A socket left by a window that crashed: the store's claim, which this window holds,
        // says that no other window serves this store.
        QLocalServer::removeServer(m_socketPath);
        if (!server->listen(m_socketPath)) {
            delete server;
            return false;
        }
    }
    m_server = server;
    connect(m_server, &QLocalServer::newConnection, this, &WindowHandOff::serveConnection);
    return true;
}

void WindowHandOff::serveConnection()
{
    while (QLocalSocket* socket = m_server->nextPendingConnection()) {
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] {
            // A line may arrive in pieces; what has come stays buffered until its newline is
            // there.
            if (!socket->canReadLine())
                return;
            const QString file = QString::fromUtf8(socket->readLine()).chopped(1);
            // The answer goes out before deliver, so the other process does not wait while the
            // receiver works.
            socket->write(Answer);
            socket->flush();
            socket->disconnectFromServer();
            deliver(file);
        });
    }
}

void WindowHandOff::setReceiver(std::function<void(const QString&)> receiver)
{
    m_receiver = std::move(receiver);
    // The queue is emptied before delivery: with an empty receiver, deliver appends each file to
    // m_pending again, and the loop must not walk the list it grows.
    const QStringList pending = std::exchange(m_pending, QStringList());
    for (const QString& file : pending)
        deliver(file);
}

void WindowHandOff::deliver(const QString& file)
{
    if (m_receiver)
        m_receiver(file);
    else
        m_pending.append(file);
}
