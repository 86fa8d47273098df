#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <memory>

// Headless Chromium driven over its DevTools protocol on a pipe (--remote-debugging-pipe):
// a page is opened, its script runs, and the test reads the DOM and computed styles,
// every script error, console error and policy violation, and every request the page
// made. Every wait has a bound; the browser is ended with the object.
class HeadlessBrowser
{
public:
    HeadlessBrowser();
    ~HeadlessBrowser();
    HeadlessBrowser(const HeadlessBrowser &) = delete;
    HeadlessBrowser &operator=(const HeadlessBrowser &) = delete;

    // The browser to use: TRELVO_CHROMIUM, or chromium (chromium-browser, google-chrome) on
    // PATH. Empty, with why, when there is none.
    static QString find(QString *why);

    // Starts the browser and opens an empty page of the given size.
    bool start(int width, int height, QString *error);
    // Loads the URL and waits for its load event.
    bool open(const QString &url, QString *error);
    // The value of a script expression, run in the page (a promise is awaited).
    QJsonValue evaluate(const QString &expression, QString *error);
    // A command on the page; the result object, or empty with error set.
    QJsonObject call(const QString &method, const QJsonObject &params, QString *error);
    // The whole page as PNG, and printed as PDF.
    QByteArray screenshot(QString *error);
    QByteArray printToPdf(QString *error);

    // Script exceptions, console errors and violations of the page's policy seen so far.
    const QStringList &problems() const { return m_problems; }
    // Every URL the page asked for.
    const QStringList &requests() const { return m_requests; }

    // Waits are bounded by this many milliseconds each.
    static constexpr int kWaitMs = 30000;

private:
    bool send(const QString &method, const QJsonObject &params, bool onPage, int *id, QString *error);
    // Reads messages until the answer to id arrives (or, with id 0, the named event).
    QJsonObject await(int id, const QString &event, QString *error);
    void take(const QJsonObject &message);
    bool readMessage(QJsonObject &message, int timeoutMs, QString *error);

    std::unique_ptr<QProcess> m_process;
    std::unique_ptr<QTemporaryDir> m_profile;
    int m_toBrowser = -1;
    int m_fromBrowser = -1;
    QByteArray m_buffer;
    int m_nextId = 0;
    QString m_session;
    QStringList m_seenEvents;
    QStringList m_problems;
    QStringList m_requests;
};
