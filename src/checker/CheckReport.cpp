#include "checker/CheckReport.h"

#include <QSaveFile>
#include <QStringList>

#include <algorithm>
#include <utility>
#include <vector>

namespace {

constexpr int FolderColumn = LinkGridModel::FolderColumn;
constexpr int TitleColumn = LinkGridModel::TitleColumn;
constexpr int UrlColumn = LinkGridModel::UrlColumn;
constexpr int FirstAttemptColumn = LinkGridModel::Attempt1Column;

QString csvField(const QString& text)
{
    if (!text.contains(QLatin1Char(',')) && !text.contains(QLatin1Char('"')) &&
        !text.contains(QLatin1Char('\n')) && !text.contains(QLatin1Char('\r')))
        return text;
    QString quoted = text;
    quoted.replace(QLatin1String("\""), QLatin1String("\"\""));
    return QLatin1Char('"') + quoted + QLatin1Char('"');
}

} // namespace

QByteArray CheckReport::csv(const LinkGridModel& grid)
{
    QByteArray out("\xEF\xBB\xBF");
    const QStringList header = {
        QStringLiteral("文件夹"), QStringLiteral("名称"),  QStringLiteral("网址"),
        QStringLiteral("检测1"),  QStringLiteral("检测2"), QStringLiteral("检测3"),
        QStringLiteral("结论"),   QStringLiteral("原因"),  QStringLiteral("最终网址")};
    out += header.join(QLatin1Char(',')).toUtf8() + "\r\n";
    for (int row = 1; row < grid.gridRowCount(); ++row) {
        const QString url = grid.cell(UrlColumn, row);
        if (url.trimmed().isEmpty())
            continue;
        const LinkGridModel::CheckNotes* notes = grid.checkNotes(row);
        QStringList fields = {grid.cell(FolderColumn, row), grid.cell(TitleColumn, row), url};
        QString finalUrl;
        for (int attempt = 1; attempt <= 3; ++attempt) {
            const LinkGridModel::AttemptNote* note = notes ? &notes->attempts[size_t(attempt - 1)] : nullptr;
            // A mark typed into the grid has no recorded outcome; the mark stands for itself.
            fields << (note && !note->text.isEmpty() ? note->text
                                                     : grid.cell(FirstAttemptColumn - 1 + attempt, row));
            if (note && !note->finalUrl.isEmpty())
                finalUrl = note->finalUrl;
        }
        // A link that no run has decided on yet, or not at all, is one not checked.
        fields << (notes && !notes->verdict.isEmpty() ? notes->verdict : QStringLiteral("未检测"));
        fields << (notes && !notes->reason.isEmpty() ? notes->reason : reason(notes));
        fields << (finalUrl.isEmpty() ? url.trimmed() : finalUrl);
        for (QString& field : fields)
            field = csvField(field);
        out += fields.join(QLatin1Char(',')).toUtf8() + "\r\n";
    }
    return out;
}

void CheckReport::write(const LinkGridModel& grid, const QString& path)
{
    const QByteArray bytes = csv(grid);
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        throw CheckReportError(QStringLiteral("Cannot create file \"%1\". %2").arg(path, file.errorString()));
    if (file.write(bytes) != bytes.size() || !file.commit())
        throw CheckReportError(QStringLiteral("Cannot write file \"%1\". %2").arg(path, file.errorString()));
}

QString CheckReport::deadReason(const LinkGridModel::CheckNotes* notes)
{
    const QString outcomes = reason(notes);
    return outcomes.isEmpty() ? QString() : QStringLiteral("检测结果: ") + outcomes;
}

QString CheckReport::reason(const LinkGridModel::CheckNotes* notes)
{
    if (!notes)
        return QString();
    std::vector<std::pair<QString, int>> counts;
    for (const LinkGridModel::AttemptNote& note : notes->attempts) {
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
