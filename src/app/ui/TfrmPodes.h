#pragma once

#include "app/SettingsStore.h"

#include <QDate>
#include <QDialog>

class ColourSelector;
class Operator;
class QCheckBox;
class QComboBox;
class QDateEdit;
class QFontComboBox;
class QLabel;
class QRadioButton;
class QTabWidget;

// "Podešavanja": the settings held in memory, edited. The file is written when the program
// closes, not here.
class TfrmPodes : public QDialog
{
    Q_OBJECT
public:
    // Boxes (a margin or size that is not a whole number) go through the operator.
    explicit TfrmPodes(Operator *op, QWidget *parent = nullptr);

    // Every control from its setting, then the dependencies, on the first tab.
    void load(const AppSettings &settings, const QDate &startDate);
    // The values of the controls into the settings, in the order "U redu" takes them.
    void store(AppSettings &settings, QDate &startDate) const;
    // The colour chosen, as a 0x00BBGGRR number.
    quint32 colour() const;

    // The margin and the size must be whole numbers above 0; otherwise the operator is told
    // and the dialog stays open.
    void accept() override;

    QTabWidget *tabs() const { return m_tabs; }

private:
    void applyDependencies();
    void showSample();

    Operator *m_op;
    QTabWidget *m_tabs;
    QDateEdit *m_date;
    QCheckBox *m_validBackRest;
    QCheckBox *m_kopiranje;
    QCheckBox *m_singleUser;
    QCheckBox *m_message;
    QCheckBox *m_vratiBazu;
    QCheckBox *m_saveErrors;
    QRadioButton *m_txt;
    QRadioButton *m_html;
    QCheckBox *m_prikaziEditor;
    QCheckBox *m_editorDefault;
    QCheckBox *m_lastDocLoad;
    QFontComboBox *m_font;
    QComboBox *m_size;
    ColourSelector *m_colour;
    QComboBox *m_margin;
    QLabel *m_sample;
};
