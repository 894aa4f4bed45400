#pragma once

#include "app/ErrorBox.h"
#include "store/SqliteQuery.h"
#include "store/TDataModule1.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

// A store in a temporary folder with the table the build would have made, and the error box
// recorded instead of shown.
struct AppFixture
{
    QTemporaryDir dir;
    std::unique_ptr<TDataModule1> store;
    QString errorText;
    int errorCount = 0;

    explicit AppFixture(bool withTable = true)
    {
        store = std::make_unique<TDataModule1>(dir.filePath(QStringLiteral("favorites.db")));
        if (withTable) {
            QFile schema(QStringLiteral(QV_SCHEMA_FILE));
            if (!schema.open(QIODevice::ReadOnly))
                qFatal("cannot read the schema");
            const QStringList statements = QString::fromUtf8(schema.readAll()).split(QLatin1Char(';'));
            for (const QString& statement : statements) {
                QString sql;
                for (const QString& line : statement.split(QLatin1Char('\n')))
                    if (!line.trimmed().startsWith(QLatin1String("--")))
                        sql += line + QLatin1Char('\n');
                if (sql.trimmed().isEmpty())
                    continue;
                store->fdqry1.setSql(sql);
                store->fdqry1.execSql();
            }
        }
        ErrorBox::setRecorder(&errorText, &errorCount);
    }
    ~AppFixture() { ErrorBox::setRecorder(nullptr, nullptr); }
};
