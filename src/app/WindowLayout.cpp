// The main window's layout at any size: the areas of the default layout stretched with the
// window, and its first place on the screen.

#include "TfrmMain.h"

#include "BrowserPane.h"
#include "WindowGeometry.h"
#include "WindowSettings.h"

#include <QComboBox>
#include <QGroupBox>
#include <QGuiApplication>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QResizeEvent>
#include <QScreen>
#include <QStyle>
#include <QTableView>
#include <QTreeView>

#include <algorithm>

using namespace WindowGeometry;

namespace {

// Below this the title and URL columns do not give up more of their width to a narrower grid.
constexpr int MinimumTextColumnWidth = 60;
// Between the check area and the browse area.
constexpr int AreaGap = ClientWidth - CheckAreaWidth - BrowseAreaWidth;
constexpr int StatusPanesWidth = 329 + 224;
// The count of rows shown, between the cell readout and the credit.
constexpr int ShownCountWidth = 170;
// The filter bar over the grid, and the space between it and the grid.
constexpr int FilterBarHeight = 22;
constexpr int FilterBarGap = 3;
constexpr int VerdictChoiceWidth = 100;

// part of total in the proportion that the default layout gives it.
int share(int total, int defaultPart, int defaultTotal)
{
    return int((qint64(total) * defaultPart + defaultTotal / 2) / defaultTotal);
}

} // namespace

QSize TfrmMain::minimumWindowSize() const
{
    return {MinimumWidth, MinimumHeight + menuBarHeight()};
}

void TfrmMain::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    layoutAreas();
}

void TfrmMain::layoutAreas()
{
    const int w = width();
    const int h = height();
    // The menu bar above everything; the areas below it as they are laid out without one.
    const int menuHeight = menuBarHeight();
    m_menuBar->setGeometry(0, 0, w, menuHeight);
    pnl1->setGeometry(0, menuHeight, w, BandHeight);
    RzStatusBar1->setGeometry(0, h - StatusHeight, w, StatusHeight);
    RzStatusPane4->setGeometry(StatusPanesWidth, 0, ShownCountWidth, StatusHeight);
    RzStatusPane3->setGeometry(StatusPanesWidth + ShownCountWidth, 0,
                               std::max(0, w - StatusPanesWidth - ShownCountWidth), StatusHeight);

    // The check and browse areas share the width as they do at the default size.
    const int areaTop = menuHeight + BandHeight;
    const int areaHeight = h - areaTop - StatusHeight;
    const int checkWidth = share(w - AreaGap, CheckAreaWidth, CheckAreaWidth + BrowseAreaWidth);
    const int browseWidth = w - AreaGap - checkWidth;
    RzGroupBox3->setGeometry(0, areaTop, checkWidth, areaHeight);
    RzGroupBox4->setGeometry(w - browseWidth, areaTop, browseWidth, areaHeight);

    // The folder tree above the grid, both in the proportion of the default layout.
    const int innerWidth = checkWidth - 2 * AreaMargin;
    const int treeTop = GroupCaptionHeight + AreaMargin;
    const int defaultSpace = AreaHeight - treeTop - 2 * AreaMargin;
    const int gridSpace = share(areaHeight - treeTop - 2 * AreaMargin, GridHeight, defaultSpace);
    const int barTop = areaHeight - AreaMargin - gridSpace;
    rCheckTreeView1->setGeometry(AreaMargin, treeTop, innerWidth, barTop - AreaMargin - treeTop);
    // The filter bar takes the top of the grid's room: the field, and the verdict at its right.
    const int choiceLeft = AreaMargin + innerWidth - VerdictChoiceWidth;
    Edit6->setGeometry(AreaMargin, barTop, choiceLeft - FilterBarGap - AreaMargin, FilterBarHeight);
    cbb2->setGeometry(choiceLeft, barTop, VerdictChoiceWidth, FilterBarHeight);
    const int gridTop = barTop + FilterBarHeight + FilterBarGap;
    const int gridHeight = gridSpace - FilterBarHeight - FilterBarGap;
    // What the grid gains or loses in width goes to the title and URL columns, which the user
    // may have widened or narrowed by hand meanwhile.
    const int widthChange = innerWidth - AdvStringGrid1->width();
    if (widthChange != 0) {
        const int title = AdvStringGrid1->columnWidth(3) + widthChange / 2;
        const int url = AdvStringGrid1->columnWidth(4) + widthChange - widthChange / 2;
        AdvStringGrid1->setColumnWidth(3, std::max(MinimumTextColumnWidth, title));
        AdvStringGrid1->setColumnWidth(4, std::max(MinimumTextColumnWidth, url));
    }
    AdvStringGrid1->setGeometry(AreaMargin, gridTop, innerWidth, gridHeight);

    const int top = GroupCaptionHeight + 2;
    Panel1->setGeometry(2, top, browseWidth - 4, CaptionStripHeight);
    WkeWebbrowser1->setGeometry(2, top + CaptionStripHeight, browseWidth - 4,
                                areaHeight - top - CaptionStripHeight - 2);
}

void TfrmMain::placeOnScreen()
{
    if (const std::optional<WindowSettings::Place> kept =
            m_settings ? m_settings->restoredPlace() : std::nullopt) {
        setGeometry(kept->geometry);
        if (kept->maximized)
            setWindowState(windowState() | Qt::WindowMaximized);
        return;
    }
    const QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen)
        return;
    // The default size, as much of it as the screen holds (at a large scale factor the screen
    // may be smaller than the window), centred.
    const QRect area = screen->availableGeometry();
    const QSize frame = frameGeometry().size() - size();
    const QSize fitting = QSize(ClientWidth, ClientHeight + menuBarHeight())
                              .boundedTo(area.size() - frame)
                              .expandedTo(minimumSize());
    setGeometry(QStyle::alignedRect(Qt::LeftToRight, Qt::AlignCenter, fitting, area));
}
