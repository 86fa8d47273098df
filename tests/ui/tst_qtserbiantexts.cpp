#include "app/QtSerbianTexts.h"

#include <QAction>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QPushButton>
#include <QSaveFile>
#include <QTemporaryDir>
#include <QtTest>

// Qt's own texts in the window's language: the standard buttons of every box, the file
// dialog, the print preview, the context menu of a text field and the errors of a file save.
class TestQtSerbianTexts : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void standardButtons_data();
    void standardButtons();
    void fileDialog();
    void printPreview();
    void textFieldMenu();
    void fileErrors();
    void programsOwnTextsStay();

private:
    QtSerbianTexts m_texts;
};

void TestQtSerbianTexts::initTestCase()
{
    QVERIFY(QCoreApplication::installTranslator(&m_texts));
}

void TestQtSerbianTexts::cleanupTestCase()
{
    QCoreApplication::removeTranslator(&m_texts);
}

void TestQtSerbianTexts::standardButtons_data()
{
    QTest::addColumn<int>("button");
    QTest::addColumn<QString>("text");
    QTest::newRow("Yes") << int(QMessageBox::Yes) << "&Da";
    QTest::newRow("No") << int(QMessageBox::No) << "&Ne";
    QTest::newRow("OK") << int(QMessageBox::Ok) << "U redu";
    QTest::newRow("Cancel") << int(QMessageBox::Cancel) << "Odustajem";
    QTest::newRow("Save") << int(QMessageBox::Save) << "Snimi";
    QTest::newRow("Close") << int(QMessageBox::Close) << "Zatvori";
}

void TestQtSerbianTexts::standardButtons()
{
    QFETCH(int, button);
    QFETCH(QString, text);
    // The boxes of the program (DialogOperator) and Qt's own dialogs alike.
    QMessageBox box;
    QCOMPARE(box.addButton(QMessageBox::StandardButton(button))->text(), text);
    QDialogButtonBox buttons{QDialogButtonBox::StandardButtons(button)};
    QCOMPARE(buttons.button(QDialogButtonBox::StandardButton(button))->text(), text);
}

void TestQtSerbianTexts::fileDialog()
{
    QFileDialog dialog(nullptr, QStringLiteral("Snimi kao tekst"));
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    QStringList labels;
    for (const QLabel *l : dialog.findChildren<QLabel *>())
        labels << l->text();
    QVERIFY2(labels.contains(QStringLiteral("&Ime fajla:")), qPrintable(labels.join(QLatin1Char('|'))));
    QVERIFY2(labels.contains(QStringLiteral("Traži u:")), qPrintable(labels.join(QLatin1Char('|'))));
    QVERIFY(!labels.contains(QStringLiteral("File &name:")));
    auto *box = dialog.findChild<QDialogButtonBox *>();
    QVERIFY(box);
    QStringList buttons;
    for (const QAbstractButton *b : box->buttons())
        buttons << b->text();
    QVERIFY2(buttons.contains(QStringLiteral("&Snimi")) && buttons.contains(QStringLiteral("Odustajem")),
             qPrintable(buttons.join(QLatin1Char('|'))));
}

void TestQtSerbianTexts::printPreview()
{
    QPrinter printer;
    QPrintPreviewDialog dialog(&printer);
    QStringList texts;
    for (const QAction *a : dialog.findChildren<QAction *>())
        texts << a->text();
    for (const char *shown : {"Sledeća strana", "Prethodna strana", "Po širini", "Cela strana", "Uvećaj", "Umanji",
                              "Uspravno", "Položeno", "Štampaj", "Podešavanje strane"})
        QVERIFY2(texts.contains(QString::fromUtf8(shown)), shown);
    QVERIFY(!texts.contains(QStringLiteral("Next page")));
}

void TestQtSerbianTexts::textFieldMenu()
{
    QLineEdit field(QStringLiteral("tekst"));
    std::unique_ptr<QMenu> menu(field.createStandardContextMenu());
    QStringList texts;
    for (const QAction *a : menu->actions())
        if (!a->isSeparator())
            texts << a->text().section(QLatin1Char('\t'), 0, 0);
    QCOMPARE(texts, (QStringList{QStringLiteral("&Opozovi"), QStringLiteral("&Ponovi"), QStringLiteral("&Iseci"),
                                 QStringLiteral("&Kopiraj"), QStringLiteral("&Nalepi"), QStringLiteral("Obriši"),
                                 QStringLiteral("Izaberi sve")}));
}

void TestQtSerbianTexts::fileErrors()
{
    QTemporaryDir dir;
    // A file in a folder that is not there, as a save into a mistyped folder meets it.
    QSaveFile f(dir.filePath(QStringLiteral("nema/lista.txt")));
    QVERIFY(!f.open(QIODevice::WriteOnly));
    QVERIFY2(f.errorString().contains(QStringLiteral("fajl ili folder ne postoji")), qPrintable(f.errorString()));
    QFile plain(dir.filePath(QStringLiteral("nema/lista.txt")));
    QVERIFY(!plain.open(QIODevice::WriteOnly));
    QCOMPARE(plain.errorString(), QStringLiteral("fajl ili folder ne postoji"));
}

void TestQtSerbianTexts::programsOwnTextsStay()
{
    // The program's windows set their texts themselves; a text of theirs is never replaced.
    QCOMPARE(QCoreApplication::translate("TfrmPodes", "OK"), QStringLiteral("OK"));
    QCOMPARE(QCoreApplication::translate("QFileDialog", "a text Qt does not have"), QStringLiteral("a text Qt does not have"));
}

QTEST_MAIN(TestQtSerbianTexts)
#include "tst_qtserbiantexts.moc"
