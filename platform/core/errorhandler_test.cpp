// The general error handler: a failed step is reported and leaves no handle stuck.
#include "platform/core/errorhandler.h"

#include "platform/core/dialogs.h"
#include "platform/core/error.h"
#include "platform/store/batch.h"
#include "platform/store/table.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <stdexcept>

namespace kv {
namespace {

// Each test gets a fresh temporary folder with the tables created, Files and ix open, and one
// Files row "c:\docs\a.txt" already posted. A later insert of that name therefore hits a duplicate
// key.
class GeneralErrorHandler : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir_.isValid());
        createTables(dir_.path());
        for (Table* t : {&files_, &ix_}) {
            t->setDatabaseName(dir_.path());
            t->open();
        }
        query_.setSql("select * from Files where FileName=:fName");
        query_.setDatabaseName(dir_.path());
        addFile("c:\\docs\\a.txt");
    }

    void addFile(const QString& name) {
        files_.insert();
        files_.setField("FileName", name);
        files_.post();
    }

    QTemporaryDir dir_;
    Table files_{"Files"};
    Table ix_{"ix"};
    Query query_;
    RecordingDialogs dialogs_;
};

// Each failure leaves the three handles with a pending change, as a step that
// stopped half-way would.
TEST_F(GeneralErrorHandler, AFailedStepIsReportedAndEveryLaterStepWorks) {
    // For each case, the step first leaves ix in insert, the query in edit and files in insert
    // with "a.txt", then runs the failure. The second case's post fails because SetUp already
    // holds that name.
    const struct {
        const char* what;
        std::function<void()> fail;
        const char* message;
    } failures[] = {
        {"a value the field refuses",
         [this] { files_.setField("FileName", QString(151, 'p')); }, "FileName"},
        {"a post the table refuses", [this] { files_.post(); }, "Duplicate key"},
        {"an error other than the store's", [] { throw std::runtime_error("disk on fire"); },
         "disk on fire"},
    };
    for (const auto& f : failures) {
        SCOPED_TRACE(f.what);
        dialogs_.errors.clear();
        const bool done = runReportingErrors(dialogs_, [&] {
            ix_.insert();
            ix_.setField("Word", "half");
            query_.setParam("fName", "c:\\docs\\a.txt");
            query_.open();
            query_.edit();
            query_.setField("Size", 12);
            files_.insert();
            files_.setField("FileName", "c:\\docs\\a.txt");
            f.fail();
        });
        // Only one message is shown, and it carries the case's own text.
        EXPECT_FALSE(done);
        ASSERT_EQ(dialogs_.errors.size(), 1);
        EXPECT_TRUE(dialogs_.errors.first().contains(f.message)) << dialogs_.errors.first().toStdString();

        // The next step finds, walks and posts on the same open handles.
        EXPECT_TRUE(runReportingErrors(dialogs_, [&] {
            // Finding the row shows files_ left insert mode. The null Size shows the query's edit
            // to 12 never reached the table.
            EXPECT_TRUE(files_.findKey("c:\\docs\\a.txt"));
            EXPECT_TRUE(files_.field("Size").isNull()) << "the query's edit was dropped";
            query_.next();
            query_.close();
            ix_.first();
            EXPECT_TRUE(ix_.eof()) << "the insert was dropped";
            ix_.insert();
            // Each round posts a row of its own on ix to prove the handle accepts inserts again.
            ix_.setField("Word", QString::fromLatin1(f.what).left(30));
            ix_.post();
        }));
        // The count is still one, so the second step raised nothing.
        EXPECT_EQ(dialogs_.errors.size(), 1);
        // Emptied so that the next round's eof check starts from an empty ix.
        ix_.emptyTable();
    }
}

// The duplicate "a.txt" throws after "b.txt" and an ix row were posted inside the batch. Both must
// be gone afterwards, leaving counts 1 and 0.
TEST_F(GeneralErrorHandler, AStepThatFailsInsideABatchLeavesNothingOfIt) {
    EXPECT_FALSE(runReportingErrors(dialogs_, [&] {
        Batch batch;
        addFile("c:\\docs\\b.txt");
        ix_.insert();
        ix_.setField("Word", "kept?");
        ix_.post();
        addFile("c:\\docs\\a.txt");  // a duplicate ends the step
    }));
    EXPECT_EQ(files_.recordCount(), 1);
    EXPECT_EQ(ix_.recordCount(), 0);
    // Adding "b.txt" again now succeeds, so the rolled-back row left no key behind.
    EXPECT_TRUE(runReportingErrors(dialogs_, [&] { addFile("c:\\docs\\b.txt"); }));
    EXPECT_EQ(files_.recordCount(), 2);
}

}  // namespace
}  // namespace kv
