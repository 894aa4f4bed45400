// The check run's watch over the network: answers end a silent stretch, a long one is put to the
// hosts that answered before and then to the question, and the proxy's failures are counted.

#include "checker/CheckRun.h"
#include "checker/CheckRunRecheck.h"
#include "checker/ProxySettings.h"
#include "session/BookmarkSession.h"

#include <algorithm>

// An answer from whichever host empties the set of silent hosts, so the set holds the different
// hosts that failed in silence since the last answer or judgement. The proxy's failures are a
// running total instead: an answer here does not reset it.
void CheckRun::noteAnswer(const AttemptReport& report)
{
    const AttemptOutcome& outcome = report.outcome;
    if (outcome.answered()) {
        m_silentHosts.clear();
        m_outageTimer.stop();
        releaseHeldRows();
        if (!report.host.isEmpty()) {
            auto found = std::find_if(m_answeredUrls.begin(), m_answeredUrls.end(),
                                      [&](const auto& answered) { return answered.first == report.host; });
            if (found != m_answeredUrls.end())
                m_answeredUrls.erase(found);
            // Newest answer first, with one entry for a host, as its older one was erased above.
            // When the list outgrows RecheckHosts, the host that answered longest ago drops off
            // the end.
            m_answeredUrls.insert(m_answeredUrls.begin(), {report.host, report.url});
            if (m_answeredUrls.size() > size_t(RecheckHosts))
                m_answeredUrls.pop_back();
        }
    } else if (outcome.silentFailure() && !report.host.isEmpty() && !m_goOnWithoutNetwork) {
        m_silentHosts.insert(report.host);
        // A running timer is left alone, so further silent hosts cannot put the check off.
        if (outageSuspected() && !m_outageTimer.isActive())
            m_outageTimer.start();
    } else if (outcome.proxyFailure() && ++m_proxyFailures >= MaxProxyFailures) {
        const QString proxy = outcome.proxy.isEmpty() ? tr("（未填写）") : outcome.proxy;
        stopRun(Ending::ProxyFailure,
                tr("检测已停止：代理服务器 %1 无法使用 总耗时 %2").arg(proxy, elapsedNow()));
        Q_EMIT runStopped();
        Q_EMIT proxyFailed(tr("代理服务器 %1 已有 %2 次无法使用（最近一次：%3），检测已停止。\n"
                              "因代理失败而未能检测的链接都没有被勾选。")
                               .arg(proxy)
                               .arg(MaxProxyFailures)
                               .arg(outcome.text(AttemptOutcome::Wording::Shown)));
    }
}

bool CheckRun::outageSuspected() const
{
    return !m_goOnWithoutNetwork && m_silentHosts.size() >= SilentHostsForOutage;
}

void CheckRun::checkNetwork()
{
    m_outageTimer.stop();
    if (m_answeredUrls.empty()) {
        askAboutNetwork();
        return;
    }
    // The hosts that answered before answer again when the network is up: then the silent hosts
    // are gone, not out of reach.
    m_rechecking = true;
    m_recheckLeft = int(m_answeredUrls.size());
    // Numbers this round, so that recheckDone() can tell a late result of an earlier round and
    // keep it from lowering the new count.
    const quint64 recheck = ++m_recheck;
    const quint32 generation = RunGeneration.load();
    const ProxySettings proxy = ProxySettings::fromFields(proxyFields());
    for (const auto& [host, url] : m_answeredUrls) {
        const quint64 id = ++m_nextRecheckThread;
        auto entry = std::make_unique<Recheck>();
        entry->client = std::make_unique<RowClient>([this, generation] { return isCurrent(generation); });
        entry->client->setAttemptLimitMs(RecheckLimitMs);
        // The thread works with a plain pointer. The entry owns the client, and recheckDone() and
        // joinRechecks() join the thread before they drop the entry.
        RowClient* client = entry->client.get();
        entry->thread = std::thread([this, client, url = url, proxy, generation, recheck, id] {
            client->get(url, proxy);
            const bool answered = client->outcome().answered();
            post([this, generation, recheck, id, answered] {
                recheckDone(generation, recheck, id, answered);
            });
        });
        m_rechecks.emplace(id, std::move(entry));
    }
}

void CheckRun::recheckDone(quint32 generation, quint64 recheck, quint64 thread, bool answered)
{
    if (auto found = m_rechecks.find(thread); found != m_rechecks.end()) {
        // Joined ahead of the checks below, so that a thread whose run or round is over is cleaned
        // up too: destroying a std::thread that is still joinable terminates the program.
        found->second->thread.join();
        m_rechecks.erase(found);
    }
    if (!isCurrent(generation) || !m_rechecking || recheck != m_recheck)
        return;
    if (answered) {
        // The network is up: the silent hosts are judged as usual.
        m_rechecking = false;
        judgeSilentHosts();
        return;
    }
    // One answer settles the round, but silence takes the whole round: with three hosts, two
    // failures leave 1 and return, and the third leaves 0 and leads to the question.
    if (--m_recheckLeft > 0)
        return;
    m_rechecking = false;
    askAboutNetwork();
}

void CheckRun::joinRechecks()
{
    for (auto& [id, recheck] : m_rechecks) {
        if (recheck->thread.joinable())
            recheck->thread.join();
    }
    m_rechecks.clear();
}

void CheckRun::judgeSilentHosts()
{
    m_silentHosts.clear();
    releaseHeldRows();
    if (m_completionPending)
        complete();
}

// The run can end while the question is open, so its generation is taken first and compared
// afterwards. With no m_askNetwork set, the answer counts as no and the run stops.
void CheckRun::askAboutNetwork()
{
    m_outageTimer.stop();
    const quint32 generation = RunGeneration.load();
    m_asking = true;
    // Pending changes are shown before the question is put.
    m_session.flushChanges();
    const bool goOn = m_askNetwork && m_askNetwork(int(m_silentHosts.size()));
    m_asking = false;
    if (!isCurrent(generation))
        return;
    if (goOn) {
        m_goOnWithoutNetwork = true;
        judgeSilentHosts();
        return;
    }
    stopRun(Ending::NetworkDown, tr("检测已停止：网络似乎不可用 总耗时 %1").arg(elapsedNow()));
    Q_EMIT runStopped();
}
