#include "HeadlessBrowser.h"

#include <QDeadlineTimer>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QStandardPaths>

#include <cerrno>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

namespace {

// A pipe end away from the numbers 3 and 4, which the browser's end must take.
int highFd(int fd)
{
    const int moved = ::fcntl(fd, F_DUPFD_CLOEXEC, 10);
    ::close(fd);
    return moved;
}

} // namespace

HeadlessBrowser::HeadlessBrowser() = default;

HeadlessBrowser::~HeadlessBrowser()
{
    if (m_process && m_process->state() != QProcess::NotRunning) {
        QString ignored;
        int id = 0;
        send(QStringLiteral("Browser.close"), QJsonObject(), false, &id, &ignored);
        if (!m_process->waitForFinished(5000)) {
            m_process->kill();
            m_process->waitForFinished(5000);
        }
    }
    if (m_toBrowser >= 0)
        ::close(m_toBrowser);
    if (m_fromBrowser >= 0)
        ::close(m_fromBrowser);
}

QString HeadlessBrowser::find(QString *why)
{
    const QString chosen = qEnvironmentVariable("TRELVO_CHROMIUM");
    if (!chosen.isEmpty()) {
        if (QFileInfo(chosen).isExecutable())
            return chosen;
        if (why)
            *why = QStringLiteral("TRELVO_CHROMIUM names %1, which is no program").arg(chosen);
        return QString();
    }
    for (const QString &name : {QStringLiteral("chromium"), QStringLiteral("chromium-browser"), QStringLiteral("google-chrome")}) {
        const QString path = QStandardPaths::findExecutable(name);
        if (!path.isEmpty())
            return path;
    }
    if (why)
        *why = QStringLiteral("no chromium on PATH (Debian: apt-get install chromium; or set TRELVO_CHROMIUM)");
    return QString();
}

bool HeadlessBrowser::start(int width, int height, QString *error)
{
    const QString program = find(error);
    if (program.isEmpty())
        return false;
    m_profile = std::make_unique<QTemporaryDir>();
    int in[2], out[2];
    if (::pipe(in) != 0 || ::pipe(out) != 0) {
        *error = QStringLiteral("pipe: ") + QString::fromLocal8Bit(strerror(errno));
        return false;
    }
    const int childIn = highFd(in[0]), childOut = highFd(out[1]);
    m_toBrowser = highFd(in[1]);
    m_fromBrowser = highFd(out[0]);

    QStringList args{QStringLiteral("--headless"),
                     QStringLiteral("--disable-gpu"),
                     QStringLiteral("--disable-quic"),
                     QStringLiteral("--no-first-run"),
                     QStringLiteral("--disable-background-networking"),
                     QStringLiteral("--disable-component-update"),
                     QStringLiteral("--disable-sync"),
                     QStringLiteral("--disable-dev-shm-usage"),
                     QStringLiteral("--user-data-dir=") + m_profile->path(),
                     QStringLiteral("--window-size=%1,%2").arg(width).arg(height),
                     QStringLiteral("--remote-debugging-pipe")};
    // The sandbox does not start as root; nobody else needs it turned off.
    if (::geteuid() == 0)
        args << QStringLiteral("--no-sandbox");
    args << QStringLiteral("about:blank");

    m_process = std::make_unique<QProcess>();
    m_process->setStandardOutputFile(QProcess::nullDevice());
    m_process->setStandardErrorFile(m_profile->filePath(QStringLiteral("stderr.txt")));
    m_process->setChildProcessModifier([childIn, childOut] {
        // dup2 leaves the new numbers open across exec.
        ::dup2(childIn, 3);
        ::dup2(childOut, 4);
    });
    m_process->start(program, args);
    const bool started = m_process->waitForStarted(kWaitMs);
    ::close(childIn);
    ::close(childOut);
    if (!started) {
        *error = QStringLiteral("%1 did not start: %2").arg(program, m_process->errorString());
        return false;
    }

    const QJsonObject target = call(QStringLiteral("Target.createTarget"),
                                    QJsonObject{{QStringLiteral("url"), QStringLiteral("about:blank")}}, error);
    if (!error->isEmpty())
        return false;
    const QJsonObject attached = call(QStringLiteral("Target.attachToTarget"),
                                      QJsonObject{{QStringLiteral("targetId"), target.value(QLatin1String("targetId"))},
                                                  {QStringLiteral("flatten"), true}},
                                      error);
    if (!error->isEmpty())
        return false;
    m_session = attached.value(QLatin1String("sessionId")).toString();
    // A command's answer may be an empty object: error tells failure.
    for (const QString &domain : {QStringLiteral("Page"), QStringLiteral("Runtime"), QStringLiteral("Log"), QStringLiteral("Network")}) {
        call(domain + QStringLiteral(".enable"), QJsonObject(), error);
        if (!error->isEmpty())
            return false;
    }
    call(QStringLiteral("Emulation.setDeviceMetricsOverride"),
         QJsonObject{{QStringLiteral("width"), width}, {QStringLiteral("height"), height},
                     {QStringLiteral("deviceScaleFactor"), 1}, {QStringLiteral("mobile"), false}},
         error);
    return error->isEmpty();
}

bool HeadlessBrowser::send(const QString &method, const QJsonObject &params, bool onPage, int *id, QString *error)
{
    *id = ++m_nextId;
    QJsonObject message{{QStringLiteral("id"), *id}, {QStringLiteral("method"), method}, {QStringLiteral("params"), params}};
    if (onPage && !m_session.isEmpty())
        message.insert(QStringLiteral("sessionId"), m_session);
    QByteArray bytes = QJsonDocument(message).toJson(QJsonDocument::Compact);
    bytes.append('\0');
    qsizetype written = 0;
    while (written < bytes.size()) {
        const ssize_t n = ::write(m_toBrowser, bytes.constData() + written, size_t(bytes.size() - written));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            *error = QStringLiteral("the browser does not read its pipe: ") + QString::fromLocal8Bit(strerror(errno));
            return false;
        }
        written += n;
    }
    return true;
}

bool HeadlessBrowser::readMessage(QJsonObject &message, int timeoutMs, QString *error)
{
    QDeadlineTimer deadline(timeoutMs);
    for (;;) {
        const qsizetype end = m_buffer.indexOf('\0');
        if (end >= 0) {
            message = QJsonDocument::fromJson(m_buffer.left(end)).object();
            m_buffer.remove(0, end + 1);
            return true;
        }
        pollfd p{m_fromBrowser, POLLIN, 0};
        const int ready = ::poll(&p, 1, int(qMax<qint64>(0, deadline.remainingTime())));
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready == 0) {
            *error = QStringLiteral("the browser did not answer within %1 ms").arg(timeoutMs);
            return false;
        }
        char chunk[65536];
        const ssize_t n = ::read(m_fromBrowser, chunk, sizeof chunk);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            *error = QStringLiteral("the browser ended");
            return false;
        }
        m_buffer.append(chunk, n);
    }
}

void HeadlessBrowser::take(const QJsonObject &message)
{
    const QString method = message.value(QLatin1String("method")).toString();
    const QJsonObject params = message.value(QLatin1String("params")).toObject();
    if (method.isEmpty())
        return;
    m_seenEvents << method;
    if (method == QLatin1String("Runtime.exceptionThrown")) {
        const QJsonObject details = params.value(QLatin1String("exceptionDetails")).toObject();
        m_problems << QStringLiteral("exception: ") + details.value(QLatin1String("text")).toString() + QLatin1Char(' ')
                + details.value(QLatin1String("exception")).toObject().value(QLatin1String("description")).toString();
    } else if (method == QLatin1String("Runtime.consoleAPICalled")) {
        const QString type = params.value(QLatin1String("type")).toString();
        if (type == QLatin1String("error") || type == QLatin1String("assert"))
            m_problems << QStringLiteral("console ") + type + QStringLiteral(": ")
                    + QString::fromUtf8(QJsonDocument(params.value(QLatin1String("args")).toArray()).toJson(QJsonDocument::Compact));
    } else if (method == QLatin1String("Log.entryAdded")) {
        const QJsonObject entry = params.value(QLatin1String("entry")).toObject();
        if (entry.value(QLatin1String("level")).toString() == QLatin1String("error")
            || entry.value(QLatin1String("source")).toString() == QLatin1String("security"))
            m_problems << QStringLiteral("log ") + entry.value(QLatin1String("source")).toString() + QStringLiteral(": ")
                    + entry.value(QLatin1String("text")).toString();
    } else if (method == QLatin1String("Network.requestWillBeSent")) {
        m_requests << params.value(QLatin1String("request")).toObject().value(QLatin1String("url")).toString();
    }
}

QJsonObject HeadlessBrowser::await(int id, const QString &event, QString *error)
{
    QDeadlineTimer deadline(kWaitMs);
    if (id == 0 && m_seenEvents.contains(event))
        return QJsonObject{{QStringLiteral("method"), event}};
    for (;;) {
        QJsonObject message;
        if (!readMessage(message, int(qMax<qint64>(1, deadline.remainingTime())), error))
            return QJsonObject();
        take(message);
        if (id != 0 && message.value(QLatin1String("id")).toInt() == id) {
            if (message.contains(QLatin1String("error"))) {
                *error = QString::fromUtf8(QJsonDocument(message.value(QLatin1String("error")).toObject()).toJson(QJsonDocument::Compact));
                return QJsonObject();
            }
            error->clear();
            return message.value(QLatin1String("result")).toObject();
        }
        if (id == 0 && message.value(QLatin1String("method")).toString() == event)
            return message;
    }
}

QJsonObject HeadlessBrowser::call(const QString &method, const QJsonObject &params, QString *error)
{
    int id = 0;
    if (!send(method, params, !method.startsWith(QLatin1String("Target.")), &id, error))
        return QJsonObject();
    return await(id, QString(), error);
}

bool HeadlessBrowser::open(const QString &url, QString *error)
{
    m_seenEvents.clear();
    const QJsonObject result = call(QStringLiteral("Page.navigate"), QJsonObject{{QStringLiteral("url"), url}}, error);
    if (!error->isEmpty())
        return false;
    if (result.contains(QLatin1String("errorText"))) {
        *error = result.value(QLatin1String("errorText")).toString();
        return false;
    }
    return !await(0, QStringLiteral("Page.loadEventFired"), error).isEmpty();
}

QJsonValue HeadlessBrowser::evaluate(const QString &expression, QString *error)
{
    const QJsonObject result = call(QStringLiteral("Runtime.evaluate"),
                                    QJsonObject{{QStringLiteral("expression"), expression},
                                                {QStringLiteral("returnByValue"), true},
                                                {QStringLiteral("awaitPromise"), true}},
                                    error);
    if (result.contains(QLatin1String("exceptionDetails"))) {
        *error = QString::fromUtf8(QJsonDocument(result.value(QLatin1String("exceptionDetails")).toObject()).toJson(QJsonDocument::Compact));
        return QJsonValue(QJsonValue::Undefined);
    }
    return result.value(QLatin1String("result")).toObject().value(QLatin1String("value"));
}

QByteArray HeadlessBrowser::screenshot(QString *error)
{
    const QJsonObject metrics = call(QStringLiteral("Page.getLayoutMetrics"), QJsonObject(), error);
    const QJsonObject size = metrics.value(QLatin1String("cssContentSize")).toObject();
    const QJsonObject shot = call(QStringLiteral("Page.captureScreenshot"),
                                  QJsonObject{{QStringLiteral("format"), QStringLiteral("png")},
                                              {QStringLiteral("captureBeyondViewport"), true},
                                              {QStringLiteral("clip"),
                                               QJsonObject{{QStringLiteral("x"), 0}, {QStringLiteral("y"), 0},
                                                           {QStringLiteral("width"), size.value(QLatin1String("width"))},
                                                           {QStringLiteral("height"), size.value(QLatin1String("height"))},
                                                           {QStringLiteral("scale"), 1}}}},
                                  error);
    return QByteArray::fromBase64(shot.value(QLatin1String("data")).toString().toLatin1());
}

QByteArray HeadlessBrowser::printToPdf(QString *error)
{
    const QJsonObject pdf = call(QStringLiteral("Page.printToPDF"),
                                 QJsonObject{{QStringLiteral("printBackground"), true}, {QStringLiteral("preferCSSPageSize"), true}},
                                 error);
    return QByteArray::fromBase64(pdf.value(QLatin1String("data")).toString().toLatin1());
}
