#include "checker/TMyThread.h"

#include "checker/CheckRun.h"
#include "checker/CheckRunHost.h"
#include "checker/HappensBefore.h"
#include "checker/ProxySettings.h"
#include "checker/RowClient.h"
#include "platform/LinkGridModel.h"

#include <chrono>

namespace {

constexpr int UrlColumn = LinkGridModel::UrlColumn;
constexpr int AttemptsPerRow = 3;

} // namespace

// The row's client, made visible to wake() for exactly as long as it exists.
class TMyThread::ClientSlot
{
public:
    explicit ClientSlot(TMyThread& worker)
        : m_signal(*worker.m_signal), m_client([&worker] { return worker.current(); })
    {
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

TMyThread::TMyThread(CheckRun& run, std::shared_ptr<std::atomic<int>> nextOffset, quint32 generation,
                     int firstRow, int lastRow, quint64 id)
    : m_run(run), FNextOffset(std::move(nextOffset)), FGeneration(generation), m_firstRow(firstRow),
      m_lastRow(lastRow), m_id(id), m_signal(std::make_shared<Signal>())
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
    // Posted after every update of this worker, so the run handles its end after them.
    m_run.post([run = &m_run, id = m_id] { run->ThreadDone(id); });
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
        m_run.post([run = &m_run, generation = FGeneration, row] { run->applyProgress(generation, row); });
        FFlag = checkurl(row);
    }
}

bool TMyThread::checkurl(int FNum)
{
    const std::optional<QString> cell =
        askWindow<QString>([FNum](CheckRunHost& host) { return host.linkGrid().cell(UrlColumn, FNum); });
    if (!cell)
        return false;
    const QString url = trimControls(*cell);
    if (url.isEmpty())
        return false;

    ClientSlot slot(*this);
    bool outcome = false;
    for (int attempt = 1; attempt <= AttemptsPerRow; ++attempt) {
        if (!pause(m_run.attemptPauseMs()))
            break;
        const std::optional<ProxyFields> fields =
            askWindow<ProxyFields>([](CheckRunHost& host) { return host.proxyFields(); });
        if (!fields)
            break;
        outcome = slot.client().get(url, ProxySettings::fromFields(*fields));
        // A request cut short by the end of the run has no result worth showing.
        if (!current())
            break;
        postAttempt(FNum, attempt, outcome, url);
    }
    return outcome;
}

void TMyThread::wake()
{
    std::lock_guard<std::mutex> lock(m_signal->mutex);
    m_signal->changed.notify_all();
    if (m_signal->client)
        m_signal->client->wake();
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

template <typename T, typename Read> std::optional<T> TMyThread::askWindow(Read read)
{
    struct Answer
    {
        std::optional<T> value;
        bool given = false;
    };
    auto answer = std::make_shared<Answer>();
    m_run.post([run = &m_run, generation = FGeneration, signal = m_signal, answer, read] {
        std::optional<T> value;
        if (run->isCurrent(generation))
            value = read(run->host());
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

void TMyThread::postAttempt(int row, int attempt, bool success, const QString& url)
{
    m_run.post([run = &m_run, generation = FGeneration, row, attempt, success, url] {
        run->applyAttempt(generation, row, attempt, success, url);
    });
}
