#pragma once

#include <QHash>
#include <QTranslator>

// The texts of Qt's own dialogs and messages (standard buttons, the file dialog, the print
// preview and print dialogs, the context menus of text fields, file errors) in Serbian, Latin
// script, in the program's own words: Debian ships no Serbian translation of Qt. Texts the
// program sets itself are not touched.
class QtSerbianTexts : public QTranslator
{
public:
    QtSerbianTexts();

    bool isEmpty() const override { return false; }
    QString translate(const char *context, const char *sourceText, const char *disambiguation = nullptr,
                      int n = -1) const override;

private:
    // Texts that read differently in one dialog, by context and text; then by text alone.
    QHash<QByteArray, QString> m_inContext;
    QHash<QByteArray, QString> m_texts;
};
