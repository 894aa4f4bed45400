#pragma once

#include <QString>

#include <string_view>

// Character references as HTML defines them: the named references of the standard's table
// (including the legacy names that are accepted without a semicolon) and decimal and
// hexadecimal numeric references.
namespace HtmlEntities {

struct NamedReference
{
    const char* Name; // without the leading '&'; with the ';' unless it is a legacy form
    char32_t First;
    char32_t Second; // 0 when the reference stands for one character
};

// The generated table, sorted by name (byte order).
extern const int NamedReferenceCount;
extern const int LongestReferenceName;
extern const NamedReference NamedReferences[];

// The entry whose name is exactly name, or null.
const NamedReference* find(std::string_view name);

// Attribute values do not decode a legacy name that is followed by a letter, a digit or '='.
enum class Context
{
    Text,
    AttributeValue
};

// What a numeric reference with this value stands for: 128-159 as Windows-1252, and
// U+FFFD for 0, surrogates and values past U+10FFFF.
char32_t numericReferenceValue(quint64 value);

// Returns text with every valid reference replaced; anything else stays as written.
QString decode(const QString& text, Context context);

} // namespace HtmlEntities
