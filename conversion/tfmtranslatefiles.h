// Renames the Office items in the file table after the conversions at exit,
// so that queries list workbooks, presentations and mail by their own names.
#pragma once

#include "platform/core/module.h"
#include "platform/store/table.h"

namespace kv {

class Modules;

class TfmTranslateFiles : public Module {
    Q_OBJECT
public:
    explicit TfmTranslateFiles(Modules& modules);

    Table tFiles{"Files"};
    Table tOL{"oID"};

    void btnTranslateAllFiles();
    void btnSetFiles();

private:
    Modules& m_;
};

}  // namespace kv
