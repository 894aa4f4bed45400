#pragma once

#include <QString>

#include <vector>

// The libraries the program runs on, with the versions loaded at run time (a newer library than
// the one it was built with is the one that counts), for the about box.
namespace LibraryVersions {

struct Library
{
    QString name;
    QString version;
};

// Qt, SQLite, libcurl and the TLS library libcurl uses (OpenSSL here, whatever libcurl names
// otherwise), in that order; a part libcurl was built without is left out.
std::vector<Library> loaded();

// The active TLS backend of libcurl's ssl_version text ("OpenSSL/3.0.13", or with several
// backends "OpenSSL/3.0.13 (GnuTLS/3.7.9)", the ones in brackets not in use); an empty name when
// there is none.
Library tlsFromCurl(const QString& sslVersion);

} // namespace LibraryVersions
