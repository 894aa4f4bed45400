/*
 * Turns the character references in a text into the characters they stand for. decode jumps from
 * one ampersand to the next, parses a numeric reference itself or looks a named one up with find,
 * and copies the text between references in whole stretches. find is a binary search, so it
 * depends on the table being sorted by bytes.
 */
#include "bookmarks/HtmlEntities.h"

#include <algorithm>
#include <cstring>

namespace HtmlEntities {

namespace {

bool isAsciiAlnum(char16_t c)
{
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

int digitValue(char16_t c, int base)
{
    // 36 lies above every digit's value, so other characters fail the range test. In base 16, f
    // gives 15 while g, worth 16, gives -1.
    int v = 36;
    if (c >= '0' && c <= '9')
        v = c - '0';
    else if (c >= 'a' && c <= 'z')
        v = c - 'a' + 10;
    else if (c >= 'A' && c <= 'Z')
        v = c - 'A' + 10;
    return v < base ? v : -1;
}

void appendCodePoint(QString& out, char32_t cp)
{
    // Characters past U+FFFF take two UTF-16 units: U+1F600 becomes D83D DE00.
    if (cp > 0xFFFF) {
        out += QChar(QChar::highSurrogate(cp));
        out += QChar(QChar::lowSurrogate(cp));
    } else {
        out += QChar(char16_t(cp));
    }
}

// Longest legacy name (one accepted without ';'), so that lookups of longer prefixes are skipped.
constexpr int LongestLegacyName = 6;

} // namespace

const NamedReference* find(std::string_view name)
{
    const NamedReference* end = NamedReferences + NamedReferenceCount;
    const NamedReference* it =
        std::lower_bound(NamedReferences, end, name, [](const NamedReference& r, std::string_view n) {
            return std::string_view(r.Name) < n;
        });
    // lower_bound stops at the first name not below the one sought, which may be a different name
    // or the end.
    return it != end && std::string_view(it->Name) == name ? it : nullptr;
}

char32_t numericReferenceValue(quint64 value)
{
    static const char16_t windows1252[32] = {0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                             0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
                                             0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                             0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};
    if (value == 0 || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF))
        return 0xFFFD;
    // For example, 150 is 0x96, index 22 of the table, and gives U+2013, the en dash.
    if (value >= 0x80 && value <= 0x9F)
        return windows1252[value - 0x80];
    return char32_t(value);
}

QString decode(const QString& text, Context context)
{
    qsizetype amp = text.indexOf(QLatin1Char('&'));
    if (amp < 0)
        return text;

    const char16_t* s = reinterpret_cast<const char16_t*>(text.constData());
    const qsizetype n = text.size();
    QString out;
    out.reserve(n);
    qsizetype copied = 0; // text before this index that is not yet in out
    while (amp >= 0) {
        qsizetype i = amp + 1;
        qsizetype end = -1; // index after the reference when one is found
        char32_t first = 0, second = 0;

        if (i < n && s[i] == '#') {
            qsizetype k = i + 1;
            int base = 10;
            if (k < n && (s[k] == 'x' || s[k] == 'X')) {
                base = 16;
                ++k;
            }
            const qsizetype digits = k;
            quint64 value = 0;
            // Capped one past the last code point, so a long run of digits cannot overflow and
            // still ends as U+FFFD.
            for (int d; k < n && (d = digitValue(s[k], base)) >= 0; ++k)
                value = std::min<quint64>(value * base + d, 0x110000);
            // Without a digit, as in "&#;", there is no reference and the text stays. The closing
            // semicolon is optional.
            if (k > digits) {
                if (k < n && s[k] == ';')
                    ++k;
                end = k;
                first = numericReferenceValue(value);
            }
        } else {
            // Has to hold LongestReferenceName characters, so a table with longer names needs a
            // larger buffer.
            char name[64];
            int len = 0;
            while (i + len < n && len < LongestReferenceName && isAsciiAlnum(s[i + len])) {
                name[len] = char(s[i + len]);
                ++len;
            }
            const NamedReference* ref = nullptr;
            if (len > 0 && i + len < n && s[i + len] == ';' && len + 1 <= LongestReferenceName) {
                name[len] = ';';
                ref = find(std::string_view(name, len + 1));
                if (ref)
                    end = i + len + 1;
            }
            // Legacy names are tried from the longest prefix down: "&notit;" is no name as a
            // whole, but its prefix "not" is, which leaves "it;" as text.
            for (int l = std::min(len, LongestLegacyName); !ref && l > 0; --l) {
                ref = find(std::string_view(name, l));
                if (ref) {
                    end = i + l;
                    const bool blocked = context == Context::AttributeValue && end < n &&
                                         (isAsciiAlnum(s[end]) || s[end] == '=');
                    if (blocked) {
                        // Shorter names are not tried after a blocked match, so "?a=1&copy=2" in a
                        // link keeps its "&copy".
                        ref = nullptr;
                        end = -1;
                        break;
                    }
                }
            }
            if (ref) {
                first = ref->First;
                second = ref->Second;
            }
        }

        if (end >= 0) {
            out.append(text.constData() + copied, amp - copied);
            appendCodePoint(out, first);
            if (second)
                appendCodePoint(out, second);
            // The search goes on behind the reference, so its result is not decoded again:
            // "&amp;lt;" becomes "&lt;" and no more.
            copied = end;
            amp = text.indexOf(QLatin1Char('&'), end);
        } else {
            amp = text.indexOf(QLatin1Char('&'), amp + 1);
        }
    }
    out.append(text.constData() + copied, n - copied);
    return out;
}

} // namespace HtmlEntities
