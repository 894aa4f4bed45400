#pragma once

#include "platform/LinkGridModel.h"

#include <QByteArray>
#include <QString>

#include <stdexcept>

// The check report could not be written; the message names the file and the reason.
class CheckReportError : public std::runtime_error
{
public:
    explicit CheckReportError(const QString& message) : std::runtime_error(message.toStdString()) {}
};

// What a check run found out, for people: the check report (a CSV file that spreadsheet
// programs open, one line per link with its folder, title, URL, the outcome of each attempt,
// the verdict, the reason that decided it and the final URL) and the reason line that the
// dead-link file gives each link.
namespace CheckReport {

// The report of every data row that holds a URL, UTF-8 with a byte order mark, CR LF lines.
QByteArray csv(const LinkGridModel& grid);
// Writes csv() to path, replacing the file only once the whole report is written.
void write(const LinkGridModel& grid, const QString& path);

// The outcomes of a row's attempts in words, like ones counted: "HTTP 404 ×3", or with different
// outcomes "HTTP 500 ×2, 连接被拒绝". Empty when the run recorded nothing.
QString reason(const LinkGridModel::CheckNotes* notes);
// Why a row was judged dead, as the dead-link file shows it: "检测结果: " and the reason.
QString deadReason(const LinkGridModel::CheckNotes* notes);

} // namespace CheckReport
