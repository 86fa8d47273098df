// Keeps every reader of a run to its events: no code under src/ decides an outcome, a count
// or a status by reading text another part wrote (the log's rows and messages, the summary
// list's lines, a caption of the system).
//
// A line that must read such text all the same (it is its own text, or it is the user's
// filter of what is shown) is let through by the words "reads its own text" in a comment
// on that line, followed by why.

#include <QDirIterator>
#include <QFile>
#include <QRegularExpression>
#include <QTest>

namespace {

struct Rule {
    const char *name;
    QRegularExpression pattern;
    // Files under these folders of src/ may do it: they own that text.
    QStringList owners;
};

const QList<Rule> &rules()
{
    static const QList<Rule> all{
        {"reads the log's rows", QRegularExpression(QStringLiteral("\\blog\\(\\)\\s*\\.\\s*(rows|count|at)\\(")),
         {QStringLiteral("results/")}},
        {"tests a log row's message",
         QRegularExpression(QStringLiteral("\\.Result\\b[^;]*(\\.contains|\\.startsWith|\\.endsWith|\\.indexOf|"
                                           "\\.compare|\\.match|==|!=)|(contains|startsWith|endsWith|indexOf|match)"
                                           "\\([^;]*\\.Result\\b")),
         {}},
        {"matches the log's time stamp",
         QRegularExpression(QStringLiteral("d\\{2\\}\\\\\\\\\\.\\\\\\\\d\\{2\\}\\\\\\\\\\.\\\\\\\\d\\{4\\}")), {}},
        {"takes a failure's row back out of its message",
         QRegularExpression(QStringLiteral("\\\\\\\\\\(\\(?\\\\\\\\d\\+\\)?\\\\\\\\\\) - ")), {}},
        {"reads a summary line back", QRegularExpression(QStringLiteral("SummaryLineAlias\\([^)]*(line|text\\(\\))")),
         {}},
        {"compares with a message the system builds",
         QRegularExpression(QStringLiteral("(==|!=)\\s*[\\w:]*Message\\(|\\w*[Mm]essage(Of)?\\([^;]*\\)\\s*(==|!=)")),
         {}},
    };
    return all;
}

const QString kSilence = QStringLiteral("reads its own text");

// The line's findings: the names of the rules it breaks.
QStringList findings(const QString &relativePath, const QString &line)
{
    QStringList found;
    if (line.contains(kSilence))
        return found;
    const QString code = line.trimmed();
    if (code.startsWith(QLatin1String("//")) || code.startsWith(QLatin1Char('*')))
        return found;
    for (const Rule &rule : rules()) {
        bool owned = false;
        for (const QString &owner : rule.owners)
            owned = owned || relativePath.startsWith(owner);
        if (!owned && rule.pattern.match(line).hasMatch())
            found << QString::fromLatin1(rule.name);
    }
    return found;
}

} // namespace

class TestNoTextDecisions : public QObject
{
    Q_OBJECT
private slots:
    void patternsCatchTheRealCases_data();
    void patternsCatchTheRealCases();
    void sourcesReadNoTextOfAnother();
};

void TestNoTextDecisions::patternsCatchTheRealCases_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("line");
    QTest::addColumn<bool>("flagged");

    // What the run's report, the unattended run and the summary list once did.
    QTest::newRow("log rows scanned for errors")
        << "app/UnattendedRun.cpp" << "    for (int i = rowsBefore; i < s.log().count(); ++i)" << true;
    QTest::newRow("log rows walked") << "app/RunReportRecorder.cpp"
                                     << "    for (const LogRow &r : m_state.log().rows())" << true;
    QTest::newRow("a row's message compared")
        << "app/X.cpp" << "        if (r.Level == LogOk && r.Result.contains(blocked))" << true;
    QTest::newRow("a caption compared")
        << "app/RunReportRecorder.cpp" << "        if (messageOf(r) == blocked)" << true;
    QTest::newRow("a built message compared")
        << "app/X.cpp" << "    if (text == AccessModes::BlockedMessage(alias))" << true;
    QTest::newRow("time stamp stripped")
        << "app/RunReportRecorder.cpp"
        << "    static const QRegularExpression time(QStringLiteral(\"^\\\\d{2}\\\\.\\\\d{2}\\\\.\\\\d{4} \"));" << true;
    QTest::newRow("failure's row parsed")
        << "results/LogRow.cpp"
        << "    static const QRegularExpression failure(QStringLiteral(\"^\\\\((\\\\d+)\\\\) - (.*)$\"));" << true;
    QTest::newRow("summary line parsed") << "results/ui/ErrorsTab.cpp"
                                         << "    const QString alias = SummaryLineAlias(item->text());" << true;
    QTest::newRow("summary line rebuilt") << "results/ErrorResults.cpp"
                                          << "        const QString lineAlias = SummaryLineAlias(line);" << true;

    // What is sound: the log's own rows, its filter, a value compared, a comment.
    QTest::newRow("the log's own rows") << "results/ExecutionLog.cpp" << "    for (int i = 0; i < log().count(); ++i)"
                                        << false;
    QTest::newRow("a level compared") << "app/X.cpp" << "        if (message.level == LogError)" << false;
    QTest::newRow("a message passed on") << "engine/X.cpp" << "    m_events.logRow(alias, message, code, dv, LogError);"
                                         << false;
    QTest::newRow("a comment") << "app/X.cpp" << "    // the report once parsed s.log().rows()" << false;
    QTest::newRow("silenced") << "app/X.cpp"
                              << "    if (r.Result.contains(x)) // reads its own text: the log's own filter" << false;
}

void TestNoTextDecisions::patternsCatchTheRealCases()
{
    QFETCH(QString, path);
    QFETCH(QString, line);
    QFETCH(bool, flagged);
    const QStringList found = findings(path, line);
    QVERIFY2(found.isEmpty() != flagged, qPrintable(line + QStringLiteral(": ") + found.join(QStringLiteral(", "))));
}

void TestNoTextDecisions::sourcesReadNoTextOfAnother()
{
    const QString root = QStringLiteral(TRELVO_SOURCE_DIR) + QStringLiteral("/src/");
    QStringList offences;
    int files = 0;
    QDirIterator it(root, {QStringLiteral("*.cpp"), QStringLiteral("*.h")}, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        QFile f(path);
        QVERIFY2(f.open(QIODevice::ReadOnly), qPrintable(path));
        ++files;
        const QString relative = path.mid(root.size());
        const QStringList lines = QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'));
        for (int i = 0; i < lines.size(); ++i) {
            const QStringList found = findings(relative, lines.at(i));
            if (!found.isEmpty())
                offences << QStringLiteral("src/%1:%2: %3: %4")
                                .arg(relative)
                                .arg(i + 1)
                                .arg(found.join(QStringLiteral(", ")), lines.at(i).trimmed());
        }
    }
    // A wrong root would pass without looking at anything.
    QVERIFY2(files > 100, qPrintable(root));
    QVERIFY2(offences.isEmpty(), qPrintable(offences.join(QLatin1Char('\n'))));
}

QTEST_GUILESS_MAIN(TestNoTextDecisions)
#include "tst_notextdecisions.moc"
