// Tests of the PowerPoint server: the slides of real presentations of each
// format, the Rich Text outline read back by our RTF reader, damaged files.
#include "platform/office/fakes.h"
#include "platform/office/officeerror.h"
#include "platform/office/powerpointserver.h"
#include "platform/office/testfiles.h"
#include "platform/rtf/rtfreader.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;

namespace kv {
void PrintTo(const SlideText& slide, std::ostream* os) {
    *os << "{titles: " << slide.titles.join(u" | "_s).toStdString()
        << "; bodies: " << slide.bodies.join(u" | "_s).toStdString() << "}";
}
}  // namespace kv

namespace {

using kv::testing::errorOf;
using kv::testing::fixture;

// The same two slides saved in three formats; the speaker notes stay out.
// The .ppt writer stored the second slide's title as a plain text box, so
// there it is body text.
TEST(PowerPointServerTest, ReadsTheSlidesOfEachFormat) {
    const QStringList secondBody = {u"Barley rose by 5%"_s, u"Oats fell {sharply}"_s, u"Source: field survey"_s};
    const QList<kv::SlideText> expected = {
        {{u"Harvest Talk"_s}, {u"Autumn results for Zürich"_s}},
        {{u"Yields by crop"_s}, secondBody},
    };
    QList<kv::SlideText> expectedBinary = expected;
    expectedBinary[1] = {{}, QStringList{u"Yields by crop"_s} + secondBody};
    kv::RealPowerPointServer server;
    for (const char* file : {"talk.pptx", "talk.odp", "talk.ppt"}) {
        SCOPED_TRACE(file);
        server.openPresentation(fixture(QString::fromLatin1(file)));
        EXPECT_EQ(server.slides(), QByteArray(file).endsWith(".ppt") ? expectedBinary : expected);
        server.closePresentation();
    }
}

// The outline file holds each paragraph once, and our RTF reader gives them
// back one a line, whatever characters they hold.
TEST(PowerPointServerTest, OutlineReadsBackAsTheParagraphs) {
    QTemporaryDir tmp;
    const QString rtf = tmp.filePath(u"talk[pt].txt"_s);
    kv::RealPowerPointServer server;
    server.openPresentation(fixture(u"talk.pptx"_s));
    server.saveOutline(rtf);
    EXPECT_EQ(kv::loadRtfFile(rtf), u"Harvest Talk\nAutumn results for Zürich\nYields by crop\nBarley rose by 5%\n"
                                    u"Oats fell {sharply}\nSource: field survey\n"_s);

    const QList<kv::SlideText> awkward = {
        {{u"Back\\slash {braces}"_s}, {u"tab\there"_s, u"Ωmega 日本語 😀"_s, u"ctl\x01gone"_s}},
        {{}, {u"no title"_s}},
    };
    kv::writeOutlineFile(awkward, rtf);
    EXPECT_EQ(kv::loadRtfFile(rtf), u"Back\\slash {braces}\ntab\there\nΩmega 日本語 😀\nctlgone\nno title\n"_s);
}

TEST(PowerPointServerTest, DamagedPresentationsAreUnreadable) {
    QTemporaryDir tmp;
    kv::RealPowerPointServer server;
    for (const char* name : {"talk.ppt", "talk.pptx", "talk.odp"}) {
        const QByteArray original = kv::testing::readBytes(fixture(QString::fromLatin1(name)));
        for (auto damage : {kv::testing::Damage::Cut, kv::testing::Damage::Overwritten,
                            kv::testing::Damage::Emptied}) {
            SCOPED_TRACE(std::string(name) + " " + kv::testing::damageName(damage));
            const QString path = kv::testing::writeBytes(QDir(tmp.path()), QString::fromLatin1(name),
                                                         kv::testing::damaged(original, damage));
            errorOf<kv::UnreadableDocument>([&] { server.openPresentation(path); });
        }
    }
    for (const QString& other : {fixture(u"report.doc"_s), fixture(u"budget.xlsx"_s), tmp.filePath(u"gone.ppt"_s)})
        errorOf<kv::UnreadableDocument>([&] { server.openPresentation(other); });
    errorOf([&] { server.saveOutline(tmp.filePath(u"x.rtf"_s)); });  // nothing is open
}

TEST(FakePowerPointServerTest, WritesTheOutlineOfKnownPresentations) {
    QTemporaryDir tmp;
    kv::FakePowerPointServer fake;
    fake.presentations[u"/t.ppt"_s] = {{{u"Title"_s}, {u"Body"_s}}};
    fake.openPresentation(u"/t.ppt"_s);
    fake.saveOutline(tmp.filePath(u"t.rtf"_s));
    EXPECT_EQ(kv::loadRtfFile(tmp.filePath(u"t.rtf"_s)), u"Title\nBody\n"_s);
    errorOf<kv::UnreadableDocument>([&] { fake.openPresentation(u"/u.ppt"_s); });
    EXPECT_EQ(fake.opened.size(), 2);
}

}  // namespace
