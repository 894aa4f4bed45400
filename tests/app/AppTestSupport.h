#pragma once

#include "app/MessageBox.h"
#include "store/SqliteQuery.h"
#include "store/TDataModule1.h"

#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

// A store in a temporary folder with the table the build would have made, and the message boxes
// recorded instead of shown.
struct AppFixture
{
    QTemporaryDir dir;
    std::unique_ptr<TDataModule1> store;
    QString errorText;
    int errorCount = 0;
    QString infoText;
    int infoCount = 0;
    // The question asked before a removal, the last one.
    QString removalQuestion;

    explicit AppFixture(bool withTable = true)
    {
        store = std::make_unique<TDataModule1>(dir.filePath(QStringLiteral("favorites.db")));
        if (withTable) {
            QFile schema(QStringLiteral(QV_SCHEMA_FILE));
            if (!schema.open(QIODevice::ReadOnly))
                qFatal("cannot read the schema");
            store->con1.execScript(QString::fromUtf8(schema.readAll()));
        }
        MessageBox::setAutoAnswer([this](MessageBox::Kind kind, const QString& text) {
            if (kind == MessageBox::Error) {
                errorText = text;
                ++errorCount;
            } else if (kind == MessageBox::RemovalQuestion) {
                removalQuestion = text;
            } else {
                infoText = text;
                ++infoCount;
            }
        });
    }
    ~AppFixture() { MessageBox::setAutoAnswer({}); }
};

// The dead-link file's removal times, which go with the clock, as "检测时间: T".
inline QByteArray withoutRemovalTimes(const QByteArray& bytes)
{
    static const QRegularExpression time(QStringLiteral("检测时间: \\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d"));
    const QByteArray bom = bytes.startsWith("\xEF\xBB\xBF") ? QByteArray("\xEF\xBB\xBF") : QByteArray();
    return bom +
           QString::fromUtf8(bytes.mid(bom.size())).replace(time, QStringLiteral("检测时间: T")).toUtf8();
}

// The dead-link file only grows, so a test that reads it starts without one: the file at path
// and the names beside it that earlier runs may have left.
inline void removeDeadLinkFiles(const QString& path)
{
    QFile::remove(path);
    const QString stem = path.chopped(int(QStringLiteral(".html").size()));
    for (int n = 2; n <= 9; ++n)
        QFile::remove(stem + QStringLiteral("-%1.html").arg(n));
}
