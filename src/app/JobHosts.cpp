// The window's side of the core's jobs: what the check run, the import, the removal and save as
// read and write of the window.

#include "TfrmMain.h"

#include "EventPump.h"
#include "MessageBox.h"
#include "Tfrmdup.h"
#include "checker/CheckRun.h"
#include "views/DisplayText.h"
#include "views/LinkGridModel.h"
#include "views/SessionTree.h"

#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTreeView>

namespace {

// pb1 as a check run moves it.
class BarProgress : public Progress
{
public:
    explicit BarProgress(QProgressBar* bar) : m_bar(bar) {}
    void setProgressVisible(bool visible) override { m_bar->setVisible(visible); }
    void setProgressMax(int max) override { m_bar->setMaximum(max); }
    void setProgressPos(int pos) override { m_bar->setValue(pos); }

private:
    QProgressBar* m_bar;
};

} // namespace

void TfrmMain::setProgressVisible(bool visible)
{
    pb1->setVisible(visible);
}

void TfrmMain::setProgressPos(int pos)
{
    m_pump->setProgress(pos);
}

void TfrmMain::setProgressMax(int max)
{
    m_pump->flushProgress();
    pb1->setMaximum(max);
}

void TfrmMain::connectCheckRun()
{
    m_runProgress = std::make_unique<BarProgress>(pb1);
    m_checkRun->setProgress(m_runProgress.get());
    m_checkRun->setNetworkQuestion([this](int silentHosts) { return askGoOnWithoutNetwork(silentHosts); });
    connect(m_checkRun, &CheckRun::runningChanged, this, [this](bool running) {
        // While a run goes, the button says what pressing it does.
        btn2->setText(running ? tr("停止检测") : tr("检测有效性"));
        btn2->setProperty("Tag", running ? 1 : 0);
    });
    connect(m_checkRun, &CheckRun::countsChanged, this, [this](int valid, int invalid) {
        Label5->setText(QString::number(valid));
        Label7->setText(QString::number(invalid));
    });
    connect(m_checkRun, &CheckRun::statusChanged, this, &TfrmMain::setStatusText);
    connect(m_checkRun, &CheckRun::proxyFailed, this,
            [](const QString& message) { MessageBox::showWarning(message); });
}

void TfrmMain::processEvents()
{
    m_pump->pump();
}

void TfrmMain::showMessage(const QString& text)
{
    MessageBox::showInformation(text);
}

void TfrmMain::importWarnings(const QString& path, const ParseWarnings& warnings)
{
    QStringList lines{tr("“%1”已导入，但有可疑之处：").arg(QDir::toNativeSeparators(path))};
    for (const ParseWarning& warning : warnings)
        lines << warning.message();
    MessageBox::showWarning(lines.join(QLatin1Char('\n')));
}

void TfrmMain::sessionReplaced()
{
    // Nothing of the file before can be taken back.
    forgetUndo();
    m_reviewRemoved.clear();
    // The folder tree is hidden while it is rebuilt and shown again once the review is over.
    rCheckTreeView1->setVisible(false);
    m_sessionTree->build();
}

void TfrmMain::reviewStarting()
{
    // The folder tree is expanded once the review is over, not after each deletion.
    m_inReview = true;
    activateWindow();
}

void TfrmMain::reviewDone()
{
    m_inReview = false;
    rememberReview();
    // Each step is a turn of its own, so that the window repaints between them.
    m_pump->pumpNow();
    expandFolderTreeView();
    rCheckTreeView1->setVisible(true);
    m_pump->pumpNow();
    m_gridModel->listSession();
}

bool TfrmMain::confirmDuplicates(std::vector<DuplicateRow>& rows)
{
    Tfrmdup frmdup(this);
    frmdup.grid().setRows(std::move(rows));
    const bool accepted = frmdup.showModal() == QDialog::Accepted;
    rows = frmdup.grid().rows();
    return accepted;
}

ProxyFields TfrmMain::proxyFields() const
{
    ProxyFields fields;
    fields.host = Edit2->text();
    fields.port = Edit3->text();
    fields.user = Edit5->text();
    fields.password = Edit4->text();
    // A typed text that names no item leaves no item chosen, which means the SOCKS5 proxy.
    const int index = cbb1->currentIndex();
    fields.typeIndex = (index >= 0 && cbb1->currentText() == cbb1->itemText(index)) ? index : -1;
    return fields;
}

void TfrmMain::setStatusText(const QString& text)
{
    // The URL being checked: a label lays out all of a text, however long. The pane is narrow;
    // what does not fit in it is read in its tooltip.
    const QString shown = DisplayText::cut(text);
    RzStatusPane1->setText(shown);
    const bool fits =
        RzStatusPane1->fontMetrics().horizontalAdvance(shown) <= RzStatusPane1->contentsRect().width();
    RzStatusPane1->setToolTip(fits ? QString() : shown);
}

bool TfrmMain::askGoOnWithoutNetwork(int silentHosts)
{
    return MessageBox::askQuestion(tr("网络似乎不可用…\n\n最近 %1 "
                                      "个不同的网站都没有任何响应，可能是网络断开了，而不是这些网站失效了。\n"
                                      "继续检测并勾选这些链接，还是停止检测、不勾选它们？")
                                       .arg(silentHosts),
                                   tr("继续并勾选"), tr("停止，不勾选"));
}
