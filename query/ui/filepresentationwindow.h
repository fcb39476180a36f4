// The view of the result list: the result rows in a multi-select report
// view with the columns FileName, ID, Modified and Size, and the commands
// that hand the chosen files to the document browser.
#pragma once

#include "platform/ui/modulewindow.h"
#include "query/tfmfilepresentation.h"

class QLabel;
class QTableView;

namespace kv {

class CommandLabel;
class ResultRowsModel;

class FilePresentationWindow : public ModuleWindow {
    Q_OBJECT
public:
    FilePresentationWindow(TfmFilePresentation& module, StepRunner runner, ActivationGate& gate);

protected:
    void render() override;
    void activated() override;

private:
    void selectionChanged();

    TfmFilePresentation& m_;
    ResultRowsModel* model_;
    QTableView* rpv_;
    QLabel* count_;
    CommandLabel* up_;
    CommandLabel* down_;
    bool applying_ = false;  // the selection is being set from the module
};

}  // namespace kv
