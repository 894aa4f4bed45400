/*
 * Runs the main window over a real store in a temporary folder or on a small disk, and turns its
 * visible and stored state into string lists. A test builds the fixture, calls startSession() to
 * import a file and mark some rows, takes a session(), provokes a failure and takes another to
 * compare. Message boxes never show: their texts and counts land in the fixture, where the test
 * reads them.
 */
#pragma once

#include "../support/SmallDisk.h"
#include "AppTestSupport.h"

#include "app/QuorvaneApplication.h"
#include "app/TfrmMain.h"
#include "app/Tfrmdup.h"
#include "views/CheckTreeModel.h"
#include "views/LinkGridModel.h"

#include <QLabel>
#include <QTreeView>

#include <memory>

// Four links in three folders, Docs nested in Work. The extra links follow Home at the top level:
// bookmarkFile(2, 3) adds the titles "xxx0" and "xxx1", so a large titleLength makes a big import
// out of few rows.
inline QByteArray bookmarkFile(int extraLinks = 0, int titleLength = 0)
{
    QByteArray body = "<!DOCTYPE NETSCAPE-Bookmark-file-1>\n"
                      "<META HTTP-EQUIV=\"Content-Type\" CONTENT=\"text/html; charset=UTF-8\">\n<DL><p>\n"
                      "<DT><H3>Work</H3>\n<DL><p>\n"
                      "<DT><A HREF=\"http://mail.example/\">Mail</A>\n"
                      "<DT><H3>Docs</H3>\n<DL><p>\n<DT><A HREF=\"http://wiki.example/\">Wiki</A>\n</DL><p>\n"
                      "<DT><A HREF=\"http://calendar.example/\">Calendar</A>\n"
                      "</DL><p>\n"
                      "<DT><H3>Home</H3>\n<DL><p>\n<DT><A HREF=\"http://news.example/\">News</A>\n</DL><p>\n";
    for (int i = 0; i < extraLinks; ++i)
        body += "<DT><A HREF=\"http://extra.example/" + QByteArray::number(i) + "\">" +
                QByteArray(titleLength, 'x') + QByteArray::number(i) + "</A>\n";
    return body + "</DL><p>\n";
}

// A file that cannot be opened gives "<missing>", which keeps it distinct from an empty one in a
// comparison.
inline QByteArray readAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

// A failed check returns from this function only; the caller carries on, so write() still hands
// back the path.
inline void writeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    QCOMPARE(file.write(bytes), bytes.size());
}

// Everything of the session that a failure must leave alone.
struct Session
{
    QStringList tree;  // level, text, tick and id of every node
    QStringList grid;  // every cell, box, colour and id of every row
    QStringList store; // every row of the store
    QStringList labels;
};

// The window over a store in a folder of its own, which may be a small disk that fills up.
struct SafetyFixture
{
    QTemporaryDir dir;
    // Made for every fixture, even when the store goes to dir.
    SmallDisk disk{2 * 1024 * 1024};
    QString storePath;
    std::unique_ptr<TDataModule1> store;
    std::unique_ptr<TfrmMain> window;
    QString errorText;
    int errorCount = 0;
    QString infoText;
    int infoCount = 0;

    explicit SafetyFixture(bool storeOnSmallDisk)
    {
        storePath = storeOnSmallDisk ? disk.filePath(QStringLiteral("favorites.db"))
                                     : dir.filePath(QStringLiteral("favorites.db"));
        // openRepairing() waits for the smaller of this and its own 1000 ms, so a locked file
        // holds up a test for about 300 ms per wait, at start-up too.
        store = std::make_unique<TDataModule1>(300);
        store->openRepairing(storePath);
        window = std::make_unique<TfrmMain>(store.get());
        removeDeadLinkFiles(window->deadLinkFilePath());
        // The handler captures this, so the destructor has to clear it. Removal questions are not
        // recorded.
        MessageBox::setAutoAnswer([this](MessageBox::Kind kind, const QString& text) {
            if (kind == MessageBox::Error) {
                errorText = text;
                ++errorCount;
            } else if (kind != MessageBox::RemovalQuestion) {
                infoText = text;
                ++infoCount;
            }
        });
        Tfrmdup::setAutoAnswer([](Tfrmdup&) { return int(QDialog::Rejected); });
    }
    // The path is asked of the window, so the files go first; the window holds a plain pointer to
    // the store and must go before it.
    ~SafetyFixture()
    {
        removeDeadLinkFiles(window->deadLinkFilePath());
        window.reset();
        store.reset();
        MessageBox::setAutoAnswer({});
        Tfrmdup::setAutoAnswer({});
    }

    QString write(const QString& name, const QByteArray& bytes)
    {
        const QString path = dir.filePath(name);
        writeFile(path, bytes);
        return path;
    }
    void import(const QString& path)
    {
        QuorvaneApplication::runHandler([&] { window->TFfile({path}); });
    }
    // The first row with this title, searched from row 1, or -1 when there is none.
    int rowOf(const QString& title) const
    {
        for (int r = 1; r < window->linkGrid().gridRowCount(); ++r)
            if (window->linkGrid().cell(LinkGridModel::TitleColumn, r) == title)
                return r;
        return -1;
    }
    // An imported file, a check run's marks on two rows and the user's tick on one.
    void startSession()
    {
        import(write(QStringLiteral("base.html"), bookmarkFile()));
        QCOMPARE(errorCount, 0);
        LinkGridModel& grid = window->linkGrid();
        // Marks that the import did not make, so that a snapshot also shows whether a failure
        // wiped them.
        grid.setCell(5, rowOf(QStringLiteral("Mail")), QStringLiteral("√"));
        grid.setFontColor(5, rowOf(QStringLiteral("Mail")), 0x008000);
        grid.setCell(5, rowOf(QStringLiteral("Wiki")), QStringLiteral("×"));
        grid.setFontColor(5, rowOf(QStringLiteral("Wiki")), 0x0000ff);
        grid.setCheckBox(rowOf(QStringLiteral("Wiki")), true);
        window->folderTree().setTicked(window->folderTree().nodeAt(0), true);
    }
    Session session()
    {
        Session s;
        CheckTreeModel& tree = window->folderTree();
        for (int i = 0; i < tree.count(); ++i) {
            CheckTreeModel::Node* node = tree.nodeAt(i);
            s.tree << QStringLiteral("%1 %2 %3 %4")
                          .arg(tree.level(node))
                          .arg(tree.text(node))
                          .arg(tree.isTicked(node))
                          .arg(tree.id(node));
        }
        const LinkGridModel& grid = window->linkGrid();
        // Unlike rowOf(), this includes row 0. Each entry is every cell followed by its colour,
        // then the box, its tick and the row id.
        for (int r = 0; r < grid.gridRowCount(); ++r) {
            QStringList row;
            for (int c = 0; c < LinkGridModel::ColumnCount; ++c)
                row << grid.cell(c, r) << QString::number(grid.fontColor(c, r));
            row << QString::number(grid.hasCheckBox(r)) << QString::number(grid.isChecked(r))
                << QString::number(grid.rowId(r));
            s.grid << row.join(QLatin1Char('|'));
        }
        // On a closed store the statement would throw, so the list stays empty. StmtSelectAll()
        // reuses fdqry1, so a snapshot replaces any result still open there. Entries are id|name,
        // without type or url.
        if (store->con1.isOpen()) {
            for (SqliteQuery& q = store->StmtSelectAll(); !q.eof(); q.next())
                s.store << q.fieldByName(QStringLiteral("id")) + QLatin1Char('|') +
                               q.fieldByName(QStringLiteral("name"));
        }
        // isVisibleTo() tells whether the tree would show if the window did; the fixture itself
        // never shows the window.
        s.labels << window->Label3->text() << window->RzStatusPane1->text()
                 << QString::number(window->rCheckTreeView1->isVisibleTo(window.get()));
        return s;
    }
};
