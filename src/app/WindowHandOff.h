#pragma once

#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>

class QLocalServer;

// One window per store: a window that holds the store listens on a local socket named after
// the user and the store, and a later start of the window hands its file to it there instead
// of opening a second window that could not use the store.
//
// A local socket and not D-Bus: it needs no session bus (a desktop reached over SSH, a
// container, the offscreen tests have none), no service file, and it dies with the window that
// made it; the socket sits in the user's runtime folder, which only the user can enter.
//
// The line sent is the file's full path, or several separated by tabs (empty: no file, the
// window only comes to the front); the window answers "ok" once it has the line.
class WindowHandOff : public QObject
{
    Q_OBJECT
public:
    explicit WindowHandOff(const QString& databasePath, QObject* parent = nullptr);
    ~WindowHandOff() override;

    // The socket's path for the store at databasePath.
    static QString socketPath(const QString& databasePath);

    // Hands file (a full path, or empty) to a window that is running over the store, trying to
    // reach one for up to waitMs; true once that window has it.
    bool handOver(const QString& file, int waitMs = 0);
    // Serves later starts from now on; false when the socket cannot be made.
    bool listen();
    // What to do with a file a later start handed over (empty: none). Files handed over before
    // there was a receiver (while the window was being made) go to it now.
    void setReceiver(std::function<void(const QString& file)> receiver);

private:
    void serveConnection();
    void deliver(const QString& file);

    QString m_socketPath;
    QLocalServer* m_server = nullptr;
    std::function<void(const QString&)> m_receiver;
    QStringList m_pending;
};
