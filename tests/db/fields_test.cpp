/*
 * Checks how field values change on their way from text, numbers and dates into a client record
 * and back out. The fixture adds one client and leaves its table in edit state, so a test can set
 * fields at once but needs a new Edit after each Post. Format settings are reached through a
 * shared reference: SetUp keeps a copy, tests change the settings as they like, and TearDown puts
 * the copy back.
 */
#include "db_fixture.h"
#include "norvane/rtl/formats.h"

namespace dbtest {
namespace {

class FieldsTest : public DbTest {
protected:
    void SetUp() override {
        DbTest::SetUp();
        AddClient("A", "alpha");
        t.SetDatabaseName(dir);
        t.SetTableName("cli.DB");
        t.Open();
        t.Edit();
        saved = norvane::Formats();
    }
    void TearDown() override {
        norvane::Formats() = saved;
        t.Close();
        DbTest::TearDown();
    }
    Field& F(const char* name) { return t.FieldByName(name); }
    Table t;
    norvane::FormatSettings saved;
};

TEST_P(FieldsTest, StringSizeCountsCharactersNotBytes) {
    struct Case {
        const char* in;
        const char* stored;
    };
    for (const Case& c : {Case{"Société Générale de Montréal", "Société Génér"},  // 20 characters kept
                          Case{"短い名前", "短い名前"}, Case{"", ""}}) {
        SCOPED_TRACE(c.in);
        F("Cli_name").SetAsString(c.in);
        std::string want = c.stored;
        // size() counts bytes. The first name has 28 characters in 33 bytes, so its expected value
        // is cut to 20 characters; the Japanese one has 4 characters in 12 bytes and must come
        // back whole.
        if (std::string(c.in).size() > 20) want = Utf8Left(c.in, 20);
        EXPECT_EQ(F("Cli_name").AsString(), want);
        EXPECT_LE(Utf8Length(F("Cli_name").AsString()), 20);
    }
    t.Post();
    t.Refresh();
    EXPECT_EQ(F("Cli_name").AsString(), "");
    EXPECT_EQ(Utf8Left("ééé", 2), "éé");
}

TEST_P(FieldsTest, MoneyKeepsTenThousandthsThroughTheStoredDouble) {
    // Raw units are ten-thousandths: 123456789 stands for 12345.6789, and 1 is the smallest step,
    // 0.0001.
    for (std::int64_t raw : {0LL, 1LL, -1LL, 123456789LL, -99999999999LL, 5LL}) {
        SCOPED_TRACE(raw);
        F("Cli_current_bal").SetAsCurrency(norvane::Currency::FromRaw(raw));
        t.Post();
        t.Refresh();
        EXPECT_EQ(F("Cli_current_bal").AsCurrency().raw(), raw);
        t.Edit();
    }
}

TEST_P(FieldsTest, TextConversionsByType) {
    norvane::Formats().ShortDateFormat = "dd/mm/yyyy";
    struct Case {
        const char* field;
        const char* text;
        const char* asString;
    };
    for (const Case& c :
         {Case{"Cli_terms", "42", "42"}, Case{"Cli_terms", " -7 ", "-7"}, Case{"Cli_terms", "", ""},
          Case{"Cli_date_created", "05/02/2024", "05/02/2024"}, Case{"Cli_date_created", "2024-02-29", "29/02/2024"},
          Case{"Cli_tax_fed", "true", "True"}, Case{"Cli_tax_fed", "F", "False"},
          Case{"Cli_current_bal", "1,234.5", "1234.5"}, Case{"Cli_ship_via", "par avion", "par avion"}}) {
        SCOPED_TRACE(std::string(c.field) + " " + c.text);
        F(c.field).SetText(c.text);
        EXPECT_EQ(F(c.field).AsString(), c.asString);
        // Empty text is the one input here that makes the field null; the others must leave a
        // value, even "F" for a boolean.
        EXPECT_EQ(F(c.field).IsNull(), std::string(c.text).empty());
    }
    for (auto [field, text] : {std::pair{"Cli_terms", "12a"}, std::pair{"Cli_date_created", "31/02/2024"},
                               std::pair{"Cli_tax_fed", "maybe"}, std::pair{"Cli_current_bal", "1.2.3"}}) {
        SCOPED_TRACE(text);
        EXPECT_THROW(F(field).SetText(text), norvane::EConvertError);
    }
    F("Cli_date_created").SetAsDate(*norvane::EncodeDate(2024, 12, 31));
    EXPECT_EQ(F("Cli_date_created").AsString(), "31/12/2024");
}

TEST_P(FieldsTest, DisplayTextFollowsFormatsAndHandlers) {
    norvane::Formats().CurrencyString = "$";
    norvane::Formats().CurrencyFormat = 0;
    norvane::Formats().NegCurrFormat = 0;
    F("Cli_current_bal").SetAsCurrency(norvane::Currency::FromCents(-123456));
    EXPECT_EQ(F("Cli_current_bal").DisplayText(), "($1,234.56)");
    // The field's own DisplayFormat wins over the currency settings, so the sign and parentheses
    // go. Text() stays plain, without grouping.
    F("Cli_current_bal").DisplayFormat = "#,##0.00";
    EXPECT_EQ(F("Cli_current_bal").DisplayText(), "-1,234.56");
    EXPECT_EQ(F("Cli_current_bal").Text(), "-1234.56");

    // A module's field class reads a trailing minus.
    F("Cli_current_bal").setTextHandler = [](Field& f, const std::string& s) {
        // Moves the minus to the front and hands the rest to the standard conversion: "12.50-"
        // becomes "-12.50", which is -125000 in raw units.
        if (!s.empty() && s.back() == '-')
            f.DefaultSetText("-" + s.substr(0, s.size() - 1));
        else
            f.DefaultSetText(s);
    };
    F("Cli_current_bal").SetText("12.50-");
    EXPECT_EQ(F("Cli_current_bal").AsCurrency().raw(), -125000);
}

NV_BOTH_ENGINES(FieldsTest);

}  // namespace
}  // namespace dbtest
