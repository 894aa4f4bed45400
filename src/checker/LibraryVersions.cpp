/*
 * Collects name and version pairs by asking the loaded libraries themselves, and takes the TLS
 * library's pair out of the text that libcurl reports.
 */
#include "LibraryVersions.h"

#include <QStringList>

#include <curl/curl.h>
#include <sqlite3.h>

namespace LibraryVersions {

// Takes the first word that does not open with a bracket, wherever it stands: "(GnuTLS/3.7.9)
// OpenSSL/3.0.13" gives "OpenSSL" and "3.0.13". A word without a slash becomes a name with an
// empty version.
Library tlsFromCurl(const QString& sslVersion)
{
    const QStringList parts = sslVersion.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    for (const QString& part : parts) {
        if (part.startsWith(QLatin1Char('(')))
            continue;
        const qsizetype slash = part.indexOf(QLatin1Char('/'));
        if (slash < 0)
            return {part, QString()};
        return {part.left(slash), part.mid(slash + 1)};
    }
    return {};
}

std::vector<Library> loaded()
{
    std::vector<Library> libraries;
    libraries.push_back({QStringLiteral("Qt"), QString::fromLatin1(qVersion())});
    libraries.push_back({QStringLiteral("SQLite"), QString::fromLatin1(sqlite3_libversion())});
    const curl_version_info_data* curl = curl_version_info(CURLVERSION_NOW);
    if (!curl)
        return libraries;
    libraries.push_back({QStringLiteral("libcurl"), QString::fromLatin1(curl->version)});
    if (curl->ssl_version) {
        Library tls = tlsFromCurl(QString::fromLatin1(curl->ssl_version));
        if (!tls.name.isEmpty())
            libraries.push_back(std::move(tls));
    }
    return libraries;
}

} // namespace LibraryVersions
