/*
 * Words the outcome of one attempt to load a page, in a short form and a fuller one. The fuller
 * form starts from its own sentence or from the short form, then appends the detail and the final
 * address. Both pass their fixed Chinese texts through one helper, which either translates them or
 * leaves them as written, so one outcome can be worded both ways.
 */
#include "checker/AttemptOutcome.h"

#include <QCoreApplication>

namespace {

// The source reaches translate() as a variable, which lupdate cannot extract, so callers mark each
// literal with QT_TRANSLATE_NOOP. The context there has to match the one used here, or the lookup
// finds no translation.
QString word(AttemptOutcome::Wording wording, const char* source)
{
    return wording == AttemptOutcome::Wording::Shown ? QCoreApplication::translate("AttemptOutcome", source)
                                                     : QString::fromUtf8(source);
}

} // namespace

// QString::arg() logs a warning when the text has no marker, so a text or translation without %1
// is returned unchanged.
QString AttemptOutcome::fillIn(const QString& text, const QString& arg)
{
    return text.contains(QLatin1String("%1")) ? text.arg(arg) : text;
}

QString AttemptOutcome::brief(Wording wording) const
{
    // The error decides first; page and status are looked at only when there is none.
    switch (error) {
    case Error::None:
        switch (page) {
        case Page::Parked:
            return word(wording, QT_TRANSLATE_NOOP("AttemptOutcome", "域名已停放或待售"));
        case Page::SoftNotFound:
            return word(wording, QT_TRANSLATE_NOOP("AttemptOutcome", "页面不存在（软 404）"));
        case Page::DeepLinkToHome:
            return fillIn(word(wording, QT_TRANSLATE_NOOP("AttemptOutcome",
                                                          "可疑：深层链接被跳转到首页（最终网址 %1）")),
                          finalUrl);
        case Page::Plain:
            break;
        }
        // Comes after the page verdicts, so a parked page is reported as parked whatever its
        // status.
        if (restricted()) {
            // 401 and 503 have their own reasons; any other status that restricted() accepts reads
            // as a refusal of automatic access.
            const char* why = status == 401 ? QT_TRANSLATE_NOOP("AttemptOutcome", "需要登录（HTTP %1）")
                              : status == 503
                                  ? QT_TRANSLATE_NOOP("AttemptOutcome", "暂时不可用（HTTP %1）")
                                  : QT_TRANSLATE_NOOP("AttemptOutcome", "拒绝自动访问（HTTP %1）");
            return fillIn(word(wording, why), QString::number(status));
        }
        return QStringLiteral("HTTP %1").arg(status);
    case Error::InvalidUrl:
        return word(wording, QT_TRANSLATE_NOOP("AttemptOutcome", "网址无效"));
    case Error::NameNotFound:
        return word(wording, QT_TRANSLATE_NOOP("AttemptOutcome", "找不到域名"));
    case Error::Refused:
        return word(wording, QT_TRANSLATE_NOOP("AttemptOutcome", "连接被拒绝"));
    case Error::ConnectTimeout:
        return word(wording, QT_TRANSLATE_NOOP("AttemptOutcome", "连接超时"));
    case Error::ReadTimeout:
        return word(wording, QT_TRANSLATE_NOOP("AttemptOutcome", "等待数据超时"));
    case Error::NoResponse:
        return word(wording, QT_TRANSLATE_NOOP("AttemptOutcome", "等待响应超时"));
    case Error::TooManyRedirects:
        return word(wording, QT_TRANSLATE_NOOP("AttemptOutcome", "重定向次数过多"));
    case Error::TotalTimeout:
        return word(wording, QT_TRANSLATE_NOOP("AttemptOutcome", "总时间超时"));
    case Error::Tls:
        return word(wording, QT_TRANSLATE_NOOP("AttemptOutcome", "TLS 失败"));
    case Error::Proxy:
        return word(wording, QT_TRANSLATE_NOOP("AttemptOutcome", "代理失败"));
    case Error::HeadersCutOff:
        return word(wording, QT_TRANSLATE_NOOP("AttemptOutcome", "响应头不完整"));
    case Error::SlowHeaders:
        return word(wording, QT_TRANSLATE_NOOP("AttemptOutcome", "响应头过慢"));
    case Error::BadRedirect:
        return word(wording, QT_TRANSLATE_NOOP("AttemptOutcome", "跳转到非网页地址"));
    case Error::ConnectionLost:
        return word(wording, QT_TRANSLATE_NOOP("AttemptOutcome", "连接中断"));
    case Error::Cancelled:
        return word(wording, QT_TRANSLATE_NOOP("AttemptOutcome", "已取消"));
    }
    return QString();
}

QString AttemptOutcome::text(Wording wording) const
{
    QString out;
    switch (error) {
    case Error::None:
        // These outcomes have a reason that says more than the bare status line, so the short form
        // is reused, and the server's reason phrase is left out.
        if (page != Page::Plain || restricted()) {
            out = brief(wording);
            // The suspect's reason names where it ended already.
            if (page == Page::DeepLinkToHome)
                return out;
            break;
        }
        // Status 404 with reason "Not Found" gives "HTTP 404 Not Found"; an empty reason leaves no
        // trailing space.
        out = QStringLiteral("HTTP %1").arg(status);
        if (!reason.isEmpty())
            out += QLatin1Char(' ') + reason;
        if (rateLimited())
            out += word(wording, QT_TRANSLATE_NOOP("AttemptOutcome", "：网站限制了访问频率"));
        break;
    // The seconds in the timeout texts are part of the literals, so a changed limit needs new
    // texts and new translations.
    case Error::ConnectTimeout:
        out = word(wording, QT_TRANSLATE_NOOP("AttemptOutcome", "连接超时（5 秒内未连上）"));
        break;
    case Error::ReadTimeout:
        out = word(wording, QT_TRANSLATE_NOOP("AttemptOutcome", "等待数据超时（5 秒无数据）"));
        break;
    case Error::NoResponse:
        out = word(wording, QT_TRANSLATE_NOOP("AttemptOutcome", "等待响应超时（20 秒内没有响应）"));
        break;
    case Error::TotalTimeout:
        out = word(wording, QT_TRANSLATE_NOOP("AttemptOutcome", "总时间超时（30 秒内未收到完整响应头）"));
        break;
    case Error::SlowHeaders:
        out = word(wording, QT_TRANSLATE_NOOP("AttemptOutcome", "响应头过慢（10 秒内未传完）"));
        break;
    case Error::Proxy:
        out = word(wording, QT_TRANSLATE_NOOP("AttemptOutcome", "代理失败"));
        if (!proxy.isEmpty())
            out += fillIn(word(wording, QT_TRANSLATE_NOOP("AttemptOutcome", "（%1）")), proxy);
        break;
    // Errors without a longer sentence use the short one.
    default:
        out = brief(wording);
        break;
    }
    // An empty detail suppresses this part even if detailSource is set. The translated template is
    // used only for the shown wording; otherwise the stored detail is appended as it is.
    if (!detail.isEmpty()) {
        const QString shownDetail =
            detailSource && wording == Wording::Shown
                ? fillIn(QCoreApplication::translate("AttemptOutcome", detailSource), detailArg)
                : detail;
        out += word(wording, QT_TRANSLATE_NOOP("AttemptOutcome", "：")) + shownDetail;
    }
    // Added after errors as well as after HTTP answers, whenever an address is recorded.
    if (!finalUrl.isEmpty())
        out += word(wording, QT_TRANSLATE_NOOP("AttemptOutcome", "，最终网址 ")) + finalUrl;
    return out;
}
