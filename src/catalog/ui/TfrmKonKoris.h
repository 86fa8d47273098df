#pragma once

#include <QDialog>

class Operator;
class QLabel;
class QListWidget;
class QPushButton;

// "Konektovani korisnici": who is attached to one database of the list. The count leaves
// out the window's own attachment; the list names every attachment, its own included.
class TfrmKonKoris : public QDialog
{
    Q_OBJECT
public:
    TfrmKonKoris(const QString &alias, const QString &path, const QString &password, Operator &op,
                 QWidget *parent = nullptr);

    // Asks the server (done once by itself when the window is first shown).
    void load();

    QLabel *lblAlias() const { return m_alias; }
    QListWidget *lbKorisnici() const { return m_users; }
    QLabel *lblStatus() const { return m_status; }
    QPushButton *btnOK() const { return m_ok; }

protected:
    void showEvent(QShowEvent *event) override;

private:
    bool pathGiven();

    QString m_path;
    QString m_password;
    Operator &m_op;
    QLabel *m_alias;
    QListWidget *m_users;
    QLabel *m_status;
    QPushButton *m_ok;
    int m_count = -1;
    bool m_loaded = false;
};
