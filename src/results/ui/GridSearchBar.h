#pragma once

#include <QWidget>

class QLineEdit;
class QPushButton;
class QToolButton;

// The search bar under a grid: a text field, "Traži dalje", "Traži pre" and a close
// button. Enter in the field searches forward; Escape hides the bar.
class GridSearchBar : public QWidget
{
    Q_OBJECT
public:
    explicit GridSearchBar(QWidget *parent = nullptr);

    QString text() const;
    QLineEdit *field() const { return m_field; }
    // Shows the bar and puts the cursor into its field.
    void open();

signals:
    void findNext(const QString &text);
    void findPrevious(const QString &text);
    // The bar was hidden by Escape or its close button.
    void closed();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void close();

    QLineEdit *m_field;
    QPushButton *m_next;
    QPushButton *m_previous;
    QToolButton *m_close;
};
