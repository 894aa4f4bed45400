#include "TDataModule1.h"

#include <QFile>

// Resources of an object library reach the program through a static archive, which keeps them
// only when something refers to them.
static void initStoreResources()
{
    Q_INIT_RESOURCE(store);
}

TDataModule1::TDataModule1(int busyTimeoutMs) : con1(busyTimeoutMs), fdqry1(con1), fdqry2(con1) {}

TDataModule1::TDataModule1(const QString& path, int busyTimeoutMs) : TDataModule1(busyTimeoutMs)
{
    open(path);
}

QString TDataModule1::schemaScript()
{
    initStoreResources();
    QFile file(QStringLiteral(":/quorvane/schema.sql"));
    if (!file.open(QIODevice::ReadOnly))
        throw StoreError(QStringLiteral("Cannot read the store's schema: ") + file.errorString());
    return QString::fromUtf8(file.readAll());
}

void TDataModule1::open(const QString& path)
{
    con1.close();
    con1.open(path);
}

void TDataModule1::openCreating(const QString& path)
{
    open(path);
    con1.execScript(schemaScript());
}

void TDataModule1::StmtClearAll()
{
    fdqry1.setSql(QStringLiteral("delete from favorites"));
    fdqry1.execSql();
}

void TDataModule1::StmtInsertLink(const QString& id, const QString& type, const QString& name,
                                  const QString& url)
{
    // The text never changes, so the query compiles it once for a whole import.
    fdqry1.setSql(QStringLiteral("insert into favorites (id,type,name,url) values(:v1,:v3,:v2,:v4)"));
    fdqry1.prepare();
    fdqry1.bindValue(QStringLiteral("v1"), id);
    fdqry1.bindValue(QStringLiteral("v3"), type);
    fdqry1.bindValue(QStringLiteral("v2"), name);
    fdqry1.bindValue(QStringLiteral("v4"), url);
    fdqry1.execSql();
}

SqliteQuery& TDataModule1::StmtFindByName(const QString& title)
{
    fdqry2.setSql(QStringLiteral("select * from favorites where name=:v1"));
    fdqry2.bindValue(QStringLiteral("v1"), title);
    fdqry2.open();
    return fdqry2;
}

SqliteQuery& TDataModule1::StmtFindById(const QString& id)
{
    fdqry2.setSql(QStringLiteral("select * from favorites where id=:v1"));
    fdqry2.bindValue(QStringLiteral("v1"), id);
    fdqry2.open();
    return fdqry2;
}

SqliteQuery& TDataModule1::StmtSelectDuplicates()
{
    fdqry1.setSql(QStringLiteral("select id,type,name,url from favorites where url in "
                                 "(select url from favorites group by url HAVING count(*) >=2 ) "
                                 "ORDER BY url,name"));
    fdqry1.open();
    return fdqry1;
}

void TDataModule1::StmtDeleteById(const QString& id)
{
    fdqry1.setSql(QStringLiteral("delete from favorites where id=:v1"));
    fdqry1.bindValue(QStringLiteral("v1"), id);
    fdqry1.execSql();
}

SqliteQuery& TDataModule1::StmtSelectAll()
{
    fdqry1.setSql(QStringLiteral("select * from favorites"));
    fdqry1.open();
    return fdqry1;
}
