#pragma once

#include "catalog/fb/FbError.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <exception>

// A failed step of TIBAPI (attach, information request, detach), before the client's own
// text replaces it (RaiseClientError).
class EIBAPIError : public std::exception
{
public:
    explicit EIBAPIError(QString message) : m_message(std::move(message)), m_what(m_message.toUtf8()) {}
    const QString &message() const { return m_message; }
    const char *what() const noexcept override { return m_what.constData(); }

private:
    QString m_message;
    QByteArray m_what;
};

// Who is attached to a database: an attachment of its own with only the user name and the
// password, one information request for the user names of all attachments, detach. Used
// before a database is validated and by the window of connected users.
class TIBAPI
{
public:
    // Tags of the database parameter block and of the information request and its answer.
    enum : char { DpbVersion1 = 1, DpbUserName = 28, DpbPassword = 29 };
    enum : char { InfoEnd = 1, InfoTruncated = 2, InfoError = 3, InfoUserNames = 53 };
    static constexpr int DpbCapacity = 1024;
    static constexpr int AnswerSize = 1024;

    // The walked answer: every entry before the first end, truncated or error tag.
    struct Answer {
        int count = 0;
        QStringList users;      // the counted string of every user-names entry, in order
        bool truncated = false; // the walk stopped at tag 2 or at the end of the buffer
    };

    // Number of attachments of the database, the asker's own included; -1 when the path,
    // the user or the password is empty after trimming blanks. The path is used trimmed,
    // the user and the password as passed. Failures throw FbError with the client's text.
    int CountAttachments(const QString &path, const QString &user, const QString &password);
    // Appends the user name of every attachment, one per entry in the server's order, the
    // asker's own included; adds nothing when an argument is empty.
    void ListAttachmentUsers(const QString &path, const QString &user, const QString &password,
                             QStringList &list);

    // Appends tag, length byte and the text's bytes; the text may hold at most 255 bytes and
    // the block at most DpbCapacity (EIBAPIError otherwise).
    static void AddDpbItem(QByteArray &dpb, char tag, const QString &text);
    static Answer WalkAnswer(const QByteArray &answer);
    // Replaces a failed step by an error (FbError) carrying the client's messages, each
    // message that equals the one before it given once, joined by CR LF; the step's own
    // text when the client gave none. The codes are the cause's (the client's failure), so
    // that a caller still tells a lost connection or a shut-down database apart.
    [[noreturn]] static void RaiseClientError(const EIBAPIError &error, const QStringList &clientLines,
                                              const FbError &cause = FbError(QString()));

private:
    Answer ask(const QString &path, const QString &user, const QString &password);
};
