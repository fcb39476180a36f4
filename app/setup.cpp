// The installation step: creates every missing table, empty, in the folder
// given (the base folder), and brings tables of an earlier version's layout up
// to date, keeping their records. Other existing tables are left as they are.
#include "platform/core/error.h"
#include "platform/store/table.h"

#include <cstdio>

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: korvane-setup BASEFOLDER\n");
        return 2;
    }
    try {
        const QString folder = QString::fromLocal8Bit(argv[1]);
        kv::createTables(folder);
        for (const QString& table : kv::upgradeTables(folder))
            std::printf("korvane-setup: %s upgraded to the current layout\n", qPrintable(table));
    } catch (const kv::Error& e) {
        std::fprintf(stderr, "korvane-setup: %s\n", e.what());
        return 1;
    }
    return 0;
}
