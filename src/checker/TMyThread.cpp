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

TMyThread::TMyThread(WorkerLink& run, std::shared_ptr<std::atomic<int>> nextOffset,
                     std::shared_ptr<HostGate> gate, quint32 generation, int firstRow, int lastRow,
                     quint64 id)
    : m_run(run), FNextOffset(std::move(nextOffset)), m_gate(std::move(gate)), FGeneration(generation),
      m_firstRow(firstRow), m_lastRow(lastRow), m_id(id), m_signal(std::make_shared<Signal>())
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
        const int row = m_firstRow + nu;
        if (row > m_lastRow)
            return;
        FFlag = checkurl(row);
        // Counted once the row's probe is over, so that the bar follows the work, not the claims.
        m_run.reportProgress(FGeneration, row);
    }
}

bool TMyThread::checkurl(int FNum)
{
    const std::optional<QString> cell =
        ask<QString>([this, FNum](auto answer) { m_run.askUrl(FGeneration, FNum, std::move(answer)); });
    if (!cell)
        return false;
    const QString url = trimControls(*cell);
    if (url.isEmpty())
        return false;
    const WebUrl parsed = WebUrl::parse(url);
    if (parsed.kind() == WebUrl::Kind::NotWeb) {
        m_run.reportNotChecked(FGeneration, FNum, parsed.scheme());
        return false;
    }

    ClientSlot slot(*this);
    bool outcome = false;
    int pauseMs = m_run.attemptPauseMs();
    for (int attempt = 1; attempt <= AttemptsPerRow; ++attempt) {
        if (!pause(pauseMs))
            break;
        const std::optional<ProxyFields> fields =
            ask<ProxyFields>([this](auto answer) { m_run.askProxy(FGeneration, std::move(answer)); });
        if (!fields)
            break;
        outcome = slot.client().get(url, ProxySettings::fromFields(*fields));
        // A request cut short by the end of the run has no result worth showing.
        if (!current())
            break;
        AttemptReport report;
        report.row = FNum;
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

template <typename T>
std::optional<T> TMyThread::ask(const std::function<void(std::function<void(std::optional<T>)>)>& put)
{
    struct Answer
    {
        std::optional<T> value;
        bool given = false;
    };
    auto answer = std::make_shared<Answer>();
    put([signal = m_signal, answer](std::optional<T> value) {
        {
            std::lock_guard<std::mutex> lock(signal->mutex);
            answer->value = std::move(value);
            answer->given = true;
        }
        signal->changed.notify_all();
    });

    // The UI thread may itself be waiting for this worker (shutdown); the end of the run then
    // releases the wait instead of the answer.
    std::unique_lock<std::mutex> lock(m_signal->mutex);
    m_signal->changed.wait(lock, [&] { return answer->given || !current(); });
    if (!answer->given)
        return std::nullopt;
    return std::move(answer->value);
}
