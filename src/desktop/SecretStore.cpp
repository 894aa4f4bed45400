/*
 * Files, looks up and removes a proxy password through blocking libsecret calls. Each call passes
 * the same schema and the same three attributes, and succeeded() turns its GError into a plain
 * result. Built without libsecret, the same methods report that no store answered, so callers can
 * treat both cases alike.
 */
#ifdef QV_HAVE_LIBSECRET
// glib's headers name struct members "signals", which Qt may define as a keyword.
#pragma push_macro("signals")
#undef signals
#include <libsecret/secret.h>
#pragma pop_macro("signals")
#endif

#include "SecretStore.h"

#ifdef QV_HAVE_LIBSECRET

namespace {

const SecretSchema* proxySchema()
{
    // Created on the first call and kept for the whole run. The attribute names must match those
    // passed in the calls below; nullptr ends the list.
    static SecretSchema* const schema = secret_schema_new(
        "org.quorvane.Quorvane.ProxyPassword", SECRET_SCHEMA_NONE, "host", SECRET_SCHEMA_ATTRIBUTE_STRING,
        "port", SECRET_SCHEMA_ATTRIBUTE_STRING, "user", SECRET_SCHEMA_ATTRIBUTE_STRING, nullptr);
    return schema;
}

// Ends a call: true when it went through, false (the error dropped) when no store answered.
bool succeeded(GError* error)
{
    if (!error)
        return true;
    g_error_free(error);
    return false;
}

} // namespace

bool SecretStore::isBuiltIn()
{
    return true;
}

bool SecretStore::storeProxyPassword(const ProxyKey& key, const QString& password)
{
    // Named copies keep the bytes alive while libsecret reads the pointers from constData().
    const QByteArray host = key.host.toUtf8(), port = key.port.toUtf8(), user = key.user.toUtf8();
    const QByteArray label = "Quorvane proxy " + user + '@' + host + ':' + port;
    GError* error = nullptr;
    const gboolean stored = secret_password_store_sync(
        proxySchema(), SECRET_COLLECTION_DEFAULT, label.constData(), password.toUtf8().constData(), nullptr,
        &error, "host", host.constData(), "port", port.constData(), "user", user.constData(), nullptr);
    // succeeded() comes first so that the error is freed whatever stored says.
    return succeeded(error) && stored;
}

std::optional<QString> SecretStore::proxyPassword(const ProxyKey& key)
{
    const QByteArray host = key.host.toUtf8(), port = key.port.toUtf8(), user = key.user.toUtf8();
    GError* error = nullptr;
    gchar* password =
        secret_password_lookup_sync(proxySchema(), nullptr, &error, "host", host.constData(), "port",
                                    port.constData(), "user", user.constData(), nullptr);
    // A null password alone is ambiguous; error tells a failed call from a missing entry.
    if (!succeeded(error))
        return std::nullopt;
    const QString result = password ? QString::fromUtf8(password) : QString();
    secret_password_free(password);
    return result;
}

bool SecretStore::clearProxyPassword(const ProxyKey& key)
{
    const QByteArray host = key.host.toUtf8(), port = key.port.toUtf8(), user = key.user.toUtf8();
    GError* error = nullptr;
    // The return value is left unused: it is also false when nothing matched, and clearing an
    // absent password counts as success.
    secret_password_clear_sync(proxySchema(), nullptr, &error, "host", host.constData(), "port",
                               port.constData(), "user", user.constData(), nullptr);
    return succeeded(error);
}

#else

bool SecretStore::isBuiltIn()
{
    return false;
}

bool SecretStore::storeProxyPassword(const ProxyKey&, const QString&)
{
    return false;
}

std::optional<QString> SecretStore::proxyPassword(const ProxyKey&)
{
    return std::nullopt;
}

bool SecretStore::clearProxyPassword(const ProxyKey&)
{
    return false;
}

#endif
