/*
 * Builds one window per module and finds them again by the module's class name. Each window gets
 * its module, a runner that sends every step through the modules' runStep, and the activation gate
 * they share. Afterwards the sources panel and the screen tester take the main window as their
 * activation owner.
 */
#include "app/views.h"

#include "collection/tfmselectfiles.h"
#include "collection/ui/selectfileswindow.h"
#include "index/tfmdoindexing.h"
#include "index/ui/doindexingwindow.h"
#include "platform/core/error.h"
#include "platform/fs/dosfs.h"
#include "query/tfmfilepresentation.h"
#include "query/ui/filepresentationwindow.h"
#include "research/ui/browserwindow.h"
#include "research/ui/docbrowsewindow.h"
#include "shell/modules.h"
#include "shell/tfmgreetings.h"
#include "shell/tfmscreentester.h"
#include "shell/tfmselectsource.h"
#include "shell/tfmsettings.h"
#include "shell/ui/greetingswindow.h"
#include "shell/ui/selectsourcewindow.h"
#include "shell/ui/settingswindow.h"
#include "tools/tfmsupport.h"
#include "tools/ui/finishingwindow.h"
#include "tools/ui/supportwindow.h"

namespace kv {

Views::Views(Modules& modules, ActivationGate& gate) {
    // The runner holds the modules by reference, so they must stay alive as long as any window can
    // still call it.
    auto run = [&modules](const std::function<void()>& step) { modules.runStep(step); };
    windows_.push_back(std::make_unique<GreetingsWindow>(modules.greetings(), run, gate));
    // The file screen also gets the drive list from the file system.
    windows_.push_back(std::make_unique<SelectFilesWindow>(modules.selectFiles(),
                                                           modules.fs().drives(), run, gate));
    windows_.push_back(std::make_unique<SettingsWindow>(modules.settings(), run, gate));
    windows_.push_back(std::make_unique<DoIndexingWindow>(modules.doIndexing(), run, gate));
    windows_.push_back(std::make_unique<FilePresentationWindow>(modules.filePresentation(), run, gate));
    windows_.push_back(std::make_unique<DocBrowseWindow>(modules.docBrowse(), run, gate));
    windows_.push_back(std::make_unique<FinishingWindow>(modules.finishing(), run, gate));
    windows_.push_back(std::make_unique<SelectSourceWindow>(modules.selectSource(), run, gate));
    windows_.push_back(std::make_unique<ScreenTesterWindow>(modules.screenTester(), run, gate));
    windows_.push_back(std::make_unique<BrowserWindow>(modules.browser(), run, gate));
    windows_.push_back(std::make_unique<SupportWindow>(modules.support(), run, gate));
    // The sources panel and the screen tester are raised by the main window
    // itself: focus passing between them and it is no activation.
    const ModuleWindow& main = window(QStringLiteral("TfmGreetings"));
    // Looked up only after every window exists; window() throws if no window carries the name, so
    // a renamed window stops the constructor here.
    window(QStringLiteral("TfmSelectSource")).setActivationOwner(&main);
    window(QStringLiteral("TfmScreenTester")).setActivationOwner(&main);
}

Views::~Views() = default;

// A linear scan comparing each window's object name; the first match wins, and a name with no
// window throws an Error naming it.
ModuleWindow& Views::window(const QString& moduleClass) const {
    for (const auto& w : windows_)
        if (w->objectName() == moduleClass)
            return *w;
    throw Error(QStringLiteral("No window for %1").arg(moduleClass));
}

}  // namespace kv
