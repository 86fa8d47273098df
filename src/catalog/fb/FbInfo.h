#pragma once

#include "catalog/fb/FbError.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

// The database information request for the attachments of a database.
class FbInfo
{
public:
    // Attaches with only the user name and the password, asks for the user names of all
    // attachments (its own included, one entry per attachment, in the server's order)
    // and detaches, also when the request fails.
    static QStringList attachmentUserNames(const QString &database, const QString &user, const QString &password);
    // The size in bytes of the database's pages, through an attachment of its own.
    static int pageSize(const QString &database, const QString &user, const QString &password);

    // The step of request() that failed, with every message the client gave for it.
    class Failure : public FbError
    {
    public:
        enum Step { Attach, Info, Detach };
        Failure(Step step, const QStringList &clientLines, const FbError &error)
            : FbError(error), m_step(step), m_clientLines(clientLines) {}
        Step step() const { return m_step; }
        const QStringList &clientLines() const { return m_clientLines; }

    private:
        Step m_step;
        QStringList m_clientLines;
    };

    // One information request in one go: attaches with the caller's database parameter
    // block, sends the items, returns the answer buffer of answerSize bytes as the server
    // filled it, and detaches, also when the request failed. Throws Failure.
    static QByteArray request(const QString &database, const QByteArray &dpb, const QByteArray &items,
                              int answerSize);
};
