#pragma once

#include <QString>

#include <optional>

// The desktop's secret store (the Secret Service on the session bus, reached through libsecret)
// for the proxy password, which is never written to the settings file. A password is filed
// under the proxy's host, port and user name. Without libsecret at build time, or without a
// secret service on the bus, nothing is kept.
class SecretStore
{
public:
    struct ProxyKey
    {
        QString host;
        QString port;
        QString user;
    };

    // The program was built with libsecret.
    static bool isBuiltIn();

    // False when no secret store took the password.
    static bool storeProxyPassword(const ProxyKey& key, const QString& password);
    // No value when no secret store answered; an empty one when it holds no password for key.
    static std::optional<QString> proxyPassword(const ProxyKey& key);
    // False when no secret store answered.
    static bool clearProxyPassword(const ProxyKey& key);
};
