/*
 * Tests the core helpers through their public calls: SortedUniqueList ordering and deduplication,
 * squeezeSpaces, CheckList selection and lookup, and IniStore persistence in a temporary folder.
 * The bulk-add test repeats under three default locales and restores the previous default
 * afterwards.
 */
#include "platform/core/checklist.h"
#include "platform/core/inistore.h"
#include "platform/core/sortedlist.h"
#include "platform/core/text.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace kv {
namespace {

// Ordering ignores case and keeps the first spelling added ("pie" over "Pie", "Apple" over
// "APPLE"). A trailing space makes "apple " distinct, the empty line sorts first, and add returns
// false for a line already present.
TEST(SortedUniqueList, OrdersWithoutCaseAndDropsEqualLines) {
    SortedUniqueList list;
    list.addAll({"pie", "Apple", "", "apple ", "APPLE", "banana", "Pie"});
    EXPECT_EQ(list.lines(), (QStringList{"", "Apple", "apple ", "banana", "pie"}));
    EXPECT_TRUE(list.contains("BANANA"));
    EXPECT_FALSE(list.add("apple"));
}

TEST(SortedUniqueList, AddingManyAtOnceGivesWhatAddingEachGives) {
    const QStringList words = {"the", "cat", "The", "\u00c9t\u00c9", "\u00e9t\u00e9", "zebra", "2003",
                               "flap", "and", "cat", "\u00c9T\u00c9", "Zebra", "^x", "{y}", "~",
                               "a", "A", "b", "10", "9", "caf\u00e9", "CAF\u00c9", "caf", "apple"};
    // Saved so that the changed default locale does not leak into later tests.
    const QLocale previous;
    for (const QLocale& locale : {QLocale::c(), QLocale(QLocale::English, QLocale::UnitedStates),
                                  QLocale(QLocale::French, QLocale::France)}) {
        QLocale::setDefault(locale);
        SortedUniqueList one, many;
        for (const QString& w : words)
            one.add(w);
        // Seeding "cat" first means addAll also meets a line already in the list.
        many.add("cat");
        many.addAll(words);
        EXPECT_EQ(many.lines(), one.lines()) << locale.name().toStdString();
    }
    QLocale::setDefault(previous);
}

TEST(SqueezeSpaces, TabsAndRunsBecomeOneSpace) {
    const struct {
        QString in, out;
    } cases[] = {
        {"", ""},
        {"a b", "a b"},
        {"  apple,\t\tpie!  ", " apple, pie! "},
        {"\t", " "},
        {"a \t b", "a b"},
    };
    // Runs of spaces and tabs collapse to one space, but leading and trailing ones are kept, not
    // trimmed.
    for (const auto& c : cases)
        EXPECT_EQ(squeezeSpaces(c.in), c.out) << c.in.toStdString();
}

TEST(CheckList, FindsCheckedAndKeepsSelectionInRange) {
    CheckList list;
    list.add("c:\\docs", true);
    list.add("c:\\notes");
    list.selected = 1;
    EXPECT_EQ(list.checkedTexts(), QStringList{"c:\\docs"});
    // Removing the selected last item moves the selection back to index 0.
    list.removeAt(1);
    EXPECT_EQ(list.selected, 0);
    EXPECT_EQ(list.indexOf("c:\\notes"), -1);
}

// The first store is scoped so it is gone before the file is reopened; a different section sees
// none of its values.
TEST(IniStore, ValuesSurviveAReopenAndDefaultsApplyWhenAbsent) {
    QTemporaryDir dir;
    const QString file = dir.filePath("kvs.ini");
    {
        IniStore ini(file, "TfmSettings");
        EXPECT_FALSE(ini.contains("cbWord.Checked"));
        EXPECT_EQ(ini.intValue("rgIndexWhat.ItemIndex", 0), 0);
        ini.setValue("cbWord.Checked", true);
        ini.setValue("fldOtherExtensions.Text", "wpd, wps");
        ini.save();
    }
    IniStore again(file, "TfmSettings");
    EXPECT_TRUE(again.boolValue("cbWord.Checked", false));
    EXPECT_EQ(again.textValue("fldOtherExtensions.Text", ""), "wpd, wps");
    IniStore other(file, "TfmSelectFiles");
    EXPECT_FALSE(other.contains("cbWord.Checked"));
}

}  // namespace
}  // namespace kv
