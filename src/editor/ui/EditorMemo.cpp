#include "editor/ui/EditorMemo.h"

#include <Qsci/qscicommand.h>
#include <Qsci/qscicommandset.h>

#include <QAccessible>
#include <QAccessibleWidget>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QKeyEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QUrl>

namespace {

QStringList localFiles(const QMimeData *mime)
{
    QStringList files;
    if (!mime || !mime->hasUrls())
        return files;
    for (const QUrl &url : mime->urls())
        if (url.isLocalFile())
            files << url.toLocalFile();
    return files;
}

} // namespace

namespace {

// The control's own accessibility counts the characters from the start of the document at
// every key and cursor move, which makes typing in a large script crawl; the editor is
// offered to assistive tools as a plain editable widget instead.
QAccessibleInterface *plainAccessible(const QString &, QObject *object)
{
    auto *memo = qobject_cast<EditorMemo *>(object);
    return memo ? new QAccessibleWidget(memo, QAccessible::EditableText) : nullptr;
}

// The page's own keys. The control binds some of them itself (Ctrl+J joins lines) and
// would take them before the page's shortcuts.
const int PageKeys[] = {
    (Qt::CTRL | Qt::Key_J).toCombined(), (Qt::CTRL | Qt::Key_N).toCombined(),
    (Qt::CTRL | Qt::Key_O).toCombined(), (Qt::CTRL | Qt::Key_S).toCombined(),
    (Qt::CTRL | Qt::Key_P).toCombined(), (Qt::CTRL | Qt::Key_F).toCombined(),
    (Qt::CTRL | Qt::Key_H).toCombined(), int(Qt::Key_F3),
    (Qt::CTRL | Qt::Key_Space).toCombined(),
};

bool isPageKey(int key)
{
    for (int k : PageKeys)
        if (k == key)
            return true;
    return false;
}

} // namespace

EditorMemo::EditorMemo(QWidget *parent) : QsciScintilla(parent)
{
    // After the control's own factory, so that this one is asked first.
    static const bool installed = [] {
        QAccessible::installFactory(plainAccessible);
        return true;
    }();
    Q_UNUSED(installed);
    // No notice of every insertion and deletion either: the control turns each into an
    // accessibility event, again counting from the start. Nothing here needs them.
    SendScintilla(SCI_SETMODEVENTMASK, 0UL);
    for (int key : PageKeys) {
        if (QsciCommand *cmd = standardCommands()->boundTo(key)) {
            if (cmd->key() == key)
                cmd->setKey(0);
            if (cmd->alternateKey() == key)
                cmd->setAlternateKey(0);
        }
    }
}

bool EditorMemo::event(QEvent *event)
{
    if (event->type() == QEvent::ShortcutOverride) {
        auto *key = static_cast<QKeyEvent *>(event);
        const int modifiers = int(key->modifiers() & (Qt::ControlModifier | Qt::ShiftModifier | Qt::AltModifier | Qt::MetaModifier));
        if (isPageKey(modifiers | key->key())) {
            event->ignore();
            return true;
        }
    }
    return QsciScintilla::event(event);
}


void EditorMemo::cursorLineColumn(int *line, int *column) const
{
    const long pos = SendScintilla(SCI_GETCURRENTPOS);
    const int l = int(SendScintilla(SCI_LINEFROMPOSITION, pos));
    const long start = SendScintilla(SCI_POSITIONFROMLINE, l);
    if (line)
        *line = l;
    if (column)
        *column = int(SendScintilla(SCI_COUNTCHARACTERS, start, pos));
}

int EditorMemo::positionOf(int line, int column) const
{
    const long start = SendScintilla(SCI_POSITIONFROMLINE, line);
    if (start < 0)
        return int(SendScintilla(SCI_GETLENGTH));
    const long end = SendScintilla(SCI_GETLINEENDPOSITION, line);
    const long pos = SendScintilla(SCI_POSITIONRELATIVE, start, column);
    // Past the line's end (or the document's) the position is the line's end.
    return int(pos <= 0 && column > 0 ? end : qMin(pos, end));
}

QString EditorMemo::lineText(int line) const
{
    const long start = SendScintilla(SCI_POSITIONFROMLINE, line);
    const long end = SendScintilla(SCI_GETLINEENDPOSITION, line);
    if (start < 0 || end <= start)
        return QString();
    const char *bytes = reinterpret_cast<const char *>(
        SendScintilla(SCI_GETRANGEPOINTER, start, end - start));
    return bytes ? QString::fromUtf8(bytes, end - start) : QString();
}

void EditorMemo::dragEnterEvent(QDragEnterEvent *event)
{
    if (!localFiles(event->mimeData()).isEmpty()) {
        event->acceptProposedAction();
        return;
    }
    QsciScintilla::dragEnterEvent(event);
}

void EditorMemo::dragMoveEvent(QDragMoveEvent *event)
{
    if (!localFiles(event->mimeData()).isEmpty()) {
        event->acceptProposedAction();
        return;
    }
    QsciScintilla::dragMoveEvent(event);
}

void EditorMemo::dropEvent(QDropEvent *event)
{
    const QStringList files = localFiles(event->mimeData());
    if (!files.isEmpty()) {
        event->acceptProposedAction();
        emit filesDropped(files);
        return;
    }
    QsciScintilla::dropEvent(event);
}

void EditorMemo::mouseDoubleClickEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton && lines() == 1) {
        emit oneLineDoubleClicked();
        return;
    }
    QsciScintilla::mouseDoubleClickEvent(event);
}

void EditorMemo::keyPressEvent(QKeyEvent *event)
{
    const bool before = overwriteMode();
    QsciScintilla::keyPressEvent(event);
    if (overwriteMode() != before)
        emit overwriteChanged(overwriteMode());
}
