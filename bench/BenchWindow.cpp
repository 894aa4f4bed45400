#include "BenchWindow.h"

#include "app/MessageBox.h"
#include "app/QuorvaneApplication.h"
#include "app/Tfrmdup.h"

#include <QFile>

#include <sys/resource.h>

BenchWindow::BenchWindow(bool confirmDuplicates)
{
    m_store = std::make_unique<TDataModule1>(m_dir.filePath(QStringLiteral("favorites.db")));
    createSchema(*m_store);
    MessageBox::setAutoAnswer([this](MessageBox::Kind kind, const QString& text) {
        if (kind == MessageBox::Error) {
            m_errorText = text;
            ++m_errorCount;
        }
    });
    Tfrmdup::setAutoAnswer([this, confirmDuplicates](Tfrmdup& dialog) {
        m_duplicatesOffered = dialog.grid().gridRowCount() - 1;
        return int(confirmDuplicates ? QDialog::Accepted : QDialog::Rejected);
    });
    m_window = std::make_unique<TfrmMain>(m_store.get());
    m_window->show();
}

BenchWindow::~BenchWindow()
{
    m_window.reset();
    Tfrmdup::setAutoAnswer({});
    MessageBox::setAutoAnswer({});
}

bool BenchWindow::import(const QString& path)
{
    m_duplicatesOffered = 0;
    const int errorsBefore = m_errorCount;
    QuorvaneApplication::runHandler([&] { m_window->TFfile({path}); });
    if (m_errorCount != errorsBefore) {
        std::fprintf(stderr, "import failed: %s\n", qPrintable(m_errorText));
        return false;
    }
    return true;
}

double BenchWindow::peakRssMb()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss / 1024.0;
}

void BenchWindow::createSchema(TDataModule1& store)
{
    QFile schema(QStringLiteral(QV_SCHEMA_FILE));
    if (!schema.open(QIODevice::ReadOnly))
        qFatal("cannot read %s", QV_SCHEMA_FILE);
    store.con1.execScript(QString::fromUtf8(schema.readAll()));
}

StallMeter::StallMeter()
{
    m_timer.setInterval(2);
    m_timer.setTimerType(Qt::PreciseTimer);
    QObject::connect(&m_timer, &QTimer::timeout, this, [this] { tick(); });
}

void StallMeter::start()
{
    m_clock.start();
    m_last = 0;
    m_maxStallNs = 0;
    m_timer.start();
}

void StallMeter::stop()
{
    tick();
    m_timer.stop();
}

void StallMeter::tick()
{
    const qint64 now = m_clock.nsecsElapsed();
    m_maxStallNs = std::max(m_maxStallNs, now - m_last);
    m_last = now;
}
