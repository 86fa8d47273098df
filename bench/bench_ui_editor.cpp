// The script editor on a large script: the time from opening the file to the first paint,
// a jump to the last line (which colours everything above it), and the longest pause of
// the window while typing at the end, each against the same file in a plain
// QPlainTextEdit. The script is the pair bench_parser parses, joined into one file.

#include "BenchUtil.h"
#include "ScriptGenerator.h"

#include "editor/ui/EditorMemo.h"
#include "editor/ui/TfrmEditorFr.h"
#include "script/ScriptFormat.h"
#include "shared/Operator.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTextBlock>

#include <cstdio>
#include <functional>

namespace {

class SilentOperator : public Operator
{
public:
    Button showBox(Icon, const QString &text, int, Button def) override
    {
        std::fprintf(stderr, "box: %s\n", qPrintable(text));
        return def;
    }
    bool askText(const QString &, const QString &, QString &) override { return false; }
    QString chooseFolder(const QString &, const QString &) override { return QString(); }
    QString chooseOpenFile(const QString &, const QStringList &, const QString &) override { return QString(); }
};

// Counts the paints a widget has finished.
class PaintWatch : public QObject
{
public:
    explicit PaintWatch(QWidget *w) : m_w(w) { w->installEventFilter(this); }
    int paints = 0;

protected:
    bool eventFilter(QObject *o, QEvent *e) override
    {
        if (o == m_w && e->type() == QEvent::Paint)
            ++paints;
        return false;
    }

private:
    QWidget *m_w;
};

// Runs the window's events until the watched widget has painted once more (the paint is
// handled inside processEvents, so it is done when this returns).
void waitForPaint(PaintWatch &watch)
{
    const int before = watch.paints;
    QElapsedTimer guard;
    guard.start();
    while (watch.paints == before && guard.elapsed() < 30000)
        QCoreApplication::processEvents(QEventLoop::AllEvents);
}

double ms(const QElapsedTimer &t)
{
    return t.nsecsElapsed() / 1e6;
}

struct Figures {
    QList<double> open, jump, gap;
};

// Types the characters at the end, one key at a time as the window receives them; the
// longest time from a key to its painted result.
double typeAtEnd(QWidget *target, PaintWatch &watch, int keys)
{
    double longest = 0;
    const QString text = QStringLiteral("SELECT * FROM ARTIKLI WHERE ID = 1;\n");
    for (int i = 0; i < keys; ++i) {
        const QChar c = text.at(i % text.size());
        const int key = c == QLatin1Char('\n') ? Qt::Key_Return : int(c.toUpper().unicode());
        QElapsedTimer t;
        t.start();
        QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, c == QLatin1Char('\n') ? QString() : QString(c));
        QCoreApplication::sendEvent(target, &press);
        QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, c == QLatin1Char('\n') ? QString() : QString(c));
        QCoreApplication::sendEvent(target, &release);
        waitForPaint(watch);
        longest = qMax(longest, ms(t));
    }
    return longest;
}

void runEditor(const QString &path, Figures &f, int keys)
{
    SilentOperator op;
    QElapsedTimer t;
    t.start();
    auto *page = new TfrmEditorFr(&op);
    page->resize(1100, 800);
    PaintWatch watch(page->memo()->viewport());
    page->show();
    page->LoadFile(path);
    waitForPaint(watch);
    f.open << ms(t);

    page->memo()->setFocus();
    t.start();
    page->memo()->SendScintilla(QsciScintillaBase::SCI_DOCUMENTEND);
    waitForPaint(watch);
    f.jump << ms(t);

    f.gap << typeAtEnd(page->memo(), watch, keys);
    if (page->memo()->lines() < 2)
        std::fprintf(stderr, "the editor holds no text\n");
    delete page;
    QCoreApplication::processEvents();
}

void runPlain(const QString &path, Figures &f, int keys)
{
    QElapsedTimer t;
    t.start();
    auto *edit = new QPlainTextEdit;
    edit->resize(1100, 800);
    PaintWatch watch(edit->viewport());
    edit->show();
    edit->setPlainText(ScriptFormat::readTextFile(path));
    waitForPaint(watch);
    f.open << ms(t);

    edit->setFocus();
    t.start();
    edit->moveCursor(QTextCursor::End);
    edit->ensureCursorVisible();
    waitForPaint(watch);
    f.jump << ms(t);

    f.gap << typeAtEnd(edit, watch, keys);
    delete edit;
    QCoreApplication::processEvents();
}

void report(const char *what, const QList<double> &ours, const QList<double> &plain, const char *goal)
{
    auto minmax = [](const QList<double> &v) {
        return std::make_pair(*std::min_element(v.begin(), v.end()), *std::max_element(v.begin(), v.end()));
    };
    const auto [omin, omax] = minmax(ours);
    const auto [pmin, pmax] = minmax(plain);
    std::printf("%-22s editor %8.1f ms (%.1f..%.1f)   QPlainTextEdit %8.1f ms (%.1f..%.1f)   ratio %.2f %s\n", what,
                median(ours), omin, omax, median(plain), pmin, pmax, median(ours) / median(plain), goal);
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && qEnvironmentVariableIsEmpty("DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QStringList args = app.arguments().mid(1);
    int versions = 20000, reps = 5, keys = 300;
    for (qsizetype i = 0; i + 1 < args.size(); i += 2) {
        if (args[i] == QLatin1String("--versions")) versions = args[i + 1].toInt();
        else if (args[i] == QLatin1String("--reps")) reps = qMax(1, args[i + 1].toInt());
        else if (args[i] == QLatin1String("--keys")) keys = qMax(1, args[i + 1].toInt());
    }
    QTemporaryDir tmp;
    const GeneratedScripts g = generateScripts(tmp.path(), versions, 2024);
    // One file of the pair's size: the Config script followed by the Firma script.
    const QString path = tmp.filePath(QStringLiteral("script.txt"));
    {
        QFile out(path), a(g.configPath), b(g.firmaPath);
        if (!out.open(QIODevice::WriteOnly) || !a.open(QIODevice::ReadOnly) || !b.open(QIODevice::ReadOnly))
            return 1;
        out.write(a.readAll());
        out.write(b.readAll());
    }
    const qint64 bytes = QFileInfo(path).size();
    std::printf("script: %.1f MB, %lld lines; platform %s; %d runs, %d keys typed per run\n", bytes / 1e6,
                g.scriptLines, qPrintable(QGuiApplication::platformName()), reps, keys);

    printLoad("at the start");
    Figures ours, plain;
    // Interleaved: the editor and the plain control in every run.
    for (int i = 0; i < reps; ++i) {
        runEditor(path, ours, keys);
        runPlain(path, plain, keys);
    }
    std::printf("\nmedians of %d runs (min..max)\n", reps);
    report("open to first paint", ours.open, plain.open, "(goal <= 1)");
    report("jump to the last line", ours.jump, plain.jump, "(goal <= 1)");
    report("longest typing gap", ours.gap, plain.gap, "(goal: editor <= 50 ms)");
    printLoad("at the end");
    return 0;
}
