#pragma once

#include <QString>
#include <QStringList>

// The editor's open documents as the settings keep them (EditorDocumLayout): the active
// page's index, then ";" and the file of every page that has one, in page order; with no
// such page, the index and ";".
struct EditorDocumLayout {
    int activeIndex = -1; // -1 when the text's first part is not a number
    QStringList paths;

    // pagePaths has one entry per page, empty for a page that has no file.
    static QString Text(int activeIndex, const QStringList &pagePaths);
    // Empty parts name no file and are left out.
    static EditorDocumLayout Parse(const QString &text);
};
