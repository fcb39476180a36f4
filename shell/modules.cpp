/*
 * Builds every module of the program in a fixed order, each one handed a reference to this
 * registry. The registry keeps ownership of the modules in owned_, while all_ and the typed
 * pointers give non-owning access to them. The web-view shell wraps both the environment's shell
 * and the browser module, so it is made last. Until then, shell() falls back to the environment's
 * own shell.
 */
#include "shell/modules.h"

#include "collection/tfmselectfiles.h"
#include "collection/tfmsetfiles.h"
#include "conversion/tfmconv1.h"
#include "conversion/tfmconversioncontrol.h"
#include "conversion/tfmconvertexcel.h"
#include "conversion/tfmconverthtml.h"
#include "conversion/tfmindexing.h"
#include "conversion/tfmkvppt.h"
#include "conversion/tfmlargefileconvertor.h"
#include "conversion/tfmoutlook.h"
#include "conversion/tfmpdfconvertor.h"
#include "conversion/tfmrtfconvertor.h"
#include "conversion/tfmtranslatefiles.h"
#include "index/tfmdoindexing.h"
#include "platform/core/errorhandler.h"
#include "query/tfmfilepresentation.h"
#include "query/tfmip.h"
#include "query/tfmqp.h"
#include "research/tfmdocbrowse.h"
#include "research/tfmbrowser.h"
#include "research/tfmgetter.h"
#include "shell/tfmgreetings.h"
#include "shell/tfmscreentester.h"
#include "shell/tfmselectsource.h"
#include "shell/tfmsettings.h"
#include "tools/tfmarchiving.h"
#include "tools/tfmfilekiller.h"
#include "tools/tfmfindotherprograms.h"
#include "tools/tfmfinishing.h"
#include "tools/tfmsupport.h"
#include "tools/tfmzorxtractor.h"

#include <QDir>

namespace kv {

Modules::Modules(Environment env) : env_(std::move(env)) {
    // The order matters: the settings restore their stored strategy into the
    // directory selection screen, which must exist by then.
    greetings_ = create<TfmGreetings>();
    convertHTML_ = create<TfmConvertHTML>();
    rtfConvertor_ = create<TfmRTFConvertor>();
    largeFileConvertor_ = create<TfmLargeFileConvertor>();
    convertExcel_ = create<TfmConvertExcel>();
    translateFiles_ = create<TfmTranslateFiles>();
    conversionControl_ = create<TfmConversionControl>();
    selectFiles_ = create<TfmSelectFiles>();
    setFiles_ = create<TfmSetFiles>();
    settings_ = create<TfmSettings>();
    qp_ = create<TfmQP>();
    indexing_ = create<TfmIndexing>();
    doIndexing_ = create<TfmDoIndexing>();
    conv1_ = create<TfmConv1>();
    ip_ = create<TfmIP>();
    filePresentation_ = create<TfmFilePresentation>();
    getter_ = create<TfmGetter>();
    docBrowse_ = create<TfmDocBrowse>();
    zorXtractor_ = create<TfmZorXtractor>();
    finishing_ = create<TfmFinishing>();
    fileKiller_ = create<TfmFileKiller>();
    kvppt_ = create<TfmKVPPT>();
    outlook_ = create<TfmOutlook>();
    pdfConvertor_ = create<TfmPDFConvertor>();
    selectSource_ = create<TfmSelectSource>();
    screenTester_ = create<TfmScreenTester>();
    browser_ = create<TfmBrowser>();
    findOtherPrograms_ = create<TfmFindOtherPrograms>();
    archiving_ = create<TfmArchiving>();
    support_ = create<TfmSupport>();
    // Needs the browser module to exist already; while this line has not yet run, shell() hands
    // out env_.shell alone.
    shell_ = std::make_unique<ShellWithWebView>(env_.shell, *browser_);
}

Modules::~Modules() = default;

template <typename T>
T* Modules::create() {
    // Accessors for modules that are not yet created dereference a null pointer, so a module's
    // constructor may only reach modules that were created before it.
    auto module = std::make_unique<T>(*this);
    T* raw = module.get();
    // all_ records creation order for all(); owned_ holds the only owning pointers, which are
    // released together with the registry.
    all_.append(raw);
    owned_.push_back(std::move(module));
    return raw;
}

Shell& Modules::shell() {
    // Modules that ask for the shell during construction come before shell_ is set, so they get
    // the desktop's shell without the web view.
    if (shell_)
        return *shell_;
    return env_.shell;
}

QString Modules::iniFile(const QString& name) const {
    // The name is joined as a host path, not a DOS one: programFolder "/opt/kv" and "kvs.ini" give
    // "/opt/kv/kvs.ini".
    return QDir(env_.programFolder).filePath(name);
}

void Modules::runStep(const std::function<void()>& step) {
    runReportingErrors(env_.dialogs, step);
}

void Modules::storeAll() {
    // Only these four modules have their values written here.
    conversionControl_->storeValues();
    selectFiles_->storeValues();
    settings_->storeValues();
    outlook_->storeValues();
}

}  // namespace kv
