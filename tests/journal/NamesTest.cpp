/*
 * Checks pairs of typed names by whether their CompareKey results are equal, so the form of the
 * key itself is left open.
 */
#include "Names.h"

#include <gtest/gtest.h>

TEST(CompareKey, TypedVariantsMeetAndOthersStayApart) {
    struct Case {
        const char16_t* a;
        const char16_t* b;
        bool same;
    };
    // The second pair meets only if the blank and the letter's case are both ignored.
    const Case cases[] = {
        {u"11 Б", u"11Б", true},
        {u"11 Б", u"11б", true},
        {u"9B", u"9В", true}, // Latin B typed in the wrong layout
        {u"ABCEHKMOPTX", u"авсенкмортх", true},
        {u"Ёлкина", u"елкина", true},
        {u" Иванов  Иван ", u"ИвановИван", true},
        {u"11 Б", u"10 Б", false},
        {u"9Б", u"9В", false},
        {u"Y", u"у", false}, // only the listed look-alikes are folded
    };
    // A failing pair does not stop the rest; look-alikes may print identically.
    for (const Case& c : cases)
        EXPECT_EQ(CompareKey(c.a) == CompareKey(c.b), c.same)
            << QString::fromUtf16(c.a).toStdString() << " / "
            << QString::fromUtf16(c.b).toStdString();
}
