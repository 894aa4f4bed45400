#include "checker/TMyThread.h"

#include "checker/HappensBefore.h"
#include "checker/HostGate.h"
#include "checker/ProxySettings.h"
#include "checker/RowClient.h"
#include "checker/WebUrl.h"
#include "checker/WorkerLink.h"

#include <chrono>

namespace {

constexpr int AttemptsPerRow = 3;

} // namespace

// The row's client, made visible to wake() for exactly as long as it exists.
class TMyThread::ClientSlot
{
public:
    explicit ClientSlot(TMyThread& worker)
        : m_signal(*worker.m_signal), m_client([&worker] { return worker.current(); }, worker.m_gate.get())
    {
        m_client.setAttemptLimitMs(worker.m_run.attemptLimitMs());
        std::lock_guard<std::mutex> lock(m_signal.mutex);
        m_signal.client = &m_client;
    }
    ~ClientSlot()
    {
        std::lock_guard<std::mutex> lock(m_signal.mutex);
        m_signal.client = nullptr;
    }
    RowClient& client() { return m_client; }

private:
    Signal& m_signal;
    RowClient m_client;
};

TMyThread::TMyThread(WorkerLink& run, std::shared_ptr<const std::vector<WorkItem>> work,
                     std::shared_ptr<std::atomic<int>> nextOffset, std::shared_ptr<HostGate> gate,
                     quint32 generation, quint64 id)
    : m_run(run), m_work(std::move(work)), FNextOffset(std::move(nextOffset)), m_gate(std::move(gate)),
      FGeneration(generation), m_id(id), m_signal(std::make_shared<Signal>())
{
}

TMyThread::~TMyThread()
{
    wait();
}

void TMyThread::run()
{
    try {
        Execute();
    } catch (...) {
        // A probe that fails outside its requests ends this worker quietly; the run goes on.
    }
    // Handed over after every report of this worker, so the run handles its end after them.
    m_run.reportEnd(m_id);
    handOff(this);
}

void TMyThread::Execute()
{
    for (;;) {
        nu = FNextOffset->fetch_add(1);
        if (!current())
            return;
        if (nu < 0 || size_t(nu) >= m_work->size())
            return;
        const WorkItem& item = (*m_work)[size_t(nu)];
        FFlag = checkurl(item);
        // Counted once the link's probe is over, so that the bar follows the work, not the claims.
        m_run.reportProgress(FGeneration, item);
    }
}

bool TMyThread::checkurl(const WorkItem& item)
{
    const QString url = trimControls(item.url);
    if (url.isEmpty())
        return false;
    const WebUrl parsed = WebUrl::parse(url);
    if (parsed.kind() == WebUrl::Kind::NotWeb) {
        m_run.reportNotChecked(FGeneration, item, parsed.scheme());
        return false;
    }

    ClientSlot slot(*this);
    bool outcome = false;
    int pauseMs = m_run.attemptPauseMs();
    for (int attempt = 1; attempt <= AttemptsPerRow; ++attempt) {
        if (!pause(pauseMs))
            break;
        outcome = slot.client().get(url, ProxySettings::fromFields(m_run.proxyFields()));
        // A request cut short by the end of the run has no result worth showing.
        if (!current())
            break;
        AttemptReport report;
        report.id = item.id;
        report.attempt = attempt;
        report.url = url;
        report.host = parsed.host();
        report.outcome = slot.client().outcome();
        // A site that says when to come back is asked again then, not sooner.
        const int retryAfter = report.outcome.retryAfterMs;
        pauseMs = retryAfter >= 0 ? retryAfter : m_run.attemptPauseMs();
        m_run.reportAttempt(FGeneration, report);
    }
    return outcome;
}

void TMyThread::wake()
{
    {
        std::lock_guard<std::mutex> lock(m_signal->mutex);
        m_signal->changed.notify_all();
        if (m_signal->client)
            m_signal->client->wake();
    }
    if (m_gate)
        m_gate->wakeAll();
}

bool TMyThread::current() const
{
    return m_run.isCurrent(FGeneration);
}

bool TMyThread::pause(int ms)
{
    std::unique_lock<std::mutex> lock(m_signal->mutex);
    m_signal->changed.wait_for(lock, std::chrono::milliseconds(ms), [this] { return !current(); });
    return current();
}
