#include "app/ui/TMainForm.h"

#include <QApplication>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Trelvo"));
    QApplication::setApplicationVersion(QStringLiteral(TRELVO_VERSION));

    TMainForm form;
    form.setProgramVersion(QApplication::applicationVersion());
    form.show();
    return app.exec();
}
