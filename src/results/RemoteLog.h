#pragma once

#include <QByteArray>
#include <QString>

#include <functional>

class CatalogueGateway;
class Operator;

// MD5 of the text's Windows-1250 bytes as 32 lowercase hexadecimal digits.
QString Md5Hex(const QString &text);

// The web notice: a GET of <base>?txt=<[custid] message>&mid=<Md5Hex of that text>, where
// the base comes from the catalogue's PARAMETRI row autoupd_file_url. The endpoint
// accepts a notice by answering with a text that starts with a decimal digit.
class RemoteLog
{
public:
    // Time bounds; the program never waits on a notice for longer than noticeMs.
    struct Limits {
        int requestMs = 10000; // one request, redirects included
        int noticeMs = 35000;  // all tries and pauses together
        int pauseMs = 500;     // after an answer that does not start with a digit
        int tries = 3;
    };

    // What the last WriteRemoteLog did.
    struct Outcome {
        QByteArray address; // as sent; empty when no request was made
        int tries = 0;
        bool accepted = false;
        QString error;      // the error that stopped the notice; empty when none
    };

    explicit RemoteLog(Operator &op);

    // The catalogue to read PARAMETRI from; attached with SYSDBA and the password.
    void setCatalogue(const QString &path, const QString &password);
    // Or a catalogue attachment that is open already (the caller keeps it), read instead.
    void setCatalogue(CatalogueGateway *open) { m_open = open; }
    // Asked while the notice waits: true (the program is to end) ends it at once.
    void setTerminationCheck(std::function<bool()> terminating) { m_terminating = std::move(terminating); }

    // Sends the notice; true when the endpoint accepted it. With reportErrors off nothing
    // is shown (an error still ends the notice).
    bool WriteRemoteLog(const QString &message, bool reportErrors);
    const Outcome &lastOutcome() const { return m_outcome; }

    // The value of autoupd_file_url with its first "/update/update.txt" replaced by
    // "/logs/", and "writelogfile.php" appended.
    static QString BaseAddress(const QString &autoupdFileUrl);
    // The address as it goes out: blanks as %20; the notice text also has the characters
    // that would end or change the query (% & # +) and every byte outside printable
    // ASCII percent-encoded, so the endpoint reads back exactly the text that was
    // digested.
    static QByteArray Address(const QString &base, const QString &custid, const QString &message);
    // One notice over HTTP, as many tries as the limits allow; ended at once (not sent,
    // the request under way aborted, no further try) once terminating says so.
    static Outcome Send(const QByteArray &address, const Limits &limits,
                        const std::function<bool()> &terminating = {});
    // How often a waiting notice looks at the termination check: a signal ends it without
    // a wait anybody notices.
    static constexpr int TerminationLookMs = 20;
    static QString TerminatedText() { return QStringLiteral("Prekinuto signalom za završetak programa"); }

private:
    Operator &m_op;
    QString m_cataloguePath;
    QString m_password;
    CatalogueGateway *m_open = nullptr;
    Limits m_limits;
    std::function<bool()> m_terminating;
    Outcome m_outcome;
};
