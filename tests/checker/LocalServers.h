#pragma once

#include <QProcess>
#include <QString>
#include <QStringList>

#include <memory>

// Real servers for the tests, started on 127.0.0.1 with generated configurations inside a
// directory that the test owns, and stopped when the object goes away.

// A port that nothing listens on right now.
quint16 freeLocalPort();

// One server process; stopped (terminated, then killed) on destruction.
class LocalServer
{
public:
    LocalServer() = default;
    ~LocalServer();
    LocalServer(const LocalServer&) = delete;
    LocalServer& operator=(const LocalServer&) = delete;

    // Starts program and waits until every one of ports accepts connections. On failure the
    // reason is in error().
    bool start(const QString& program, const QStringList& arguments, const QList<quint16>& ports);
    void stop();
    const QString& error() const { return m_error; }

private:
    std::unique_ptr<QProcess> m_process;
    QString m_error;
};

// A CA and three server certificates made with openssl: one signed by the CA for 127.0.0.1,
// one signed by the CA for another host name, and one signed by itself.
struct TestCertificates
{
    QString caFile;
    QString goodCert, goodKey;
    QString wrongHostCert, wrongHostKey;
    QString selfSignedCert, selfSignedKey;

    bool make(const QString& directory, QString* error);
};

// The path of a program, or an empty string when it is not installed.
QString findServerProgram(const QString& name);
