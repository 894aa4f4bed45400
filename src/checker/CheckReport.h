#pragma once

#include "session/LinkCheck.h"

#include <QByteArray>
#include <QString>

#include <array>
#include <stdexcept>
#include <vector>

class BookmarkSession;

// The check report could not be written; the message names the file and the reason.
class CheckReportError : public std::runtime_error
{
public:
    explicit CheckReportError(const QString& message) : std::runtime_error(message.toStdString()) {}
};

// What a check run found out, for people: the check report (a CSV file that spreadsheet
// programs open, one line per link with its folder, title, URL, the outcome of each attempt,
// the verdict, the reason that decided it, the final URL and, for a link that moved, its new
// URL) and the reason line that the dead-link file gives each link.
namespace CheckReport {

// One line of the report: a link as it is shown, with the marks of its attempts as they stand
// (a mark typed in has no recorded outcome and stands for itself) and what the last run recorded.
struct Row
{
    QString folder;
    QString title;
    QString url;
    std::array<QString, 3> marks;
    const CheckNotes* notes = nullptr;
};

// The report of the rows, UTF-8 with a byte order mark, CR LF lines.
QByteArray csv(const std::vector<Row>& rows);
// Writes csv() to path, replacing the file only once the whole report is written.
void write(const std::vector<Row>& rows, const QString& path);
// The lines of the session's links that have not left and hold a URL, in the file's order.
std::vector<Row> rowsOf(const BookmarkSession& session);

// The outcomes of a link's attempts in words, like ones counted: "HTTP 404 ×3", or with different
// outcomes "HTTP 500 ×2, 连接被拒绝". Empty when the run recorded nothing.
QString reason(const CheckNotes* notes);
// Why a link was judged dead, as the dead-link file shows it: "检测结果: " and the reason.
QString deadReason(const CheckNotes* notes);
// Where a link has moved: the one URL that every attempt found the page at after permanent
// redirects alone. Empty unless all three attempts succeeded that way and agree.
QString movedTo(const CheckNotes* notes);

} // namespace CheckReport
