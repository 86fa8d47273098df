#include "TestFiles.h"
#include "RecordingOperator.h"
#include "editor/ui/EditorMemo.h"
#include "editor/ui/EditorPages.h"
#include "editor/ui/EditorReplaceDialog.h"
#include "editor/ui/EditorSqlLexer.h"
#include "editor/ui/TfrmEditorFr.h"
#include "script/SqlColouring.h"
#include "script/ui/DetailFindDialog.h"

#include <Qsci/qsciprinter.h>

#include <QAction>
#include <QDate>
#include <QDir>
#include <QDropEvent>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QPushButton>
#include <QTabBar>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QToolBar>
#include <QUrl>
#include <QProcess>
#include <QtTest>

namespace {


// Goes through a document position because SCI_GOTOPOS counts bytes, while the tests think in
// lines and columns. The move also drops a selection and scrolls the caret into view.
void cursorTo(TfrmEditorFr *page, int line, int column)
{
    page->memo()->SendScintilla(QsciScintillaBase::SCI_GOTOPOS, page->memo()->positionOf(line, column));
}

// The control tells of cursor moves and lays text out when it paints.
void settle(TfrmEditorFr *page)
{
    // repaint() paints at once instead of queuing, so notifications sent while painting have gone
    // out before the queued events are delivered on the next line.
    page->memo()->viewport()->repaint();
    QCoreApplication::processEvents();
}

// Both numbers count from 0, unlike the status bar, whose line counts from 1.
QPair<int, int> cursorOf(TfrmEditorFr *page)
{
    int line = 0, column = 0;
    page->memo()->cursorLineColumn(&line, &column);
    return {line, column};
}

// Reads the style stored for the byte at a position and computes nothing. The text there must have
// been coloured before, by SCI_COLOURISE or by painting, or the answer is stale.
int styleAt(TfrmEditorFr *page, long position)
{
    // The cast to unsigned long picks the SendScintilla overload that takes a plain number.
    return int(page->memo()->SendScintilla(QsciScintillaBase::SCI_GETSTYLEAT, (unsigned long)position));
}

// The document's position of the first occurrence of a text (UTF-8 bytes before it).
long positionOf(TfrmEditorFr *page, const QString &text)
{
    // The search runs on characters but the control counts UTF-8 bytes, so the part before the
    // match is encoded and measured. In "{ više\r\nlinija" the two-byte š puts "linija" one
    // further than its character index. A text that does not occur gives -1, which is no position
    // for styleAt.
    const QString all = page->text();
    const qsizetype at = all.indexOf(text);
    return at < 0 ? -1 : long(all.left(at).toUtf8().size());
}

} // namespace

// The script editor as the operator uses it: one page (toolbar, text, status bar) and the
// tab strip of pages, driven through their widgets; every box is recorded.
class TestScriptEditor : public QObject
{
    Q_OBJECT
private slots:
    // Qt Test calls init and cleanup by name around each test function, and around each row of a
    // data-driven one, so rows share no files, replies or pages.
    void init();
    void cleanup();

    void ctrlJ_data();
    void ctrlJ();
    void ctrlJReportsAPartThatIsNoNumber();
    void statusFields();
    void saveOnlyWhenModified();
    void saveKeepsTheFileByteForByte();
    void saveRefusesCharactersTheCodePageLacks();
    void saveAsWithTheDialog();
    void unreadableFileLeavesThePage();
    void openInEditorFillsAnEmptyPageFirst();
    void closeTab_data();
    void closeTab();
    void closeTabKeepsADocumentThatWasNotSaved();
    void layoutOfTheOpenDocuments();
    void restoreOpensTwoAndActivatesTheSecond();
    void findAndReplaceSayWhenNothingIsFound();
    void colouringOfTheEditorsRules();
    void largeScriptIsColouredWhereShown();
    void printsWithoutLineNumbers();
    void printWrapsAtTheRightMargin_data();
    void printWrapsAtTheRightMargin();
    void wordWrapToggleSaysSo();
    void droppedFilesOpen();
    void keysOfThePage();
    void completionOffersWords();

private:
    // The returned pointers belong to m_pages and are valid until the next makePages or cleanup.
    EditorPages *makePages();
    TfrmEditorFr *pageWith(const QString &text);

    // Members are destroyed in reverse order, so the pages go before the operator they were given
    // as a raw pointer. Keep m_pages last.
    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<RecordingOperator> m_op;
    std::unique_ptr<EditorPages> m_pages;
};

// Replacing the recorder also empties its queues, so a reply left unused by one row cannot answer
// a question in the next.
void TestScriptEditor::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    m_op = std::make_unique<RecordingOperator>();
    m_pages.reset();
}

void TestScriptEditor::cleanup()
{
    // The pages must go here, while the operator they report to still exists, because the next
    // init replaces it.
    m_pages.reset();
}

EditorPages *TestScriptEditor::makePages()
{
    // The strip gets the recorder in place of a person, so questions are answered from the queues
    // and no test waits on a modal box.
    m_pages = std::make_unique<EditorPages>(m_op.get());
    m_pages->resize(900, 600);
    m_pages->show();
    // Keyboard focus and shortcuts need an active window, hence the request and the wait before a
    // page is used.
    QApplication::setActiveWindow(m_pages.get());
    // The result is deliberately ignored: a window that is not activated within the time limit
    // does not fail the test here.
    [[maybe_unused]] const bool active = QTest::qWaitForWindowActive(m_pages.get());
    // Without this call activePage() could not be relied on; afterwards the strip holds one empty
    // page, titled "Editor1".
    m_pages->ensureFirstPage();
    return m_pages.get();
}

// Gives a page with text but no file behind it, for tests about editing and not about loading.
TfrmEditorFr *TestScriptEditor::pageWith(const QString &text)
{
    TfrmEditorFr *page = makePages()->activePage();
    // Pins the date that the version header prints, so expected texts can contain "15.03.2013"
    // whatever day the tests run.
    page->setToday([] { return QDate(2013, 3, 15); });
    page->setText(text);
    return page;
}

// Rows for the version abbreviation. The next version is the one above plus one in the last part,
// and a part that passes 99 becomes 0 and carries to the left.
void TestScriptEditor::ctrlJ_data()
{
    QTest::addColumn<QString>("above");
    QTest::addColumn<QString>("line");
    QTest::addColumn<QString>("expected"); // the whole text after Ctrl+J; empty: unchanged
    const QString nv = QStringLiteral("/**15.03.2013 -  */\r\n/*Verz: %1\r\n/*Trig: ;\r\n/*Proc: ;\r\n/*ExProc: ;\r\n"
                                      "/*ExProg: ;\r\n/**end\r\n");
    // An existing version block, placed above the abbreviation for the search to find.
    const QString head = QStringLiteral("/**01.02.2013 - Stara*/\r\n/*Verz: %1\r\n/**end\r\n");
    QTest::newRow("nv after 1.0.6.56") << head.arg("1.0.6.56") << "nv" << head.arg("1.0.6.56") + nv.arg("1.0.6.57");
    QTest::newRow("NV after 1.0.6.99") << head.arg("1.0.6.99") << "NV" << head.arg("1.0.6.99") + nv.arg("1.0.7.0");
    QTest::newRow("after 1.0.99.99") << head.arg("1.0.99.99") << "nv" << head.arg("1.0.99.99") + nv.arg("1.1.0.0");
    QTest::newRow("after 1.99.99.99") << head.arg("1.99.99.99") << "nv" << head.arg("1.99.99.99") + nv.arg("2.0.0.0");
    QTest::newRow("after 99.99.99.99") << head.arg("99.99.99.99") << "nv" << head.arg("99.99.99.99") + nv.arg("0.0.0.0");
    QTest::newRow("the nearest version counts")
        << head.arg("1.0.0.1") + head.arg("1.0.0.7") << "nv" << head.arg("1.0.0.1") + head.arg("1.0.0.7") + nv.arg("1.0.0.8");
    QTest::newRow("no version above") << "-- prazno\r\n" << "nv" << "-- prazno\r\n" + nv.arg("");
    // A version without four parts is treated like none: the block is inserted with an empty
    // version and no message.
    QTest::newRow("a three-part version above") << head.arg("1.0.6") << "nv" << head.arg("1.0.6") + nv.arg("");
    // This form adds a //begin and //end pair with an empty line between them, straight after the
    // version line.
    QTest::newRow("NVB")
        << head.arg("3.0.3.0") << "nvb"
        << head.arg("3.0.3.0") + QStringLiteral("/**15.03.2013 -  */\r\n/*Verz: 3.0.3.1\r\n//begin\r\n\r\n//end\r\n"
                                                "/*Trig: ;\r\n/*Proc: ;\r\n/*ExProc: ;\r\n/*ExProg: ;\r\n/**end\r\n");
    // This row and the next show that the abbreviation must stand alone: an extra letter on either
    // side leaves the text as it was.
    QTest::newRow("NVX does nothing") << head.arg("1.0.6.56") << "NVX" << QString();
    QTest::newRow("xNV does nothing") << head.arg("1.0.6.56") << "xNV" << QString();
}

void TestScriptEditor::ctrlJ()
{
    QFETCH(QString, above);
    QFETCH(QString, line);
    QFETCH(QString, expected);
    TfrmEditorFr *page = pageWith(above + line);
    const int lineNo = page->memo()->lines() - 1;
    // The abbreviation is recognised from the cursor's place, so the cursor goes right behind it,
    // as after typing.
    cursorTo(page, lineNo, int(line.size()));
    page->memo()->setFocus();
    QTest::keyClick(page->memo(), Qt::Key_J, Qt::ControlModifier);
    if (expected.isEmpty()) {
        QCOMPARE(page->text(), above + line);
        return;
    }
    // The abbreviation itself is gone: the block takes its place, so the result is "above" plus
    // the block.
    QCOMPARE(page->text(), expected);
    // The cursor waits where the version's title is typed, and one undo takes it all back.
    QCOMPARE(cursorOf(page), qMakePair(lineNo, 16));
    // The status field follows the cursor notification, which comes with painting, so it is read
    // after settle.
    settle(page);
    QCOMPARE(page->statusField(1)->text(), QStringLiteral("%1: 16").arg(lineNo + 1));
    page->memo()->undo();
    QCOMPARE(page->text(), above + line);
    QVERIFY(m_op->boxes.isEmpty());
}

void TestScriptEditor::ctrlJReportsAPartThatIsNoNumber()
{
    const QString text = QStringLiteral("/*Verz: 1.a.0.0\r\nnv");
    TfrmEditorFr *page = pageWith(text);
    cursorTo(page, 1, 2);
    QVERIFY(!page->ExpandVersionAbbreviation());
    QCOMPARE(m_op->boxTexts(), QStringList{"'a' nije ceo broj"});
    QCOMPARE(page->text(), text);
}

void TestScriptEditor::statusFields()
{
    const QString path = m_dir->filePath(QStringLiteral("s.txt"));
    // The byte E6 is ć in code page 1250. The escape ends there only because "i" is no hexadecimal
    // digit; a letter from a to f directly after it would be read as part of the number.
    writeFile(path, "prvi red\r\ndrugi red\r\ntre\xe6i\r\n");
    EditorPages *pages = makePages();
    TfrmEditorFr *page = pages->activePage();
    QVERIFY(pages->OpenInEditor(page, path));
    // Loading updates the fields without a settle: first line, column 0, not modified, insert
    // mode.
    QCOMPARE(page->statusField(1)->text(), QStringLiteral("1: 0"));
    QCOMPARE(page->statusField(2)->text(), QString());
    QCOMPARE(page->statusField(3)->text(), QStringLiteral("Insert"));
    QCOMPARE(page->statusField(0)->text(), QString());
    QCOMPARE(page->statusField(4)->text(), QString());
    page->memo()->setFocus();
    // Two lines down and then End: the cursor comes to rest after the last character of the third
    // line.
    QTest::keyClick(page->memo(), Qt::Key_Down);
    QTest::keyClick(page->memo(), Qt::Key_Down);
    QTest::keyClick(page->memo(), Qt::Key_End);
    settle(page);
    // Columns count characters from 0: "treći" is five.
    QCOMPARE(page->statusField(1)->text(), QStringLiteral("3: 5"));
    QCOMPARE(page->statusField(2)->text(), QString());
    QTest::keyClick(page->memo(), Qt::Key_Insert);
    QCOMPARE(page->statusField(3)->text(), QStringLiteral("Overwrite"));
    // In overwrite mode at the end of a line there is no character to replace, so the x is added
    // and the line break survives, as the bytes compared at the end show.
    QTest::keyClicks(page->memo(), QStringLiteral("x"));
    QCOMPARE(page->statusField(2)->text(), QStringLiteral("Modified"));
    QVERIFY(page->isModified());
    QTest::keyClick(page->memo(), Qt::Key_Insert);
    QCOMPARE(page->statusField(3)->text(), QStringLiteral("Insert"));
    QCOMPARE(page->Save(), TfrmEditorFr::Saved);
    QCOMPARE(page->statusField(2)->text(), QString());
    // The ć goes back to the file as the single byte E6, so the page saves in the code page it was
    // read in.
    QCOMPARE(fileBytes(path), QByteArray("prvi red\r\ndrugi red\r\ntre\xe6ix\r\n"));
}

void TestScriptEditor::saveOnlyWhenModified()
{
    const QString path = m_dir->filePath(QStringLiteral("s.txt"));
    writeFile(path, "select 1;\r\n");
    EditorPages *pages = makePages();
    TfrmEditorFr *page = pages->activePage();
    QVERIFY(pages->OpenInEditor(page, path));
    // Changed behind the editor's back: a save of the unchanged page must not overwrite it.
    writeFile(path, "drugi program\r\n");
    // NothingToSave is a result of its own, distinct from Saved, and the other program's contents
    // on disk remain.
    QCOMPARE(page->Save(), TfrmEditorFr::NothingToSave);
    QCOMPARE(fileBytes(path), QByteArray("drugi program\r\n"));
    // An empty new page asks for no file either.
    TfrmEditorFr *empty = pages->AddEditorPage();
    // This page has no file name, so a save that went ahead would have to open the picker; the
    // empty title list shows that it did not.
    QCOMPARE(empty->Save(), TfrmEditorFr::NothingToSave);
    QVERIFY(m_op->pickerTitles.isEmpty());
}

void TestScriptEditor::saveKeepsTheFileByteForByte()
{
    const QString path = m_dir->filePath(QStringLiteral("cp1250.txt"));
    // The sample is copied into the temporary folder first, so saving never touches the test data
    // itself.
    const QByteArray original = fileBytes(QStringLiteral(TRELVO_TEST_DATA "/editor/cp1250.txt"));
    writeFile(path, original);
    EditorPages *pages = makePages();
    TfrmEditorFr *page = pages->activePage();
    QVERIFY(pages->OpenInEditor(page, path));
    QVERIFY(page->text().startsWith(QStringLiteral("Naslov: čćšžđ ČĆŠŽĐ\r\n")));
    page->memo()->setFocus();
    QTest::keyClick(page->memo(), Qt::Key_End, Qt::ControlModifier);
    // Typing a character and deleting it leaves the same text but a modified page. That forces a
    // real write, which an untouched page would skip.
    QTest::keyClicks(page->memo(), QStringLiteral("x"));
    QTest::keyClick(page->memo(), Qt::Key_Backspace);
    QVERIFY(page->isModified());
    QCOMPARE(page->Save(), TfrmEditorFr::Saved);
    // Compares bytes, so a changed encoding, line break or file ending would show up even where
    // the text looks the same.
    QCOMPARE(fileBytes(path), original);
    QVERIFY(!page->isModified());
}

void TestScriptEditor::saveRefusesCharactersTheCodePageLacks()
{
    const QString path = m_dir->filePath(QStringLiteral("s.txt"));
    writeFile(path, "stari\r\n");
    EditorPages *pages = makePages();
    TfrmEditorFr *page = pages->activePage();
    QVERIFY(pages->OpenInEditor(page, path));
    // Cyrillic letters do not exist in code page 1250, so this text cannot be encoded for the
    // file.
    page->memo()->insert(QStringLiteral("жаба "));
    QVERIFY(page->isModified());
    QCOMPARE(page->Save(), TfrmEditorFr::Failed);
    QCOMPARE(m_op->boxes.size(), 1);
    QCOMPARE(m_op->boxes.first().icon, Operator::Error);
    // The message names the first offending character with its code point, so the user can find
    // it.
    QVERIFY(m_op->boxes.first().text.contains(QStringLiteral("ж (U+0436)")));
    // The old contents are intact, so the text has to be checked before the file is opened for
    // writing; otherwise a failed save would cost the user the old file.
    QCOMPARE(fileBytes(path), QByteArray("stari\r\n"));
    QVERIFY(page->isModified());
    QCOMPARE(page->filePath(), path);
    QCOMPARE(page->statusField(2)->text(), QStringLiteral("Modified"));
}

void TestScriptEditor::saveAsWithTheDialog()
{
    // Save on a page without a file name goes through the save dialog. No reply is queued for the
    // first attempt, and the recorder then behaves as if the dialog were cancelled.
    EditorPages *pages = makePages();
    TfrmEditorFr *page = pages->activePage();
    page->memo()->insert(QStringLiteral("select 1;"));
    // Cancelled: nothing written, still modified, still "Editor1".
    QCOMPARE(page->Save(), TfrmEditorFr::Cancelled);
    QVERIFY(page->isModified());
    QCOMPARE(pages->tabs()->tabText(0), QStringLiteral("Editor1"));
    QCOMPARE(m_op->saveFilters, (QStringList{"Skript fajl (*.txt)", "Svi fajlovi (*)"}));
    const QString path = m_dir->filePath(QStringLiteral("novi.txt"));
    m_op->saveReplies.enqueue(path);
    QCOMPARE(page->Save(), TfrmEditorFr::Saved);
    // The page held "select 1;" without a line end; saving adds the final line break.
    QCOMPARE(fileBytes(path), QByteArray("select 1;\r\n"));
    QCOMPARE(page->filePath(), path);
    QCOMPARE(pages->tabs()->tabText(0), QStringLiteral("novi.txt"));
    // A file that cannot be written keeps the page as it was.
    page->memo()->insert(QStringLiteral("-- "));
    // The folder "nema" does not exist, so the file cannot be created.
    m_op->saveReplies.enqueue(m_dir->filePath(QStringLiteral("nema/fajl.txt")));
    // SaveAs asks for a name even though the page already has one. The new name is adopted only
    // after a successful write, so the page still points at the old file.
    QCOMPARE(page->SaveAs(), TfrmEditorFr::Failed);
    QCOMPARE(page->filePath(), path);
    QVERIFY(page->isModified());
    QVERIFY(m_op->boxTexts().last().contains(QStringLiteral("nema/fajl.txt")));
}

void TestScriptEditor::unreadableFileLeavesThePage()
{
    EditorPages *pages = makePages();
    TfrmEditorFr *page = pages->activePage();
    // A folder's path stands in for a file that cannot be read. The page is empty, so the attempt
    // is made in it and no tab is added.
    QVERIFY(!pages->OpenInEditor(page, m_dir->path()));
    QCOMPARE(m_op->boxes.size(), 1);
    QVERIFY(m_op->boxes.first().text.contains(m_dir->path()));
    QCOMPARE(pages->count(), 1);
    QCOMPARE(pages->tabs()->tabText(0), QStringLiteral("Editor1"));
    QVERIFY(page->filePath().isEmpty());
    QVERIFY(page->isEmptyDocument());
    // Into a page with text, the failed file's new page stays, empty.
    page->memo()->insert(QStringLiteral("tekst"));
    // This page has text, so a new one is added before the file is read; the failure then leaves
    // that second page behind and the first untouched.
    QVERIFY(!pages->OpenInEditor(page, m_dir->filePath(QStringLiteral("nema.txt"))));
    QCOMPARE(pages->count(), 2);
    QVERIFY(pages->page(1)->isEmptyDocument());
    QCOMPARE(page->text(), QStringLiteral("tekst"));
}

void TestScriptEditor::openInEditorFillsAnEmptyPageFirst()
{
    const QString a = m_dir->filePath(QStringLiteral("a.txt"));
    const QString b = m_dir->filePath(QStringLiteral("b.txt"));
    writeFile(a, "prvi\r\n");
    writeFile(b, "drugi\r\n");
    EditorPages *pages = makePages();
    TfrmEditorFr *first = pages->activePage();
    QCOMPARE(first->objectName(), QStringLiteral("EditorFrm1"));
    // A single line break still counts as empty.
    first->setText(QStringLiteral("\r\n"));
    QVERIFY(pages->OpenInEditor(first, a));
    QCOMPARE(pages->count(), 1);
    QCOMPARE(pages->tabs()->tabText(0), QStringLiteral("a.txt"));
    // The first page now holds a.txt, so the second file gets a page of its own, which becomes the
    // active one.
    QVERIFY(pages->OpenInEditor(first, b));
    QCOMPARE(pages->count(), 2);
    QCOMPARE(pages->activePage()->objectName(), QStringLiteral("EditorFrm2"));
    QCOMPARE(pages->tabs()->tabText(1), QStringLiteral("b.txt"));
    QCOMPARE(pages->activePage()->text(), QStringLiteral("drugi\r\n"));
    QCOMPARE(pages->activePage()->filePath(), b);
    // The open button asks for a file with the script filter, then opens it like this.
    m_op->fileReplies.enqueue(a);
    // The action is found by its object name, so renaming it breaks this test even if the button
    // still works.
    pages->activePage()->findChild<QAction *>(QStringLiteral("actUcitajScript"))->trigger();
    QCOMPARE(m_op->pickerTitles.last(), QStringLiteral("Učitaj script fajl"));
    // The file a.txt is already open in the first tab, yet it opens again in a third: opening does
    // not look for a page that has the file.
    QCOMPARE(pages->count(), 3);
    QCOMPARE(pages->tabs()->tabText(2), QStringLiteral("a.txt"));
}

// Rows for closing a tab: how many tabs there are, whether the text was changed and which button
// is pressed, against the tabs left, the file's contents and whether the question came up.
void TestScriptEditor::closeTab_data()
{
    QTest::addColumn<int>("pages");
    QTest::addColumn<bool>("modified");
    QTest::addColumn<int>("answer");
    QTest::addColumn<int>("pagesAfter");
    QTest::addColumn<bool>("fileSaved");
    QTest::addColumn<bool>("asked");
    // The buttons travel through the table as int, and closeTab turns them back into
    // Operator::Button.
    const int yes = Operator::Yes, no = Operator::No, cancel = Operator::Cancel;
    QTest::newRow("two, unmodified: closes") << 2 << false << yes << 1 << false << false;
    QTest::newRow("two, modified, Yes: saved and closed") << 2 << true << yes << 1 << true << true;
    QTest::newRow("two, modified, No: closed unsaved") << 2 << true << no << 1 << false << true;
    QTest::newRow("two, modified, Cancel: stays") << 2 << true << cancel << 2 << false << true;
    // Closing the last tab leaves the count at 1, because the page is emptied instead of removed.
    QTest::newRow("only tab, unmodified: emptied") << 1 << false << yes << 1 << false << false;
    QTest::newRow("only tab, Yes: saved and emptied") << 1 << true << yes << 1 << true << true;
    QTest::newRow("only tab, No: emptied unsaved") << 1 << true << no << 1 << false << true;
    QTest::newRow("only tab, Cancel: stays") << 1 << true << cancel << 1 << false << true;
}

void TestScriptEditor::closeTab()
{
    QFETCH(int, pages);
    QFETCH(bool, modified);
    QFETCH(int, answer);
    QFETCH(int, pagesAfter);
    QFETCH(bool, fileSaved);
    QFETCH(bool, asked);
    const QString path = m_dir->filePath(QStringLiteral("skript.txt"));
    writeFile(path, "select 1;\r\n");
    EditorPages *strip = makePages();
    if (pages == 2)
        strip->AddEditorPage();
    // The tab under test is the last one: index 1 with two tabs, index 0 with one. It is empty, so
    // the file opens into it and not into a new page.
    TfrmEditorFr *page = strip->page(pages - 1);
    QVERIFY(strip->OpenInEditor(page, path));
    if (modified)
        page->memo()->insert(QStringLiteral("-- nova linija\r\n"));
    // Queued for the unmodified rows too; there the question must not come, so the reply stays
    // unused.
    m_op->boxReplies.enqueue(Operator::Button(answer));
    // The tab's own close button.
    QTabBar *bar = strip->tabs()->tabBar();
    // Pressing the real button also checks that it is wired to the right tab, which a direct call
    // to closeTab would not.
    QWidget *closeButton = bar->tabButton(pages - 1, QTabBar::RightSide);
    QVERIFY(closeButton);
    QTest::mouseClick(closeButton, Qt::LeftButton);

    QCOMPARE(m_op->boxTexts(), asked ? QStringList{"Želite li snimiti izmene?"} : QStringList{});
    if (asked) {
        QCOMPARE(m_op->boxes.first().icon, Operator::Question);
        QCOMPARE(m_op->boxes.first().buttons, Operator::Yes | Operator::No | Operator::Cancel);
    }
    QCOMPARE(strip->count(), pagesAfter);
    // After loading, the cursor is at the start, so the inserted line comes before "select 1;" in
    // the saved file.
    QCOMPARE(fileBytes(path), fileSaved ? QByteArray("-- nova linija\r\nselect 1;\r\n") : QByteArray("select 1;\r\n"));
    // Only here is the old page pointer used after the click, since Cancel guarantees that the
    // page still exists.
    if (answer == Operator::Cancel && modified) {
        QVERIFY(page->isModified());
        QCOMPARE(page->filePath(), path);
        return;
    }
    if (pages == 1) {
        // The only tab is never removed: it becomes an empty "Editor1".
        QCOMPARE(strip->tabs()->tabText(0), QStringLiteral("Editor1"));
        QVERIFY(strip->page(0)->text().isEmpty());
        QVERIFY(strip->page(0)->filePath().isEmpty());
        QVERIFY(!strip->page(0)->isModified());
        QCOMPARE(strip->page(0)->statusField(2)->text(), QString());
    }
}

void TestScriptEditor::closeTabKeepsADocumentThatWasNotSaved()
{
    EditorPages *pages = makePages();
    pages->AddEditorPage();
    pages->activePage()->memo()->insert(QStringLiteral("select 1;"));
    // Yes, then the save dialog cancelled: the lines stay.
    m_op->boxReplies.enqueue(Operator::Yes);
    // Yes leads to the save dialog because the page has no file name. With no save reply queued it
    // is cancelled, and that must stop the close, or the typed text would be lost.
    pages->closeTab(1);
    QCOMPARE(pages->count(), 2);
    QCOMPARE(pages->page(1)->text(), QStringLiteral("select 1;"));
    // The same for the program's close question.
    m_op->boxReplies.enqueue(Operator::Yes);
    // False tells the caller not to go on closing. One reply is enough for each call, as the first
    // page is unmodified and raises no question.
    QVERIFY(!pages->askToSaveModified());
    m_op->boxReplies.enqueue(Operator::No);
    // No counts as a decision: the call succeeds although nothing was saved.
    QVERIFY(pages->askToSaveModified());
}

void TestScriptEditor::layoutOfTheOpenDocuments()
{
    const QString a = m_dir->filePath(QStringLiteral("a.txt"));
    const QString b = m_dir->filePath(QStringLiteral("b.txt"));
    writeFile(a, "a\r\n");
    writeFile(b, "b\r\n");
    EditorPages *pages = makePages();
    // The layout is the index of the active tab, a semicolon, then the file paths separated by
    // semicolons. A page without a file adds no path, which leaves "0;".
    QCOMPARE(pages->GetEditorDocumLayout(), QStringLiteral("0;"));
    pages->OpenInEditor(pages->activePage(), a);
    pages->AddEditorPage();
    pages->OpenInEditor(pages->activePage(), b);
    QCOMPARE(pages->count(), 2);
    QCOMPARE(pages->GetEditorDocumLayout(), QStringLiteral("1;%1;%2").arg(a, b));
    pages->AddEditorPage();
    pages->tabs()->setCurrentIndex(0);
    // The third page has no file and is left out, while the index follows the tab selected now.
    QCOMPARE(pages->GetEditorDocumLayout(), QStringLiteral("0;%1;%2").arg(a, b));
}

void TestScriptEditor::restoreOpensTwoAndActivatesTheSecond()
{
    const QString a = m_dir->filePath(QStringLiteral("a.txt"));
    const QString b = m_dir->filePath(QStringLiteral("b.txt"));
    writeFile(a, "prvi\r\n");
    writeFile(b, "drugi\r\n");
    EditorPages *pages = makePages();
    // Reads the string that GetEditorDocumLayout writes. The strip's empty first page takes the
    // first file, so two paths make two tabs and not three.
    pages->RestoreEditorDocuments(QStringLiteral("1;%1;%2").arg(a, b));
    QCOMPARE(pages->count(), 2);
    QCOMPARE(pages->tabs()->currentIndex(), 1);
    QCOMPARE(pages->page(0)->filePath(), a);
    QCOMPARE(pages->page(1)->text(), QStringLiteral("drugi\r\n"));
    QCOMPARE(pages->tabs()->tabText(1), QStringLiteral("b.txt"));
    QVERIFY(m_op->boxes.isEmpty());
    // Nothing to restore: nothing happens.
    pages->RestoreEditorDocuments(QString());
    QCOMPARE(pages->count(), 2);
}

void TestScriptEditor::findAndReplaceSayWhenNothingIsFound()
{
    TfrmEditorFr *page = pageWith(QStringLiteral("select naziv from artikli;\r\nselect id from partneri;\r\n"));
    page->memo()->setFocus();
    QTest::keyClick(page->memo(), Qt::Key_F, Qt::ControlModifier);
    DetailFindDialog *find = page->findDialog();
    QVERIFY(find && find->isVisible());
    // Upper case finds the lower-case word, so the search ignores case unless told otherwise.
    find->textEdit()->setText(QStringLiteral("SELECT"));
    QTest::mouseClick(find->findButton(), Qt::LeftButton);
    QCOMPARE(page->memo()->selectedText(), QStringLiteral("select"));
    // F3 in the text repeats the dialog's search from the current match and reaches the second
    // line.
    QTest::keyClick(page->memo(), Qt::Key_F3);
    int line = 0, index = 0;
    page->memo()->getCursorPosition(&line, &index);
    QCOMPARE(line, 1);
    QVERIFY(m_op->boxes.isEmpty());
    // There is no third match, and the search does not start again from the top: it reports the
    // end instead.
    QTest::keyClick(page->memo(), Qt::Key_F3);
    QCOMPARE(m_op->boxTexts(), QStringList{"Finished searching the document. The search item was not found."});
    find->close();

    QTest::keyClick(page->memo(), Qt::Key_H, Qt::ControlModifier);
    EditorReplaceDialog *replace = page->replaceDialog();
    QVERIFY(replace && replace->isVisible());
    replace->textEdit()->setText(QStringLiteral("from"));
    replace->replaceEdit()->setText(QStringLiteral("FROM"));
    // Both occurrences change with one click and without a question for each.
    QTest::mouseClick(replace->replaceAllButton(), Qt::LeftButton);
    QCOMPARE(page->text(), QStringLiteral("select naziv FROM artikli;\r\nselect id FROM partneri;\r\n"));
    // This word is not in the text, so both buttons have to report it; the wording differs from
    // that of the find dialog.
    replace->textEdit()->setText(QStringLiteral("nema"));
    QTest::mouseClick(replace->findButton(), Qt::LeftButton);
    QCOMPARE(m_op->boxTexts().last(), QStringLiteral("Text not found"));
    QTest::mouseClick(replace->replaceAllButton(), Qt::LeftButton);
    QCOMPARE(m_op->boxTexts().last(), QStringLiteral("Text not found"));
    // One step undoes the whole replacement.
    page->memo()->undo();
    QCOMPARE(page->text(), QStringLiteral("select naziv from artikli;\r\nselect id from partneri;\r\n"));
}

void TestScriptEditor::colouringOfTheEditorsRules()
{
    // Packs the rules into one text: a version marker, a comment from an apostrophe to the line
    // end, a brace comment over two lines, a string, numbers and symbols.
    const QString text = QStringLiteral("/*Verz:1.0.6.56\r\ndrop table ARTIKLI; ' komentar\r\n"
                                        "{ više\r\nlinija } select \"tekst\" 12\r\n");
    TfrmEditorFr *page = pageWith(text);
    // From 0 to -1 means the whole document. It colours without painting, so the styles can be
    // read straight away.
    page->memo()->SendScintilla(QsciScintillaBase::SCI_COLOURISE, 0UL, -1L);
    using namespace SqlColouring;
    // The casts are needed because QCOMPARE wants the same type on both sides and styleAt returns
    // int.
    QCOMPARE(styleAt(page, positionOf(page, "Verz")), int(Marker));
    QCOMPARE(styleAt(page, positionOf(page, "1.0")), int(Number));
    QCOMPARE(styleAt(page, positionOf(page, "drop")), int(Keyword));
    QCOMPARE(styleAt(page, positionOf(page, "table")), int(Keyword));
    QCOMPARE(styleAt(page, positionOf(page, "ARTIKLI")), int(Default));
    QCOMPARE(styleAt(page, positionOf(page, "komentar")), int(Comment));
    // The brace was opened on the line above, so the comment state must carry over the line break;
    // "select" after the closing brace is a keyword again.
    QCOMPARE(styleAt(page, positionOf(page, "linija")), int(Comment));
    QCOMPARE(styleAt(page, positionOf(page, "select")), int(Keyword));
    QCOMPARE(styleAt(page, positionOf(page, "tekst")), int(String));
    QCOMPARE(styleAt(page, positionOf(page, ";")), int(Symbol));
    EditorSqlLexer *lexer = page->lexer();
    QCOMPARE(lexer->color(Keyword), QColor(0, 128, 0));
    QVERIFY(lexer->font(Keyword).bold());
    QCOMPARE(lexer->color(Marker), QColor(Qt::black));
    QVERIFY(lexer->font(Marker).bold());
    QCOMPARE(lexer->color(Number), QColor(0, 126, 187));
    QCOMPARE(lexer->color(Comment), QColor(0, 0, 128));
    QVERIFY(lexer->font(Comment).italic());
    QCOMPARE(lexer->color(String), QColor(0, 0, 255));
    QCOMPARE(lexer->color(Symbol), QColor(0, 128, 128));
    QCOMPARE(lexer->paper(Default), QColor(Qt::white));
    // The text colour follows the settings; the other colours stay.
    page->SetFontColor(QColor(0, 0, 128));
    // The colour is read from the same lexer object, so the setting reaches it directly and the
    // page keeps its lexer.
    QCOMPARE(lexer->color(Default), QColor(0, 0, 128));
    QCOMPARE(lexer->color(Keyword), QColor(0, 128, 0));
}

void TestScriptEditor::largeScriptIsColouredWhereShown()
{
    // Two megabytes of statements, opened by a "{" that is closed only near the end.
    QByteArray body;
    for (int i = 0; i < 40000; ++i)
        body += "ALTER TABLE ARTIKLI ADD POLJE" + QByteArray::number(i) + " INTEGER;\r\n";
    const QString path = m_dir->filePath(QStringLiteral("velik.txt"));
    writeFile(path, "{ pocetak komentara\r\n" + body + "} select kraj\r\nselect posle\r\n");
    EditorPages *pages = makePages();
    TfrmEditorFr *page = pages->activePage();
    QVERIFY(pages->OpenInEditor(page, path));
    // Jumps to a line and paints at once, so that the lines on show get coloured as they would for
    // a user who scrolls there.
    auto showLine = [page](int line) {
        page->memo()->SendScintilla(QsciScintillaBase::SCI_GOTOLINE, (unsigned long)line);
        page->memo()->viewport()->repaint();
    };
    using namespace SqlColouring;
    // The file ends in a line break, so the control counts an empty line at the end: 40004 lines,
    // and 40004 - 2 = 40002 is "select posle".
    const int last = page->memo()->lines() - 2;
    showLine(last);
    const long lastLine = page->memo()->SendScintilla(QsciScintillaBase::SCI_POSITIONFROMLINE, (unsigned long)last);
    QCOMPARE(styleAt(page, lastLine), int(Keyword));  // "select posle"
    // "} select kraj" and its line break take 15 bytes, so 10 bytes back is inside "select", and
    // 16 bytes back is the line break of the last statement, still within the comment.
    QCOMPARE(styleAt(page, lastLine - 10), int(Keyword)); // "select" after "}"
    QCOMPARE(styleAt(page, lastLine - 16), int(Comment)); // the comment's last line
    // The middle, shown later, is inside the comment too.
    showLine(20000);
    const long middle = page->memo()->SendScintilla(QsciScintillaBase::SCI_POSITIONFROMLINE, 20000UL);
    QCOMPARE(styleAt(page, middle), int(Comment));
    // Closing the comment at the top changes the colour below it.
    showLine(0);
    // "{ pocetak komentara" is 19 bytes long, so position 19 is the end of the first line, before
    // its line break.
    page->memo()->SendScintilla(QsciScintillaBase::SCI_GOTOPOS, 19UL);
    page->memo()->insert(QStringLiteral("}"));
    showLine(20000);
    // The position is asked for again because the inserted brace moved everything below it by one
    // byte, so the earlier value no longer marks the line's start.
    QCOMPARE(styleAt(page, page->memo()->SendScintilla(QsciScintillaBase::SCI_POSITIONFROMLINE, 20000UL)), int(Keyword));
    showLine(last);
    QCOMPARE(styleAt(page, page->memo()->SendScintilla(QsciScintillaBase::SCI_POSITIONFROMLINE, (unsigned long)last)),
             int(Keyword));
    QCOMPARE(styleAt(page, page->memo()->SendScintilla(QsciScintillaBase::SCI_POSITIONFROMLINE, (unsigned long)(last - 1))),
             int(Symbol)); // the stray "}" of the old comment's end
}

void TestScriptEditor::printsWithoutLineNumbers()
{
    TfrmEditorFr *page = pageWith(QStringLiteral("select 1 from rdb$database;\r\n"));
    const QString pdf = m_dir->filePath(QStringLiteral("stampa.pdf"));
    // Printing to a PDF file needs no printer on the machine.
    QsciPrinter printer;
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(pdf);
    // Remembered so that the check after printing shows the line-number margin on screen at its
    // old width.
    const int gutter = page->memo()->marginWidth(0);
    QVERIFY(page->printTo(printer));
    QVERIFY(QFileInfo(pdf).size() > 0);
    QCOMPARE(page->memo()->marginWidth(0), gutter);
    QCOMPARE(printer.wrapMode(), QsciScintilla::WrapWord);
    // An empty text prints nothing.
    page->setText(QString());
    // The return value tells the caller whether something was printed; here it is false, with no
    // error box involved.
    QVERIFY(!page->printTo(printer));
}

void TestScriptEditor::printWrapsAtTheRightMargin_data()
{
    QTest::addColumn<int>("margin");
    QTest::addColumn<int>("widest");   // the widest printed line at most
    QTest::newRow("80 columns") << 80 << 80;
    QTest::newRow("40 columns") << 40 << 40;
    // Wider than the paper: the paper's margin decides (A4, 10 mm each side, 10 points).
    QTest::newRow("300 columns") << 300 << 90;
}

void TestScriptEditor::printWrapsAtTheRightMargin()
{
    QFETCH(int, margin);
    QFETCH(int, widest);
    QString text;
    for (int i = 0; i < 8; ++i)
        text += QStringLiteral("UPDATE ARTIKLI SET NAZIV = TRIM(NAZIV), CENA = CENA * 1.2 WHERE ID > %1 AND GRUPA IN "
                               "(1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22);\r\n")
                    .arg(i);
    TfrmEditorFr *page = pageWith(text);
    page->SetFontSize(10);
    page->SetRightMargin(margin);
    const QString pdf = m_dir->filePath(QStringLiteral("stampa.pdf"));
    QsciPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(pdf);
    QVERIFY(page->printTo(printer));

    QProcess p;
    p.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), pdf, QStringLiteral("-")});
    QVERIFY2(p.waitForFinished(30000) && p.exitCode() == 0, "pdftotext failed (poppler-utils)");
    int longest = 0;
    int lines = 0;
    for (const QString &line : QString::fromUtf8(p.readAllStandardOutput()).split(QLatin1Char('\n'))) {
        if (line.trimmed().isEmpty())
            continue;
        ++lines;
        longest = qMax(longest, int(line.trimmed().size()));
    }
    QVERIFY2(longest <= widest, qPrintable(QStringLiteral("a printed line of %1 characters").arg(longest)));
    // Wrapped near the margin, not far before it.
    QVERIFY2(longest > widest * 3 / 4, qPrintable(QStringLiteral("the longest printed line has %1 characters").arg(longest)));
    QVERIFY(lines > 8);
    // The screen keeps its margin line.
    QCOMPARE(page->memo()->edgeMode(), QsciScintilla::EdgeLine);
    QCOMPARE(page->memo()->edgeColumn(), margin);
}

void TestScriptEditor::wordWrapToggleSaysSo()
{
    // A single word without spaces, so the breaks depend on the margin alone: 300 / 80 is 3.75,
    // hence 4 display lines, and at 100 exactly 3.
    TfrmEditorFr *page = pageWith(QString(300, QLatin1Char('x')));
    QAction *wrap = page->actWordWrap();
    QCOMPARE(wrap->toolTip(), QStringLiteral("Prelamanje linije"));
    wrap->trigger();
    QVERIFY(page->wordWrap());
    QCOMPARE(page->memo()->wrapMode(), QsciScintilla::WrapWord);
    QCOMPARE(wrap->toolTip(), QStringLiteral("Prelamanje linije - uključeno"));
    // Wrapped at the right margin: 300 characters at 80 make several display lines.
    settle(page);
    QCOMPARE(page->memo()->SendScintilla(QsciScintillaBase::SCI_WRAPCOUNT, 0UL), 4L);
    // At another margin, other lines.
    page->SetRightMargin(100);
    settle(page);
    QCOMPARE(page->memo()->SendScintilla(QsciScintillaBase::SCI_WRAPCOUNT, 0UL), 3L);
    wrap->trigger();
    QCOMPARE(page->memo()->wrapMode(), QsciScintilla::WrapNone);
    // Switching wrapping off must also leave no blank margin at the right of the text.
    QCOMPARE(page->memo()->SendScintilla(QsciScintillaBase::SCI_GETMARGINRIGHT), 0L);
    QCOMPARE(wrap->toolTip(), QStringLiteral("Prelamanje linije"));
}

void TestScriptEditor::droppedFilesOpen()
{
    const QString a = m_dir->filePath(QStringLiteral("a.txt"));
    const QString b = m_dir->filePath(QStringLiteral("b.txt"));
    writeFile(a, "prvi\r\n");
    writeFile(b, "drugi\r\n");
    EditorPages *pages = makePages();
    QMimeData mime;
    // Two files in one drop: the first fills the empty page and the second gets a new tab.
    mime.setUrls({QUrl::fromLocalFile(a), QUrl::fromLocalFile(b)});
    // Mouse and drag events of a scroll area arrive at its viewport, so the events are sent there
    // and not to the memo.
    QWidget *target = pages->activePage()->memo()->viewport();
    // A drop follows only where the enter event was accepted, so that is checked first. The events
    // hold a pointer to mime, which must outlive them.
    QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &enter);
    QVERIFY(enter.isAccepted());
    QDropEvent drop(QPointF(10, 10), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &drop);
    QCOMPARE(pages->count(), 2);
    QCOMPARE(pages->tabs()->tabText(0), QStringLiteral("a.txt"));
    QCOMPARE(pages->tabs()->tabText(1), QStringLiteral("b.txt"));
}

void TestScriptEditor::keysOfThePage()
{
    EditorPages *pages = makePages();
    TfrmEditorFr *page = pages->activePage();
    page->memo()->setFocus();
    // The key is pressed in the text, not on the strip, so the page has to pass the request on to
    // the strip that owns the tabs.
    QTest::keyClick(page->memo(), Qt::Key_N, Qt::ControlModifier);
    QCOMPARE(pages->count(), 2);
    QCOMPARE(pages->tabs()->tabText(1), QStringLiteral("Editor2"));
    // The toolbar's hints.
    QStringList hints;
    // Separators are actions too and would put empty hints in the list.
    for (QAction *a : pages->activePage()->toolbar()->actions())
        if (!a->isSeparator())
            hints << a->toolTip();
    // The comparison is exact, so adding, removing or reordering a toolbar button means changing
    // this list.
    QCOMPARE(hints, (QStringList{"Novi editor (Ctrl+N)", "Učitaj script fajl (Ctrl+O)", "Snimi fajl (Ctrl+S)",
                                 "Snimi kao...", "Štampa (Ctrl+P)", "Poništi (Ctrl+Z)", "Ponovi (Ctrl+Y)",
                                 "Prelamanje linije"}));
    // The printer options are an action of the page but have no place in the toolbar list above.
    QCOMPARE(pages->activePage()->findChild<QAction *>(QStringLiteral("actOpcijeStampaca"))->text(),
             QStringLiteral("Opcije štampača"));
    // Ctrl+O on a page, then a double click on a one-line text, ask for a file.
    TfrmEditorFr *second = pages->activePage();
    second->memo()->setFocus();
    QTest::keyClick(second->memo(), Qt::Key_O, Qt::ControlModifier);
    // No file reply is queued, so the picker returns nothing and the page stays empty for the next
    // steps.
    QCOMPARE(m_op->pickerTitles, QStringList{"Učitaj script fajl"});
    QTest::mouseDClick(second->memo()->viewport(), Qt::LeftButton, {}, QPoint(60, 5));
    // The count includes the picker from Ctrl+O, so 2 means that the double click asked exactly
    // once.
    QCOMPARE(m_op->pickerTitles.size(), 2);
    // Undo and redo, through the keys the control knows and through the buttons.
    QTest::keyClicks(second->memo(), QStringLiteral("ab"));
    // The two letters typed in a row form one undo step, so a single Ctrl+Z removes both.
    QTest::keyClick(second->memo(), Qt::Key_Z, Qt::ControlModifier);
    QCOMPARE(second->text(), QString());
    second->findChild<QAction *>(QStringLiteral("actRedo"))->trigger();
    QCOMPARE(second->text(), QStringLiteral("ab"));
    second->findChild<QAction *>(QStringLiteral("actUndo"))->trigger();
    QCOMPARE(second->text(), QString());
}

void TestScriptEditor::completionOffersWords()
{
    TfrmEditorFr *page = pageWith(QStringLiteral("presab"));
    // The words come from a function handed to the page, which lets the test supply a small fixed
    // list.
    page->setCompletionWords([] { return QStringList{"PRESABERINALOG", "SELECT", "WHERE"}; });
    page->memo()->setFocus();
    // Column 6 is the end of "presab"; the part before the cursor is what the list is matched
    // against, without regard to case.
    cursorTo(page, 0, 6);
    QTest::keyClick(page->memo(), Qt::Key_Space, Qt::ControlModifier);
    QVERIFY(page->memo()->isListActive());
    // With the list open, Return picks the entry instead of breaking the line. The entry replaces
    // the typed letters too, so the result is in capitals throughout and not "presabERINALOG".
    QTest::keyClick(page->memo(), Qt::Key_Return);
    QCOMPARE(page->text(), QStringLiteral("PRESABERINALOG"));
}

// Supplies main() with an application object and runs the slots. The .moc include after it is
// needed because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_MAIN(TestScriptEditor)
#include "tst_scripteditor.moc"
