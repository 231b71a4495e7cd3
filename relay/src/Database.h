// The relay's database: one code path through QtSql, the driver chosen by a
// database URL (sqlite:PATH or postgresql://USER:PASSWORD@HOST:PORT/NAME).
// The schema is created and migrated at start. Every statement is
// parameterised.
#pragma once

#include <QSqlDatabase>
#include <QSqlQuery>
#include <QString>
#include <QVariantList>

#include <optional>

namespace relay {

class Database
{
public:
    Database() = default;
    ~Database();
    Database(const Database &) = delete;
    Database &operator=(const Database &) = delete;

    /// Opens the database of `url` and brings its schema up to date.
    /// Returns false with a message (never holding a password) in `error`.
    bool open(const QString &url, QString *error);
    bool isPostgres() const { return m_postgres; }
    /// The URL with any password replaced, for logs.
    static QString redactedUrl(const QString &url);

    /// Runs `sql` with positional `?` placeholders bound to `values`.
    /// Returns the executed query, or nothing on error (logged without the
    /// bound values).
    std::optional<QSqlQuery> exec(const QString &sql, const QVariantList &values = {});

    bool transaction();
    bool commit();
    void rollback();

    /// The schema version after migration.
    int schemaVersion();

private:
    bool migrate(QString *error);

    QSqlDatabase m_db;
    QString m_connectionName;
    bool m_postgres = false;
    bool m_inTransaction = false;
};

} // namespace relay
