#pragma once

#include <QToolButton>

class QMenu;

// The colour selector of the settings dialog: "Automatic" and the sixteen standard colours
// in a palette that drops down from the button. Colours are 0x00BBGGRR numbers.
class ColourSelector : public QToolButton
{
    Q_OBJECT
public:
    explicit ColourSelector(QWidget *parent = nullptr);

    quint32 colour() const { return m_colour; }
    void setColour(quint32 colour);
    // The palette's entry with that hint ("Automatic", "Navy", ...), as a click would choose it.
    bool choose(const QString &hint);
    QMenu *palette() const { return m_menu; }

signals:
    void colourChosen(quint32 colour);

private:
    void showColour();

    QMenu *m_menu;
    quint32 m_colour = 0;
};
