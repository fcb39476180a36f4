// The registry of the main program's modules. app/ creates it at start-up;
// it creates every module in the program's fixed order and keeps them until
// the program ends. Modules reach each other through it.
#pragma once

#include <QList>
#include <QString>
#include <functional>
#include <memory>
#include <vector>

namespace kv {

class Dialogs;
class ExcelServer;
class FileSystem;
class MailServer;
class Module;
class PowerPointServer;
class Printer;
class RichTextEditing;
class Shell;
class ShellWithWebView;
class TfmArchiving;
class TfmBrowser;
class TfmConv1;
class TfmConvertHTML;
class TfmConversionControl;
class TfmConvertExcel;
class TfmDocBrowse;
class TfmDoIndexing;
class TfmFilePresentation;
class TfmFileKiller;
class TfmFindOtherPrograms;
class TfmFinishing;
class TfmGetter;
class TfmGreetings;
class TfmIndexing;
class TfmIP;
class TfmKVPPT;
class TfmLargeFileConvertor;
class TfmOutlook;
class TfmPDFConvertor;
class TfmQP;
class TfmRTFConvertor;
class TfmScreenTester;
class TfmSelectFiles;
class TfmSelectSource;
class TfmSetFiles;
class TfmSettings;
class TfmSupport;
class TfmTranslateFiles;
class TfmZorXtractor;
class WordServer;

// What the modules need from the world around them.
struct Environment {
    FileSystem& fs;
    Dialogs& dialogs;
    Shell& shell;
    WordServer& word;
    ExcelServer& excel;
    PowerPointServer& powerPoint;
    Printer& printer;           // the default printer
    RichTextEditing& richText;  // the "Edit Rich Text" editor window
    // Joins the user's mail store for one pass over it: the messages it holds
    // now, numbered for the pass. Throws kv::Error when there is no store.
    std::function<std::shared_ptr<MailServer>()> connectMail;
    QString programFolder;  // host folder holding the ini files
};

class Modules {
public:
    explicit Modules(Environment env);
    ~Modules();
    Modules(const Modules&) = delete;
    Modules& operator=(const Modules&) = delete;

    Environment& env() { return env_; }
    FileSystem& fs() { return env_.fs; }
    Dialogs& dialogs() { return env_.dialogs; }
    // The desktop's shell, with the web view standing in where no program is
    // registered for something it shows (env().shell is the desktop's alone).
    Shell& shell();
    WordServer& word() { return env_.word; }
    ExcelServer& excel() { return env_.excel; }
    PowerPointServer& powerPoint() { return env_.powerPoint; }
    Printer& printer() { return env_.printer; }
    RichTextEditing& richText() { return env_.richText; }
    // Host path of an ini file beside the program ("kvs.ini").
    QString iniFile(const QString& name) const;

    TfmGreetings& greetings() { return *greetings_; }
    TfmConvertHTML& convertHTML() { return *convertHTML_; }
    TfmRTFConvertor& rtfConvertor() { return *rtfConvertor_; }
    TfmLargeFileConvertor& largeFileConvertor() { return *largeFileConvertor_; }
    TfmConvertExcel& convertExcel() { return *convertExcel_; }
    TfmTranslateFiles& translateFiles() { return *translateFiles_; }
    TfmConversionControl& conversionControl() { return *conversionControl_; }
    TfmSelectFiles& selectFiles() { return *selectFiles_; }
    TfmSetFiles& setFiles() { return *setFiles_; }
    TfmSettings& settings() { return *settings_; }
    TfmQP& qp() { return *qp_; }
    TfmIndexing& indexing() { return *indexing_; }
    TfmDoIndexing& doIndexing() { return *doIndexing_; }
    TfmConv1& conv1() { return *conv1_; }
    TfmIP& ip() { return *ip_; }
    TfmFilePresentation& filePresentation() { return *filePresentation_; }
    TfmGetter& getter() { return *getter_; }
    TfmDocBrowse& docBrowse() { return *docBrowse_; }
    TfmZorXtractor& zorXtractor() { return *zorXtractor_; }
    TfmFinishing& finishing() { return *finishing_; }
    TfmFileKiller& fileKiller() { return *fileKiller_; }
    TfmKVPPT& kvppt() { return *kvppt_; }
    TfmOutlook& outlook() { return *outlook_; }
    TfmPDFConvertor& pdfConvertor() { return *pdfConvertor_; }
    TfmSelectSource& selectSource() { return *selectSource_; }
    TfmScreenTester& screenTester() { return *screenTester_; }
    TfmBrowser& browser() { return *browser_; }
    TfmFindOtherPrograms& findOtherPrograms() { return *findOtherPrograms_; }
    TfmArchiving& archiving() { return *archiving_; }
    TfmSupport& support() { return *support_; }

    // Every module, in creation order.
    const QList<Module*>& all() const { return all_; }

    // Runs a step started by a user's action. An error ends the step (and
    // whatever it had started) and the general error handler shows it; the
    // program goes on with the next action.
    void runStep(const std::function<void()>& step);

    // Writes every module's stored values; called once as the program ends.
    void storeAll();

private:
    template <typename T>
    T* create();

    Environment env_;
    QList<Module*> all_;
    std::vector<std::unique_ptr<Module>> owned_;
    TfmGreetings* greetings_ = nullptr;
    TfmConvertHTML* convertHTML_ = nullptr;
    TfmRTFConvertor* rtfConvertor_ = nullptr;
    TfmLargeFileConvertor* largeFileConvertor_ = nullptr;
    TfmConvertExcel* convertExcel_ = nullptr;
    TfmTranslateFiles* translateFiles_ = nullptr;
    TfmConversionControl* conversionControl_ = nullptr;
    TfmSelectFiles* selectFiles_ = nullptr;
    TfmSetFiles* setFiles_ = nullptr;
    TfmSettings* settings_ = nullptr;
    TfmQP* qp_ = nullptr;
    TfmIndexing* indexing_ = nullptr;
    TfmDoIndexing* doIndexing_ = nullptr;
    TfmConv1* conv1_ = nullptr;
    TfmIP* ip_ = nullptr;
    TfmFilePresentation* filePresentation_ = nullptr;
    TfmGetter* getter_ = nullptr;
    TfmDocBrowse* docBrowse_ = nullptr;
    TfmZorXtractor* zorXtractor_ = nullptr;
    TfmFinishing* finishing_ = nullptr;
    TfmFileKiller* fileKiller_ = nullptr;
    TfmKVPPT* kvppt_ = nullptr;
    TfmOutlook* outlook_ = nullptr;
    TfmPDFConvertor* pdfConvertor_ = nullptr;
    TfmSelectSource* selectSource_ = nullptr;
    TfmScreenTester* screenTester_ = nullptr;
    TfmBrowser* browser_ = nullptr;
    TfmFindOtherPrograms* findOtherPrograms_ = nullptr;
    TfmArchiving* archiving_ = nullptr;
    TfmSupport* support_ = nullptr;
    std::unique_ptr<ShellWithWebView> shell_;
};

}  // namespace kv
