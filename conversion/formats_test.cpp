// Rich Text, HTML and PDF documents: the two line cleaners, the PDF binding
// with its rewritten copies, and indexing runs over real documents of the
// three kinds.
#include "collection/tfmselectfiles.h"
#include "conversion/tfmconv1.h"
#include "conversion/tfmconverthtml.h"
#include "conversion/tfmpdfconvertor.h"
#include "conversion/tfmrtfconvertor.h"
#include "index/tfmdoindexing.h"
#include "platform/store/table.h"
#include "shell/testenv.h"
#include "shell/tfmgreetings.h"
#include "shell/tfmsettings.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

namespace kv {
namespace {

const QString kPdfs = QStringLiteral(KV_PDF_TESTDATA);
const QString kDocuments = QStringLiteral(KV_DOCUMENT_TESTDATA);

// ---- The line cleaners ---------------------------------------------------

TEST(RtfCleaner, KeepsTheTextBetweenMarksAndDropsControlLines) {
    const struct {
        QStringList raw;
        QStringList cleaned;
    } cases[] = {
        // After the replacements the line still begins with "{".
        {{"{\\rtf1\\ansi \\b Title\\par}"}, {}},
        // "\par" and "}" split a line; the part after the mark keeps its space.
        {{"Plain words\\par more words}"}, {"Plain words", " more words"}},
        // "\pard" goes whole, before "\par" could leave its "d".
        {{"\\pard First\\pard Second"}, {"First", " Second"}},
        // A control word at the start takes the text behind it on its line.
        {{"\\f0 Dear Sir,\\par"}, {}},
        // "\tab" breaks too; a piece holding "{\" goes.
        {{"Name\\tab Value\\tab {\\i note"}, {"Name", " Value"}},
        // Spaces and control characters go from both ends of a line.
        {{"\t  padded line \r"}, {"padded line"}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(cleanRtfLines(c.raw), c.cleaned) << c.raw.join("|").toStdString();
}

TEST(HtmlStripper, FollowsTheTagPassAndTheReplacements) {
    const int columns = TfmConvertHTML::columns;
    const struct {
        QStringList displayed;
        QStringList stripped;
    } cases[] = {
        // Each ">" gives a space; "&" and "!" go; the double space collapses.
        {{"<p>Fish, chips & peas!</p>"}, {" Fish, chips peas "}},
        // A line-break tag alone leaves one space; a cell around 7 leaves three
        // characters: both go. Around 42 the cell leaves four and stays.
        {{"<br>", "<td>7</td>", "<td>42</td>"}, {" 42 "}},
        // Text before the first "<" stays.
        {{"Preface text <b>bold</b>"}, {"Preface text bold "}},
        // Everything after an unclosed "<" goes, on later lines too.
        {{"Kept words <a href", "still inside", "and more"}, {"Kept words "}},
        // 8600, 8226 and nbsp go, inside longer numbers and words too.
        {{"<td>186002 &#8226; tea&nbsp;cake</td>"}, {" 1 2 tea cake "}},
        // Letters beyond ASCII are kept, a no-break space is a space, other
        // characters beyond ASCII go.
        {{"<p>Zürich — café</p>"}, {" Zürich café "}},
        {{"<h2>Chapter\u00a06. Building</h2>"}, {" Chapter 6. Building "}},
        // A tag spread over two lines.
        {{"Start <span", "class=x>end of it"}, {"Start ", " end of it"}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(stripHtmlLines(c.displayed, columns), c.stripped)
            << c.displayed.join("|").toStdString();
    // Long text comes back in lines of the box's width.
    const QString words = QString("word ").repeated(40);
    const QStringList lines = stripHtmlLines({"<p>" + words + "</p>"}, columns);
    ASSERT_GT(lines.size(), 1);
    for (const QString& line : lines)
        EXPECT_LE(line.size(), columns);
    EXPECT_EQ(columns, 87);
}

// ---- Runs -----------------------------------------------------------------

using Kind = TfmSettings::Kind;

class FormatsTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The rewritten PDF copies go into folders of their own under here,
        // where the test can see that none is left.
        temp_ = env.root.filePath("tmp");
        QDir().mkpath(temp_);
        oldTemp_ = qgetenv("TMPDIR");
        qputenv("TMPDIR", QFile::encodeName(temp_));
        m = &env.start();
        m->greetings().activate();
    }
    void TearDown() override { qputenv("TMPDIR", oldTemp_); }

    void choose(std::initializer_list<Kind> kinds) {
        for (Kind k : kinds)
            m->settings().kindClick(k);
        m->settings().btnInitKV();
    }
    void registerFolder(const QString& folder) {
        env.fs.createFolder(folder);
        m->selectFiles().dirsChange(folder);
        m->selectFiles().squashAddDirectoryClick();
    }
    void write(const QString& path, const QByteArray& bytes) {
        env.fs.createFolder(dosFolderPart(path));
        QFile f(env.host(path));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }
    void copy(const QString& fixture, const QString& path) {
        env.fs.createFolder(dosFolderPart(path));
        QFile::remove(env.host(path));
        ASSERT_TRUE(QFile::copy(fixture, env.host(path))) << fixture.toStdString();
    }
    QByteArray read(const QString& path) {
        QFile f(env.host(path));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    void run() { m->runStep([&] { m->selectFiles().btnIndexing(); }); }
    // Converts one document as the document browser asks for it.
    void convert(const QString& path) {
        m->conv1().fldFilePath = path;
        m->runStep([&] { m->conv1().btnProcessExtraction(); });
    }
    // The file numbers in a word's posting list.
    QStringList postings(const QString& word) {
        Table t("ix");
        t.setDatabaseName(env.host(env.baseFolder));
        t.open();
        const QStringList ids =
            t.findKey(word) ? t.field("References").toString().split(u' ', Qt::SkipEmptyParts)
                            : QStringList();
        t.close();
        return ids;
    }
    QString id(const QString& path) {
        Table t("Files");
        t.setDatabaseName(env.host(env.baseFolder));
        t.open();
        const QString v = t.findKey(path.toLower()) ? t.field("ID").toString() : QString("absent");
        t.close();
        return v;
    }
    QStringList leftInTemp() const { return QDir(temp_).entryList(QDir::AllEntries | QDir::NoDotAndDotDot); }

    TestEnv env;
    Modules* m = nullptr;

private:
    QString temp_;
    QByteArray oldTemp_;
};

TEST_F(FormatsTest, RealRichTextHtmlAndPdfDocumentsAreFoundByTheirWords) {
    choose({Kind::RichText, Kind::HTML, Kind::PDF});
    registerFolder("c:\\docs");
    copy(kDocuments + "/minutes.rtf", "c:\\docs\\minutes.rtf");
    copy(kDocuments + "/agenda.html", "c:\\docs\\agenda.html");
    for (const char* pdf : {"plain14.pdf", "objstreams17.pdf", "restricted.pdf", "password.pdf"})
        copy(kPdfs + "/" + pdf, QString("c:\\docs\\") + pdf);
    run();
    ASSERT_TRUE(env.dialogs.errors.isEmpty()) << env.dialogs.errors.join("\n").toStdString();

    const struct {
        const char* word;
        const char* document;  // nullptr: found in none
    } cases[] = {
        {"rhubarb", "c:\\docs\\minutes.rtf"},
        {"zoë", "c:\\docs\\minutes.rtf"},
        {"pennywhistle", "c:\\docs\\agenda.html"},
        {"pumpkin", "c:\\docs\\agenda.html"},
        {"lighthouse", "c:\\docs\\plain14.pdf"},
        {"marmalade", "c:\\docs\\objstreams17.pdf"},   // PDF 1.7, object streams
        {"saxophone", "c:\\docs\\restricted.pdf"},     // encrypted, empty user password
        {"gooseberry", nullptr},                       // needs a password
        {"charset", nullptr},                          // markup of the page
        {"fonttbl", nullptr},                          // control words of the Rich Text
        {"korvane", nullptr},                          // no temporary file name
    };
    for (const auto& c : cases)
        EXPECT_EQ(postings(c.word), c.document ? QStringList{id(c.document)} : QStringList())
            << c.word;

    // The password-protected document is refused without a copy, and counted.
    EXPECT_FALSE(env.fs.exists("c:\\qorawork\\password.txt"));
    EXPECT_EQ(m->doIndexing().unreadableFiles, QSet<QString>{"c:\\docs\\password.pdf"});
    // The copy of a rewritten document describes the document, not the
    // temporary file it was read from; and no temporary file is left.
    const QByteArray copy17 = read("c:\\qorawork\\objstreams17.txt");
    EXPECT_TRUE(copy17.contains(QFile::encodeName(env.host("c:\\docs\\objstreams17.pdf"))));
    EXPECT_TRUE(copy17.contains("version      : 1.7"));
    EXPECT_TRUE(read("c:\\qorawork\\restricted.txt").contains("encrypt      : Yes"));
    EXPECT_TRUE(leftInTemp().isEmpty()) << leftInTemp().join(" ").toStdString();
    EXPECT_EQ(m->doIndexing().lblStatus, "Status: Done");
}

TEST_F(FormatsTest, APdfNamedInCapitalsBecomesALowerCaseTextCopy) {
    copy(kPdfs + "/plain14.pdf", "c:\\docs\\report.PDF");
    convert("c:\\docs\\report.PDF");
    EXPECT_EQ(m->conv1().fldNewFilePath, "c:\\qorawork\\report.txt");
    EXPECT_TRUE(read("c:\\qorawork\\report.txt").contains("lighthouse"));
    EXPECT_TRUE(env.dialogs.errors.isEmpty());
}

TEST_F(FormatsTest, AConversionReplacesTheOldCopyAndAFailingOneLeavesNone) {
    TfmPDFConvertor& pdf = m->pdfConvertor();
    EXPECT_EQ(pdf.fldBaseDir, "c:\\qorawork");
    copy(kPdfs + "/plain14.pdf", "c:\\papers\\study.pdf");
    write("c:\\qorawork\\study.txt", "stale words\n");
    pdf.fldInfile = "c:\\papers\\study.pdf";
    pdf.bconvert();
    EXPECT_EQ(pdf.fldOutFile, "c:\\qorawork\\study.txt");
    EXPECT_TRUE(read("c:\\qorawork\\study.txt").contains("lighthouse"));

    QFile password(kPdfs + "/password.pdf");
    QFile plain(kPdfs + "/plain14.pdf");
    ASSERT_TRUE(password.open(QIODevice::ReadOnly) && plain.open(QIODevice::ReadOnly));
    const struct {
        const char* name;
        QByteArray bytes;  // empty: no such file
    } failing[] = {
        {"password", password.readAll()},               // needs a password
        {"cut", plain.readAll().left(1024)},            // cut off after its first kilobyte
        {"words", "Not a PDF, only words.\n"},          // no PDF at all
        {"gone", {}},                                   // no longer on disk
    };
    for (const auto& c : failing) {
        const QString document = QString("c:\\papers\\%1.pdf").arg(c.name);
        const QString copyPath = QString("c:\\qorawork\\%1.txt").arg(c.name);
        if (!c.bytes.isEmpty())
            write(document, c.bytes);
        write(copyPath, "stale words\n");
        pdf.fldInfile = document;
        m->runStep([&] { pdf.bconvert(); });
        EXPECT_FALSE(env.fs.exists(copyPath)) << c.name;
        EXPECT_TRUE(m->doIndexing().unreadableFiles.contains(document)) << c.name;
    }
    EXPECT_TRUE(env.dialogs.errors.isEmpty()) << env.dialogs.errors.join("\n").toStdString();
    EXPECT_TRUE(leftInTemp().isEmpty());
}

TEST_F(FormatsTest, RichTextTheReaderCannotRenderGoesToTheLineCleaner) {
    // A mail program's preamble before the Rich Text: the reader shows the
    // file as plain text, raw "\par" and all.
    write("c:\\docs\\letter.rtf",
          "From: the clerk\r\n"
          "{\\rtf1\\ansi{\\fonttbl\\f0 Arial;}\r\n"
          "\\f0 Dear Sir,\\par\r\n"
          "I object to the plan.\\par\r\n"
          "}\r\n");
    convert("c:\\docs\\letter.rtf");
    EXPECT_EQ(m->conv1().fldNewFilePath, "c:\\qorawork\\letter.txt");
    const QStringList letter = env.fs.readLines("c:\\qorawork\\letter.txt");
    ASSERT_EQ(letter.size(), 4) << letter.join("|").toStdString();
    EXPECT_EQ(letter.mid(0, 2), (QStringList{"From: the clerk", "I object to the plan."}));
    EXPECT_FALSE(letter[2].isEmpty());  // the time of day
    EXPECT_EQ(letter[3], "3");          // the lines above it, the time included

    // Rich Text the reader renders needs no cleaner: no closing lines.
    copy(kDocuments + "/minutes.rtf", "c:\\docs\\minutes.rtf");
    convert("c:\\docs\\minutes.rtf");
    const QStringList minutes = env.fs.readLines("c:\\qorawork\\minutes.txt");
    EXPECT_TRUE(minutes.join(" ").contains("rhubarb beds had flooded"));
    EXPECT_FALSE(minutes.join(" ").contains("\\par"));
    EXPECT_NE(minutes.last(), QString::number(minutes.size() - 1));

    // A document gone from disk gets no copy and ends nothing.
    convert("c:\\docs\\vanished.rtf");
    EXPECT_FALSE(env.fs.exists("c:\\qorawork\\vanished.txt"));
    EXPECT_TRUE(env.dialogs.errors.isEmpty()) << env.dialogs.errors.join("\n").toStdString();
}

TEST_F(FormatsTest, AnHtmlPageGoneFromDiskIsToldAndGivesNoCopy) {
    convert("c:\\docs\\moved.htm");
    EXPECT_EQ(env.dialogs.messages,
              QStringList{"This file is no longer avialable, not even in the archives"});
    EXPECT_FALSE(env.fs.exists("c:\\qorawork\\moved.txt"));

    // A page is stripped whatever the case of its name; the copy keeps the
    // name less its last three characters.
    write("c:\\docs\\OLD.HTM", "<html><body><p>Shipwreck inventory</p></body></html>\n");
    convert("c:\\docs\\OLD.HTM");
    EXPECT_EQ(env.fs.readLines("c:\\qorawork\\OLD.txt"), QStringList{" Shipwreck inventory "});
    EXPECT_EQ(env.dialogs.messages.size(), 1);
}

}  // namespace
}  // namespace kv
