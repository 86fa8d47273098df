#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <QVector>

#include <cstdint>
#include <exception>

// A failed call of the Firebird client: the server's interpreted status lines joined by
// CR LF, the SQL code and the first error code of the status vector.
class FbError : public std::exception
{
public:
    explicit FbError(QString text, int sqlCode = 0, qint64 gdsCode = 0);

    // The status vector of a failed client call (ISC_STATUS is intptr_t).
    static FbError fromStatus(const std::intptr_t *status);
    // An error of this program's own that counts as a lost connection (isConnectionLoss):
    // the program gave up a connection the server did not answer on.
    static FbError connectionGivenUp(const QString &text);
    // Every message the client gives for a status vector, in order, repeats included.
    static QStringList statusLines(const std::intptr_t *status);
    // The lines joined by CR LF, a line equal to the one before it dropped: the server
    // repeats a message now and then.
    static QString joinDistinctLines(const QStringList &lines);

    const QString &text() const { return m_text; }
    int sqlCode() const { return m_sqlCode; }
    qint64 gdsCode() const { return m_gdsCode; }
    // Every error code of the status, the first one first (a failed statement's record keeps them).
    const QVector<qint64> &gdsCodes() const { return m_codes; }
    bool hasCode(qint64 code) const { return m_codes.contains(code); }
    const char *what() const noexcept override { return m_what.constData(); }
    // The same error, codes and all, told with another text.
    FbError withText(QString text) const;

    // The connection to the server is gone (network, server shut down or killed, database
    // shut down): nothing sent afterwards reaches the database.
    bool isConnectionLoss() const;
    // Another attachment holds what the statement needs (a record lock, an update
    // conflict, an object in use): the statement may succeed later, it is not at fault.
    bool isLockConflict() const;

    // The call was cancelled on request (a stop, a signal, a time limit): the statement did
    // nothing, its transaction is rolled back.
    bool isCancelled() const;
    // The database is shut down (for everyone, or for every attachment but one).
    bool isShutdown() const;
    // A statement names a column its table does not have; unknownColumn() is the name the
    // server gives with the error (empty for any other error).
    bool isUnknownColumn() const;
    const QString &unknownColumn() const { return m_unknownColumn; }

    // The error codes of a status vector.
    static QVector<qint64> statusCodes(const std::intptr_t *status);

private:
    QString m_text;
    QByteArray m_what;
    int m_sqlCode = 0;
    qint64 m_gdsCode = 0;
    QVector<qint64> m_codes;
    QString m_unknownColumn;
};
