// The window's side of the core's jobs: what the check run, the import, the removal and save as
// read and write of the window.

#include "TfrmMain.h"

#include "EventPump.h"
#include "MessageBox.h"
#include "Tfrmdup.h"
#include "platform/DisplayText.h"

#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTreeView>

void TfrmMain::progress(int pos)
{
    m_pump->setProgress(pos);
}

void TfrmMain::progressMax(int max)
{
    m_pump->flushProgress();
    pb1->setMaximum(max);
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

void TfrmMain::folderTreeChanged()
{
    expandFolderTreeView();
}

void TfrmMain::setFolderTreeVisible(bool visible)
{
    rCheckTreeView1->setVisible(visible);
}

void TfrmMain::reviewStarting()
{
    activateWindow();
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

void TfrmMain::setCheckButton(const QString& caption, int tag)
{
    btn2->setText(caption);
    btn2->setProperty("Tag", tag);
}

void TfrmMain::setValidText(const QString& text)
{
    Label5->setText(text);
}

void TfrmMain::setInvalidText(const QString& text)
{
    Label7->setText(text);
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

void TfrmMain::setProgressVisible(bool visible)
{
    pb1->setVisible(visible);
}

void TfrmMain::setProgressMax(int max)
{
    pb1->setMaximum(max);
}

void TfrmMain::setProgressPos(int pos)
{
    pb1->setValue(pos);
}

void TfrmMain::showError(const QString& message)
{
    MessageBox::showError(message);
}

bool TfrmMain::askGoOnWithoutNetwork(int silentHosts)
{
    return MessageBox::askQuestion(tr("网络似乎不可用…\n\n最近 %1 "
                                      "个不同的网站都没有任何响应，可能是网络断开了，而不是这些网站失效了。\n"
                                      "继续检测并勾选这些链接，还是停止检测、不勾选它们？")
                                       .arg(silentHosts),
                                   tr("继续并勾选"), tr("停止，不勾选"));
}

void TfrmMain::showProxyFailure(const QString& message)
{
    MessageBox::showWarning(message);
}
