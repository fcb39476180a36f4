// Korvane: the main program.
#include "app/guiplatform.h"
#include "app/views.h"
#include "platform/fs/dosfs.h"
#include "platform/office/excelserver.h"
#include "platform/office/mailserver.h"
#include "platform/office/powerpointserver.h"
#include "platform/office/wordserver.h"
#include "platform/print/qtprinter.h"
#include "platform/ui/messageboxdialogs.h"
#include "research/ui/richtexteditorwindow.h"
#include "shell/modules.h"
#include "shell/tfmgreetings.h"

#include <QApplication>
#include <QDir>
#include <QLockFile>

int main(int argc, char** argv) {
    // The web view's engine shares the program's OpenGL contexts.
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Korvane"));
    QApplication::setQuitOnLastWindowClosed(false);
    // The base folder is the program's own folder, however the program was
    // started, as a desktop launcher's working folder makes it.
    QDir::setCurrent(QCoreApplication::applicationDirPath());
    // Two programs on one base folder would index the same files twice into
    // one word index; a lock left by a program that died is taken over.
    kv::MessageBoxDialogs dialogs(QStringLiteral("Korvane"));
    QLockFile running(QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("Korvane.lock")));
    if (!running.tryLock(0)) {
        dialogs.showMessage(QStringLiteral("Korvane is already running from this folder."));
        return 0;
    }

    kv::FileSystem fs(kv::DriveMap::standard());
    kv::ActivationGate gate;
    kv::DesktopShell shell(fs);
    kv::RealWordServer word;
    kv::RealExcelServer excel;
    kv::RealPowerPointServer powerPoint;
    auto connectMail = [] { return std::make_shared<kv::RealMailServer>(QDir::homePath()); };
    kv::SystemPrinter printer;
    kv::RichTextEditors richText(printer, dialogs);
    kv::Modules modules({fs, dialogs, shell, word, excel, powerPoint, printer, richText, connectMail,
                         QCoreApplication::applicationDirPath()});
    kv::Views views(modules, gate);

    // Closing the main window ends the program.
    QObject::connect(&modules.greetings(), &kv::Module::closeRequested, &app, &QApplication::quit);
    modules.greetings().show();
    kv::keepMappedAtStart(views.window(QStringLiteral("TfmGreetings")));

    const int code = app.exec();
    modules.runStep([&] { modules.storeAll(); });
    return code;
}
