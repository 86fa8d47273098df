#pragma once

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
};
