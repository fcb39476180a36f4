// A writer for the crash test (table_test.cpp): indexes one made-up file per batch,
// as the indexer does, until it has done the batches asked for or is killed.
// Each batch enters one Files record and appends that record's number to the posting
// list of every word, so that after any crash every word's Count and list must
// match the number of records.
// Usage: store_crash_writer FOLDER BATCHES (0: until killed)
#include "platform/core/error.h"
#include "platform/store/batch.h"
#include "platform/store/table.h"

#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: store_crash_writer FOLDER BATCHES\n");
        return 2;
    }
    const QString folder = QString::fromLocal8Bit(argv[1]);
    const int batches = std::atoi(argv[2]);
    try {
        kv::Table files("Files");
        kv::Table ix("ix");
        for (kv::Table* t : {&files, &ix}) t->setDatabaseName(folder);
        for (int done = 0; batches == 0 || done < batches; ++done) {
            kv::Batch batch;
            files.open();
            const int number = files.recordCount();
            files.insert();
            files.setField("FileName", QStringLiteral("c:\\docs\\file %1.txt").arg(number));
            files.post();
            const QString posting = QStringLiteral(" %1 ").arg(files.field("ID").toInt());
            files.close();
            ix.open();
            for (int w = 0; w < 300; ++w) {
                const QString word = QStringLiteral("word%1").arg(w);
                if (ix.findKey(word)) {
                    ix.edit();
                    ix.appendToField("References", posting);
                    ix.setField("Count", ix.field("Count").toInt() + 1);
                } else {
                    ix.insert();
                    ix.setField("Word", word);
                    ix.setField("References", posting);
                    ix.setField("Count", 1);
                }
                ix.post();
            }
            ix.close();
        }
    } catch (const kv::Error& e) {
        std::fprintf(stderr, "store_crash_writer: %s\n", e.what());
        return 1;
    }
    return 0;
}
