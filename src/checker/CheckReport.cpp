/*
 * Turns a session's links and what their last check recorded into CSV bytes and a file, and words
 * those records for other callers. Data goes from rowsOf() through csv() to write(), while
 * CheckRun::decide() also calls reason(), deadReason() and movedTo() when it records a verdict.
 * Rows hold the notes by pointer, not as a copy, so they must not outlive what checkNotes()
 * returned.
 */
#include "checker/CheckReport.h"

#include "session/BookmarkSession.h"

#include <QSaveFile>
#include <QStringList>

#include <algorithm>
#include <utility>
#include <vector>

namespace {

// Quotes a field only when a comma, quote or line break would otherwise break up the row: a "b", c
// becomes "a ""b"", c".
QString csvField(const QString& text)
{
    if (!text.contains(QLatin1Char(',')) && !text.contains(QLatin1Char('"')) &&
        !text.contains(QLatin1Char('\n')) && !text.contains(QLatin1Char('\r')))
        return text;
    QString quoted = text;
    // Inner quotes are doubled before the outer pair goes on, or that pair would be doubled too.
    quoted.replace(QLatin1String("\""), QLatin1String("\"\""));
    return QLatin1Char('"') + quoted + QLatin1Char('"');
}

} // namespace

QByteArray CheckReport::csv(const std::vector<Row>& rows)
{
    QByteArray out("\xEF\xBB\xBF");
    const QStringList header = {QStringLiteral("文件夹"), QStringLiteral("名称"),  QStringLiteral("网址"),
                                QStringLiteral("检测1"),  QStringLiteral("检测2"), QStringLiteral("检测3"),
                                QStringLiteral("结论"),   QStringLiteral("原因"),  QStringLiteral("最终网址"),
                                QStringLiteral("新网址")};
    out += header.join(QLatin1Char(',')).toUtf8() + "\r\n";
    for (const Row& row : rows) {
        const CheckNotes* notes = row.notes;
        QStringList fields = {row.folder, row.title, row.url};
        QString finalUrl;
        for (int attempt = 0; attempt < 3; ++attempt) {
            const AttemptNote* note = notes ? &notes->attempts[size_t(attempt)] : nullptr;
            fields << (note && !note->text.isEmpty() ? note->text : row.marks[size_t(attempt)]);
            // The last attempt that recorded a final URL wins.
            if (note && !note->finalUrl.isEmpty())
                finalUrl = note->finalUrl;
        }
        // A link that no run has decided on yet, or not at all, is one not checked.
        fields << verdictText(notes ? notes->verdict : Verdict::None);
        // The stored reason comes first: for a link not probed it is the full sentence with the
        // scheme, where reason() would count the same brief three times.
        fields << (notes && !notes->reason.isEmpty() ? notes->reason : reason(notes));
        fields << (finalUrl.isEmpty() ? row.url.trimmed() : finalUrl);
        fields << newUrlOf(notes, row.url);
        // Quoting comes after all columns are filled, since a reason of several outcomes contains
        // commas itself.
        for (QString& field : fields)
            field = csvField(field);
        out += fields.join(QLatin1Char(',')).toUtf8() + "\r\n";
    }
    return out;
}

std::vector<CheckReport::Row> CheckReport::rowsOf(const BookmarkSession& session)
{
    std::vector<Row> rows;
    session.forEachKeptLink([&](const BookmarkSession::LinkRow& link) {
        if (link.item->URL.trimmed().isEmpty())
            return;
        // The marks stay empty here, so an attempt without recorded text gives an empty cell
        // unless the caller fills them in.
        rows.push_back({link.folder, link.title, link.item->URL, {}, session.checkNotes(link.id)});
    });
    return rows;
}

void CheckReport::write(const std::vector<Row>& rows, const QString& path)
{
    const QByteArray bytes = csv(rows);
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        throw CheckReportError(QStringLiteral("Cannot create file \"%1\". %2").arg(path, file.errorString()));
    // Only commit() replaces the file at path; after a short write the throw skips it and an older
    // report survives.
    if (file.write(bytes) != bytes.size() || !file.commit())
        throw CheckReportError(QStringLiteral("Cannot write file \"%1\". %2").arg(path, file.errorString()));
}

QString CheckReport::deadReason(const CheckNotes* notes)
{
    const QString outcomes = reason(notes);
    // Nothing recorded gives an empty string, not a bare prefix.
    return outcomes.isEmpty() ? QString() : QStringLiteral("检测结果: ") + outcomes;
}

QString CheckReport::reason(const CheckNotes* notes)
{
    if (!notes)
        return QString();
    // A vector keeps the order of first appearance: outcomes A, B, A read "A ×2, B".
    std::vector<std::pair<QString, int>> counts;
    for (const AttemptNote& note : notes->attempts) {
        if (note.brief.isEmpty())
            continue;
        auto found =
            std::find_if(counts.begin(), counts.end(), [&](const auto& c) { return c.first == note.brief; });
        if (found == counts.end())
            counts.emplace_back(note.brief, 1);
        else
            ++found->second;
    }
    if (counts.empty())
        return QString();
    QStringList parts;
    for (const auto& [brief, count] : counts)
        parts << (count > 1 ? QStringLiteral("%1 \u00D7%2").arg(brief).arg(count) : brief);
    return parts.join(QStringLiteral(", "));
}

QString CheckReport::movedTo(const CheckNotes* notes)
{
    if (!notes)
        return QString();
    // If the first attempt has no URL, the loop returns on its first pass.
    const QString& first = notes->attempts.front().movedTo;
    for (const AttemptNote& note : notes->attempts) {
        if (note.mark != AttemptMark::Success || note.movedTo.isEmpty() || note.movedTo != first)
            return QString();
    }
    return first;
}
