#include "checker/AttemptOutcome.h"

QString AttemptOutcome::brief() const
{
    switch (error) {
    case Error::None:
        return QStringLiteral("HTTP %1").arg(status);
    case Error::InvalidUrl:
        return QStringLiteral("网址无效");
    case Error::NameNotFound:
        return QStringLiteral("找不到域名");
    case Error::Refused:
        return QStringLiteral("连接被拒绝");
    case Error::ConnectTimeout:
        return QStringLiteral("连接超时");
    case Error::ReadTimeout:
        return QStringLiteral("等待数据超时");
    case Error::TotalTimeout:
        return QStringLiteral("总时间超时");
    case Error::Tls:
        return QStringLiteral("TLS 失败");
    case Error::Proxy:
        return QStringLiteral("代理失败");
    case Error::HeadersCutOff:
        return QStringLiteral("响应头不完整");
    case Error::SlowHeaders:
        return QStringLiteral("响应头过慢");
    case Error::BadRedirect:
        return QStringLiteral("跳转到非网页地址");
    case Error::ConnectionLost:
        return QStringLiteral("连接中断");
    case Error::Cancelled:
        return QStringLiteral("已取消");
    }
    return QString();
}

QString AttemptOutcome::text() const
{
    QString out;
    switch (error) {
    case Error::None:
        out = QStringLiteral("HTTP %1").arg(status);
        if (!reason.isEmpty())
            out += QLatin1Char(' ') + reason;
        if (rateLimited())
            out += QStringLiteral("：网站限制了访问频率");
        else if (success && redirects > 14)
            out += QStringLiteral("（跳转次数过多，停止跟随）");
        break;
    case Error::ConnectTimeout:
        out = QStringLiteral("连接超时（5 秒内未连上）");
        break;
    case Error::ReadTimeout:
        out = QStringLiteral("等待数据超时（5 秒无数据）");
        break;
    case Error::TotalTimeout:
        out = QStringLiteral("总时间超时（30 秒内未收到完整响应头）");
        break;
    case Error::SlowHeaders:
        out = QStringLiteral("响应头过慢（10 秒内未传完）");
        break;
    case Error::Proxy:
        out = QStringLiteral("代理失败");
        if (!proxy.isEmpty())
            out += QStringLiteral("（%1）").arg(proxy);
        break;
    default:
        out = brief();
        break;
    }
    if (!detail.isEmpty())
        out += QStringLiteral("：") + detail;
    if (!finalUrl.isEmpty())
        out += QStringLiteral("，最终网址 ") + finalUrl;
    return out;
}
