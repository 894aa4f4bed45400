/*
 * Runs real server programs as child processes and has the openssl tool make the certificates they
 * can present. A caller picks a port with freeLocalPort, finds the program, and hands both to
 * LocalServer::start, which launches it and keeps connecting to the ports until they answer. The
 * certificates come from a chain of openssl runs that stops at the first failure, with the CA made
 * first because its key signs two of the others.
 */
#include "LocalServers.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QStandardPaths>
#include <QThread>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

bool accepts(quint16 port)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(port);
    const bool ok = ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    ::close(fd);
    return ok;
}

// Blocks for up to 30 seconds. Standard error is merged into the output, so the tool's own
// complaint ends up in the message.
bool run(const QString& program, const QStringList& arguments, QString* error)
{
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(program, arguments);
    // waitForFinished is also false when the program could not be launched. The exit code means
    // something only after a normal exit, hence the order.
    if (!process.waitForFinished(30000) || process.exitStatus() != QProcess::NormalExit ||
        process.exitCode() != 0) {
        *error = program + QLatin1Char(' ') + arguments.join(QLatin1Char(' ')) + QStringLiteral(": ") +
                 QString::fromLocal8Bit(process.readAll());
        return false;
    }
    return true;
}

bool writeFile(const QString& path, const QByteArray& content)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(content) == content.size();
}

} // namespace

// sin_port stays 0, which makes bind pick an unused port, and getsockname reads back which one.
// The socket is closed before returning so that the server can bind the number itself.
quint16 freeLocalPort()
{
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    ::close(fd);
    return ntohs(address.sin_port);
}

QString findServerProgram(const QString& name)
{
    // With explicit directories findExecutable does not consult PATH, which for ordinary users
    // often lacks the sbin directories where servers are installed.
    return QStandardPaths::findExecutable(name, {QStringLiteral("/usr/sbin"), QStringLiteral("/usr/bin"),
                                                 QStringLiteral("/sbin"), QStringLiteral("/bin")});
}

LocalServer::~LocalServer()
{
    stop();
}

bool LocalServer::start(const QString& program, const QStringList& arguments, const QList<quint16>& ports)
{
    // Starting again replaces the earlier QProcess, whose destructor kills a process that is still
    // running.
    m_process = std::make_unique<QProcess>();
    m_process->setProcessChannelMode(QProcess::MergedChannels);
    m_process->start(program, arguments);
    if (!m_process->waitForStarted(5000)) {
        m_error = program + QStringLiteral(" did not start: ") + m_process->errorString();
        return false;
    }
    // One deadline covers all ports together: if the first takes 7 seconds to open, the rest have
    // 3 left. An empty list succeeds as soon as the process has started.
    const QDeadlineTimer deadline(10000);
    for (const quint16 port : ports) {
        while (!accepts(port)) {
            if (deadline.hasExpired() || m_process->state() != QProcess::Running) {
                // Gives QProcess a moment to collect the last output for the message. After a
                // timeout the process may still be running, and stop() ends it.
                m_process->waitForFinished(100);
                m_error = program + QStringLiteral(" is not listening on port %1: ").arg(port) +
                          QString::fromLocal8Bit(m_process->readAll());
                return false;
            }
            QThread::msleep(20);
        }
    }
    return true;
}

void LocalServer::stop()
{
    // Makes a second call harmless, such as the destructor's after an explicit stop().
    if (!m_process || m_process->state() == QProcess::NotRunning)
        return;
    m_process->terminate();
    // A server that has not exited 3 seconds after the polite request is killed, so stopping
    // blocks for about 6 seconds at worst.
    if (!m_process->waitForFinished(3000)) {
        m_process->kill();
        m_process->waitForFinished(3000);
    }
}

bool TestCertificates::make(const QString& directory, QString* error)
{
    const QString openssl = findServerProgram(QStringLiteral("openssl"));
    if (openssl.isEmpty()) {
        *error = QStringLiteral("openssl is not installed");
        return false;
    }
    // The paths are filled in before anything is generated, so after a failure they may name files
    // that do not exist.
    auto path = [&](const char* name) { return directory + QLatin1Char('/') + QLatin1String(name); };
    caFile = path("ca.pem");
    goodCert = path("good.pem");
    goodKey = path("good.key");
    wrongHostCert = path("wrong.pem");
    wrongHostKey = path("wrong.key");
    selfSignedCert = path("self.pem");
    selfSignedKey = path("self.key");
    // -nodes leaves the private keys unencrypted, so a server can load them without a passphrase.
    const QStringList newKey = {QStringLiteral("-newkey"), QStringLiteral("ec"), QStringLiteral("-pkeyopt"),
                                QStringLiteral("ec_paramgen_curve:prime256v1"), QStringLiteral("-nodes")};

    auto selfSigned = [&](const QString& cert, const QString& key, const QString& subject,
                          const QStringList& extensions) {
        QStringList arguments = {QStringLiteral("req"), QStringLiteral("-x509")};
        arguments << newKey << QStringLiteral("-keyout") << key << QStringLiteral("-out") << cert
                  << QStringLiteral("-days") << QStringLiteral("2") << QStringLiteral("-subj") << subject;
        for (const QString& extension : extensions)
            arguments << QStringLiteral("-addext") << extension;
        return run(openssl, arguments, error);
    };
    // Makes a key and a signing request, then signs the request with the CA. The host names go in
    // through the extension file at signing time, and the subject is no host name, so matching
    // depends on altNames.
    auto signedByCa = [&](const QString& cert, const QString& key, const QString& altNames) {
        const QString request = cert + QStringLiteral(".csr");
        const QString extensions = cert + QStringLiteral(".ext");
        QStringList arguments = {QStringLiteral("req")};
        arguments << newKey << QStringLiteral("-keyout") << key << QStringLiteral("-out") << request
                  << QStringLiteral("-subj") << QStringLiteral("/CN=test server");
        return run(openssl, arguments, error) &&
               writeFile(extensions, "subjectAltName=" + altNames.toLatin1() + "\n") &&
               run(openssl,
                   {QStringLiteral("x509"), QStringLiteral("-req"), QStringLiteral("-in"), request,
                    QStringLiteral("-CA"), caFile, QStringLiteral("-CAkey"), path("ca.key"),
                    QStringLiteral("-CAcreateserial"), QStringLiteral("-days"), QStringLiteral("2"),
                    QStringLiteral("-extfile"), extensions, QStringLiteral("-out"), cert},
                   error);
    };

    return selfSigned(caFile, path("ca.key"), QStringLiteral("/CN=Probe Test CA"),
                      {QStringLiteral("basicConstraints=critical,CA:true"),
                       QStringLiteral("keyUsage=critical,keyCertSign,cRLSign")}) &&
           signedByCa(goodCert, goodKey, QStringLiteral("IP:127.0.0.1,DNS:localhost")) &&
           signedByCa(wrongHostCert, wrongHostKey, QStringLiteral("DNS:wrong.example")) &&
           selfSigned(selfSignedCert, selfSignedKey, QStringLiteral("/CN=127.0.0.1"),
                      {QStringLiteral("subjectAltName=IP:127.0.0.1,DNS:localhost")});
}
