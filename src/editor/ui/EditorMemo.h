#pragma once

#include <Qsci/qsciscintilla.h>

// The text area of an editor page: QScintilla with the page's own reactions to dropped
// files, to a double click on a one-line text and to the insert/overwrite switch.
class EditorMemo : public QsciScintilla
{
    Q_OBJECT
public:
    explicit EditorMemo(QWidget *parent = nullptr);

    // Cursor and positions in characters (the control counts bytes of UTF-8).
    void cursorLineColumn(int *line, int *column) const;
    int positionOf(int line, int column) const;
    // The line's text without its line end.
    QString lineText(int line) const;

signals:
    void filesDropped(const QStringList &paths);
    void oneLineDoubleClicked();
    void overwriteChanged(bool overwrite);

protected:
    bool event(QEvent *event) override;
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dragMoveEvent(QDragMoveEvent *event) override;
    void dropEvent(QDropEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
};
