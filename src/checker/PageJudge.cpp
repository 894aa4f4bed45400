#include "checker/PageJudge.h"

bool PageJudge::wantsBody(int status, const QByteArray& contentType)
{
    return status >= 200 && status < 300 && contentType.trimmed().toLower().startsWith("text/html");
}

PageVerdict PageJudge::judgeRedirects(const PageEvidence& evidence)
{
    PageVerdict verdict;
    verdict.finalUrl = evidence.redirects.isEmpty() ? evidence.requestedUrl : evidence.redirects.last();
    return verdict;
}

PageVerdict PageJudge::judge(const PageEvidence& evidence)
{
    return judgeRedirects(evidence);
}
