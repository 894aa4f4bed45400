#pragma once

#include "app/MessageBox.h"
#include "store/SqliteQuery.h"
#include "store/TDataModule1.h"

#include <QFile>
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
            } else {
                infoText = text;
                ++infoCount;
            }
        });
    }
    ~AppFixture() { MessageBox::setAutoAnswer({}); }
};
