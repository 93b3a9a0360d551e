/*
 * Checks how statement figures are worked out: which clients and lines a run takes, the age and
 * bucket of each line, interest, currency conversion, and the running totals and page numbers.
 * Many tests hand a list of transactions to ComputeClientStatement and look at the lines and
 * totals it returns. The paging tests instead make the calls of a print run one by one, because
 * the order of those calls is what they check. The fixture's options are shared with the figures
 * object, which sees later changes to them and also writes a repaired print date back.
 */
#include <gtest/gtest.h>

#include "norvane/frame/CurrencyUnit.h"
#include "norvane/rtl/exceptions.h"
#include "norvane/rtl/formats.h"
#include "sttm/client_statement.h"
#include "sttm/currency_unit_converter.h"
#include "sttm/process_formats.h"
#include "sttm/statement_figures.h"
#include "test_support.h"

namespace norvane::sttm {
namespace {

using testing::D;

// Rounds to the nearest raw unit, since a product such as 11.10 * 10000 need not be a whole number
// in a double and a plain cast could drop one unit.
Currency M(double units) { return Currency::FromRaw(std::llround(units * 10000)); }

TransactionRow Tx(std::string invoice, std::optional<TDate> date, Currency amount, std::string type = "1",
                  std::optional<TDate> due = std::nullopt, int seq = 0) {
    TransactionRow r;
    r.Car_client = "C1";
    r.Car_invoice = std::move(invoice);
    r.Car_date = date;
    r.Car_type = std::move(type);
    r.Car_du_date = due;
    r.Car_amount = amount;
    r.Car_seq = seq;
    return r;
}

// Members are initialised in the order they are declared, so options, formats and converter must
// stay above figures, which is constructed from them. Tests may still change options and client
// afterwards.
class FiguresTest : public ::testing::Test {
protected:
    FixedRunOptions options;
    testing::DayMonthYearFormats formats;
    testing::RateConverter converter;
    StatementFigures figures{options, formats, converter, ControlValues{{30, 60, 90, 120}}};
    ClientRow client{"C1", "T1", M(100), 0};

    void SetUp() override { options.print_date = "30/11/2026"; }

    // Each call begins a run of its own, so a test can call it repeatedly with other options and
    // no totals carry over.
    ClientStatement Run(std::vector<TransactionRow> rows) {
        figures.beginRun();
        return ComputeClientStatement(figures, client, std::move(rows));
    }
};

// A bucket's limit belongs to that bucket: 120 days falls in bucket 4 and 121 in bucket 5. The
// payment is itself 28 days old but takes the 46 days of invoice A, so bucket 2 holds 1000 - 300 =
// 700. The negative age goes to bucket 1.
TEST_F(FiguresTest, AgingWorkedExampleFillsTheRightBuckets) {
    // Without this, the line of 3 December would be cut off, as it lies after the print date.
    options.include_sub = true;
    const auto st = Run({
        Tx("A", D(2026, 10, 15), M(1000), "1", std::nullopt, 1),
        Tx("A", D(2026, 11, 2), M(-300), "3", std::nullopt, 2),  // payment ages with its invoice
        Tx("B", D(2026, 8, 2), M(200)), Tx("C", D(2026, 8, 1), M(50)),
        Tx("D", D(2026, 12, 3), M(10)),  // after the print date: negative age
    });
    ASSERT_EQ(st.lines.size(), 5u);
    const int expectedDays[] = {46, 46, 120, 121, -3};
    for (std::size_t i = 0; i < 5; ++i) EXPECT_EQ(st.lines[i].figures.car_days, expectedDays[i]) << i;
    EXPECT_EQ(st.totals.bucket(1), M(10));
    EXPECT_EQ(st.totals.bucket(2), M(700));
    EXPECT_EQ(st.totals.bucket(3), M(0));
    EXPECT_EQ(st.totals.bucket(4), M(200));
    EXPECT_EQ(st.totals.bucket(5), M(50));
    EXPECT_EQ(st.totals.totalDue(), M(960));
    EXPECT_EQ(st.lines.back().figures.car_balance, M(960));
}

TEST_F(FiguresTest, UntickedIncludeSubCutsOffLaterTransactions) {
    const auto st = Run({Tx("A", D(2026, 11, 30), M(5)), Tx("B", D(2026, 12, 1), M(7))});
    ASSERT_EQ(st.lines.size(), 1u);  // the print date itself stays in
    EXPECT_EQ(st.totals.totalDue(), M(5));
    EXPECT_EQ(figures.linesExpected(), 1);
}

// In date order a line takes over the age of its invoice only when the line just before it has the
// same invoice. Here B stands between the two A lines, so the payment counts from 10 November,
// which is 20 days.
TEST_F(FiguresTest, OrderByDateAgesALineFromItsOwnDateUnlessItFollowsItsInvoice) {
    options.sort_order = 1;
    const auto st = Run({
        Tx("A", D(2026, 10, 1), M(100), "1", std::nullopt, 1),
        Tx("B", D(2026, 10, 20), M(100), "1", std::nullopt, 2),
        Tx("A", D(2026, 11, 10), M(-50), "3", std::nullopt, 3),
    });
    ASSERT_EQ(st.lines.size(), 3u);
    EXPECT_EQ(st.lines[0].row.Car_invoice, "A");
    EXPECT_EQ(st.lines[1].row.Car_invoice, "B");
    EXPECT_EQ(st.lines[2].figures.car_days, 20);  // not 60: B came between
}

struct InterestCase {
    const char* name;
    std::string rate;
    std::vector<TransactionRow> rows;
    Currency expected;  // interest of the first line
};

TEST_F(FiguresTest, InterestCases) {
    const TDate p = D(2026, 11, 30);
    // Interest is the open amount of the invoice * rate * days past due / 365, rounded to cents.
    // The worked example gives 500 * 18 % * 45 / 365 = 11.096, so 11.10; with 200 paid the basis
    // is 300 and the result 6.66. A payment after the print date lowers the basis even though
    // include_sub is not ticked and its line is left out.
    const std::vector<InterestCase> cases = {
        {"worked example", "18", {Tx("I", p - 60, M(500), "1", p - 45)}, M(11.10)},
        {"payment lowers the basis",
         "18",
         {Tx("I", p - 60, M(500), "1", p - 45), Tx("I", p - 10, M(-200), "3")},
         M(6.66)},
        {"payment after the print date still counts",
         "18",
         {Tx("I", p - 60, M(500), "1", p - 45), Tx("I", p + 5, M(-200), "3")},
         M(6.66)},
        {"fully paid", "18", {Tx("I", p - 60, M(500), "1", p - 45), Tx("I", p - 1, M(-500), "3")}, M(0)},
        {"overpaid charges nothing", "18", {Tx("I", p - 60, M(500), "1", p - 45), Tx("I", p - 1, M(-600), "3")}, M(0)},
        {"on the due date", "18", {Tx("I", p - 60, M(500), "1", p)}, M(0)},
        {"a day after the due date", "36.5", {Tx("I", p - 60, M(1000), "1", p - 1)}, M(1.00)},
        {"rate 0", "0", {Tx("I", p - 60, M(500), "1", p - 45)}, M(0)},
        {"negative rate", "-5", {Tx("I", p - 60, M(500), "1", p - 45)}, M(0)},
        {"unparsable rate", "abc", {Tx("I", p - 60, M(500), "1", p - 45)}, M(0)},
        {"no due date", "18", {Tx("I", p - 60, M(500), "1", std::nullopt)}, M(0)},
        {"not an invoice line", "18", {Tx("I", p - 60, M(500), "2", p - 45)}, M(0)},
        // 100.50 at 0.1 % a day for 10 days is exactly 1.0050: a half cent that
        // must round up, which a detour through a double would lose.
        {"exact half cent rounds away from zero", "36.5", {Tx("I", p - 60, M(100.50), "1", p - 10)}, M(1.01)},
    };
    for (const auto& c : cases) {
        options.interest_rate = c.rate;
        const auto st = Run(c.rows);
        ASSERT_FALSE(st.lines.empty()) << c.name;
        EXPECT_EQ(st.lines[0].figures.car_interest, c.expected) << c.name;
        // The total must be the sum of the rounded line amounts. Rounding only the sum could
        // differ by a cent from what the printed lines add up to.
        Currency total;
        for (const auto& l : st.lines) total += l.figures.car_interest;
        EXPECT_EQ(st.totals.totalInterest(), total) << c.name;
    }
}

// The invoice is 60 days old, so its 500 sits in bucket 2, and total due is 500 + 11.10. The
// buckets therefore add up to the total due without the interest.
TEST_F(FiguresTest, InterestGoesIntoTotalDueButIntoNoBucket) {
    const TDate p = D(2026, 11, 30);
    options.interest_rate = "18";
    const auto st = Run({Tx("I", p - 60, M(500), "1", p - 45)});
    EXPECT_EQ(st.totals.totalInterest(), M(11.10));
    EXPECT_EQ(st.totals.totalDue(), M(511.10));
    EXPECT_EQ(st.totals.bucket(2), M(500));
}

// A raw value of 10050 is 1.0050, exactly half a cent above 1.00, and becomes 101 cents; 10049 is
// just below the half and becomes 100. Negative amounts mirror this, so a credit rounds to the
// same size as the equal debit.
TEST(RoundToCents, HalvesGoAwayFromZeroOnTheExactValue) {
    EXPECT_EQ(RoundToCents(Currency::FromRaw(10050)), Currency::FromCents(101));
    EXPECT_EQ(RoundToCents(Currency::FromRaw(-10050)), Currency::FromCents(-101));
    EXPECT_EQ(RoundToCents(Currency::FromRaw(10049)), Currency::FromCents(100));
    EXPECT_EQ(RoundToCents(Currency::FromRaw(-10049)), Currency::FromCents(-100));
    EXPECT_EQ(RoundToCents(Currency::FromRaw(0)), Currency::FromCents(0));
}

// Each amount is converted before it is split by sign: 100 * 1.25 is a debit of 125, and -40 *
// 1.25 a credit of 50 that lowers the balance to 75. A zero amount leaves both columns at zero and
// the balance as it was.
TEST_F(FiguresTest, LineFiguresForZeroAndConvertedAmounts) {
    client.Cli_currency = 1;       // rate 1.25
    options.convert_currency = 1;  // to the home currency
    const auto st =
        Run({Tx("A", D(2026, 11, 1), M(100)), Tx("B", D(2026, 11, 2), M(0)), Tx("C", D(2026, 11, 3), M(-40))});
    ASSERT_EQ(st.lines.size(), 3u);
    EXPECT_EQ(st.lines[0].figures.car_debit, M(125));
    EXPECT_EQ(st.lines[1].figures.car_debit, M(0));
    EXPECT_EQ(st.lines[1].figures.car_credit, M(0));
    EXPECT_EQ(st.lines[1].figures.car_balance, M(125));
    EXPECT_EQ(st.lines[2].figures.car_credit, M(50));  // a positive credit
    EXPECT_EQ(st.lines[2].figures.car_debit, M(0));
    EXPECT_EQ(st.lines[2].figures.car_balance, M(75));
    EXPECT_EQ(st.totals.totalDue(), M(75));
}

TEST_F(FiguresTest, ConvertedCreditThroughTheModuleCurrencyUnit) {
    // The converter below is given no rates of its own; it finds them in the state that this call
    // sets. The arguments are the rates of currencies 0 to 4.
    frame::set_currency_rates(1.0f, 0.8f, 1.25f, 1.1f, 0.0f);
    CurrencyUnitConverter unit;
    StatementFigures converted(options, formats, unit, ControlValues{});
    client.Cli_currency = 2;       // rate 1.25
    // The option is a list position, one higher than the currency number, with 0 for no
    // conversion. The amount is multiplied by the client's rate and divided by the target's: -100
    // * 1.25 / 0.8 = -156.25.
    options.convert_currency = 2;  // currency 1, rate 0.8
    converted.beginRun();
    const auto st = ComputeClientStatement(converted, client, {Tx("A", D(2026, 11, 1), M(-100))});
    ASSERT_EQ(st.lines.size(), 1u);
    EXPECT_EQ(st.lines[0].figures.car_credit, M(156.25));
    EXPECT_EQ(st.lines[0].figures.car_balance, M(-156.25));
    EXPECT_EQ(st.totals.totalDue(), M(-156.25));
}

TEST_F(FiguresTest, FailedConversionGivesZeroAndTheLineStillPrints) {
    options.convert_currency = 5;  // currency 4, rate 0
    const auto st = Run({Tx("A", D(2026, 11, 1), M(100))});
    ASSERT_EQ(st.lines.size(), 1u);
    EXPECT_EQ(st.lines[0].figures.car_debit, M(0));
}

// A line without a date also passes the cut-off at the print date, although include_sub is not
// ticked here. Its age of 0 puts the amount in bucket 1, so it still counts in the totals.
TEST_F(FiguresTest, MissingTransactionDateGivesNoAge) {
    const auto st = Run({Tx("A", std::nullopt, M(10))});
    ASSERT_EQ(st.lines.size(), 1u);
    EXPECT_EQ(st.lines[0].figures.car_days, 0);
    EXPECT_EQ(st.totals.bucket(1), M(10));
}

struct SelectionCase {
    const char* name;
    std::string from, to, territory, minBal;
    int currencyPos;
    ClientRow client;
    bool accepted;
};

TEST_F(FiguresTest, ClientSelection) {
    // The upper bound compares whole codes, so MA lies after M and is left out. Upper case sorts
    // before lower case, which puts M before a. A minimum keeps a balance equal to it, except that
    // a minimum of 0 drops zero balances too. An empty or blank minimum turns the check off and
    // lets even a negative balance through. Currency position 0 takes all currencies, and position
    // n means currency n - 1.
    const std::vector<SelectionCase> cases = {
        {"no bounds", "", "", "", "", 0, {"M", "T", M(1), 0}, true},
        {"to equal to the code", "", "M", "", "", 0, {"M", "T", M(1), 0}, true},
        {"after to", "", "M", "", "", 0, {"MA", "T", M(1), 0}, false},
        {"before from", "N", "", "", "", 0, {"M", "T", M(1), 0}, false},
        {"codes are case-sensitive", "a", "", "", "", 0, {"M", "T", M(1), 0}, false},
        {"territory must match exactly", "", "", "T", "", 0, {"M", "T ", M(1), 0}, false},
        {"territory matches", "", "", "T", "", 0, {"M", "T", M(1), 0}, true},
        {"minimum 0 leaves out a zero balance", "", "", "", "0", 0, {"M", "T", M(0), 0}, false},
        {"minimum 0 leaves out a negative balance", "", "", "", "0", 0, {"M", "T", M(-5), 0}, false},
        {"minimum kept at its value", "", "", "", "100", 0, {"M", "T", M(100), 0}, true},
        {"below the minimum", "", "", "", "100", 0, {"M", "T", M(99.99), 0}, false},
        {"blanks around the minimum", "", "", "", " 100\t", 0, {"M", "T", M(99.99), 0}, false},
        {"blanks only are no minimum", "", "", "", "   ", 0, {"M", "T", M(0), 0}, true},
        {"a tab only is no minimum", "", "", "", "\t", 0, {"M", "T", M(-5), 0}, true},
        {"Default keeps the home currency", "", "", "", "", 1, {"M", "T", M(1), 0}, true},
        {"Default leaves out other currencies", "", "", "", "", 1, {"M", "T", M(1), 2}, false},
        {"currency 2 by position 3", "", "", "", "", 3, {"M", "T", M(1), 2}, true},
    };
    for (const auto& c : cases) {
        options.from_client = c.from;
        options.to_client = c.to;
        options.territory = c.territory;
        options.min_bal = c.minBal;
        options.print_currency = c.currencyPos;
        // No run is begun here, so the selection has to work from the options as they stand at
        // each call.
        EXPECT_EQ(figures.selectsClient(c.client), c.accepted) << c.name;
    }
}

TEST_F(FiguresTest, UnparsableMinimumBalanceIsAConversionError) {
    options.min_bal = "ten";
    try {
        figures.selectsClient(client);
        // Reached only if no exception came; without it the test would pass when the bad text is
        // accepted.
        ADD_FAILURE() << "accepted";
    } catch (const EConvertError& e) {
        EXPECT_STREQ(e.what(), "The minimum balance \"ten\" is not an amount.");
    }
}

TEST_F(FiguresTest, UnparsablePrintDateIsRepairedToTodayTickedOrNot) {
    for (bool ticked : {false, true}) {
        // Must be set again on each pass, because the pass before has overwritten it with the
        // repaired date.
        options.print_date = "31/02/2026";
        options.include_sub = ticked;
        figures.beginRun();
        // The line is dated one day after the repaired print date, so the cut-off leaves it out
        // unless include_sub is ticked. That shows the repaired date is really used for the
        // selection.
        const bool accepted = figures.selectsLine(Tx("A", D(2026, 12, 16), M(1)));
        EXPECT_EQ(accepted, ticked);
        EXPECT_EQ(options.print_date, "15/12/2026") << ticked;
        EXPECT_EQ(figures.statementDateText(client), "15/12/2026");
    }
}

// An entry mask left unfilled still holds its separators, so the text is not empty and yet is no
// date. The expected text is built with DateToStr because the process settings decide its form.
TEST_F(FiguresTest, EmptyDateMaskIsRepairedInTheProcessDateFormat) {
    ProcessValueFormats process;
    StatementFigures withProcessFormats(options, process, converter, ControlValues{});
    options.print_date = "  /  /    ";
    withProcessFormats.beginRun();
    EXPECT_TRUE(withProcessFormats.selectsLine(Tx("A", Today() - 1, M(1))));
    EXPECT_EQ(options.print_date, DateToStr(Today()));
    EXPECT_EQ(withProcessFormats.printDate(), Today());
}

// With no lines expected, the client counts as finished from the start, so the first footer call
// already prints. That same call sets the page number back to 0, while the totals stay readable.
TEST_F(FiguresTest, EmptyClientStillGetsItsPageWithZeroTotals) {
    figures.beginRun();
    figures.prepareClient(client, {});
    figures.startPage();
    figures.startClient(client);
    EXPECT_EQ(figures.totals().pageNumber(), 1);
    EXPECT_EQ(figures.linesExpected(), 0);
    EXPECT_TRUE(figures.printsFooter(false));
    EXPECT_EQ(figures.totals().totalDue(), M(0));
    EXPECT_EQ(figures.totals().pageNumber(), 0);  // the next client counts from 1
}

TEST_F(FiguresTest, FooterPrintsOnlyOnTheClientsLastPageAndPagesRestart) {
    const std::vector<TransactionRow> rows = {Tx("A", D(2026, 11, 1), M(1)), Tx("B", D(2026, 11, 2), M(2)),
                                              Tx("C", D(2026, 11, 3), M(3))};
    figures.beginRun();
    // The second client gets the same rows, so a balance or page number left over from the first
    // would show up at once.
    for (int clientNo = 0; clientNo < 2; ++clientNo) {
        figures.prepareClient(client, rows);
        figures.startPage();
        figures.startClient(client);
        EXPECT_EQ(figures.totals().pageNumber(), 1);
        for (std::size_t i = 0; i < rows.size(); ++i) {
            figures.lineFigures(client, rows[i]);  // a record read twice counts once
            // Working out figures does not yet add the line to the running balance; that is left
            // to the calls that follow. The balances 1, 3 and 6 therefore hold although
            // lineFigures runs twice per row.
            const auto f = figures.lineFigures(client, rows[i]);
            EXPECT_EQ(f.car_balance, M(static_cast<double>((i + 1) * (i + 2) / 2)));
            figures.lineBecameCurrent(rows[i]);
            figures.linePrinted(client, rows[i], f);
            if (i == 1) {  // the page is full after two lines
                // Two of three expected lines are printed, so the client is not finished, and the
                // page number must survive for the next page to become 2.
                EXPECT_FALSE(figures.printsFooter(false));
                figures.startPage();
                EXPECT_EQ(figures.totals().pageNumber(), 2);
            }
        }
        EXPECT_TRUE(figures.printsFooter(false));
        EXPECT_EQ(figures.totals().totalDue(), M(6));
    }
    // The e-mail layout prints its footer on every page and keeps counting.
    figures.startPage();
    // Page 1 follows because the last client's footer had set the number back to 0. With true the
    // footer prints without that reset, so the number is still 1 afterwards.
    EXPECT_TRUE(figures.printsFooter(true));
    EXPECT_EQ(figures.totals().pageNumber(), 1);
}

// Writes down each call as text, so a test can compare the order of the calls and the session
// number as well as their count.
class RecordingStore : public TotalsSessionStore {
public:
    std::vector<std::string> calls;
    void open() override { calls.push_back("open"); }
    void deleteSessionRow(std::int32_t id) override { calls.push_back("delete " + std::to_string(id)); }
    void close() override { calls.push_back("close"); }
};

TEST_F(FiguresTest, SessionRowIsClearedAtStartAndPendingTotalsAreDiscarded) {
    RecordingStore store;
    figures.beginRun(&store, 42);
    figures.startPage();
    figures.startClient(client);
    figures.linePrinted(client, Tx("A", D(2026, 11, 1), M(9)), LineFigures{});
    // Starts again without endRun, so the 9 printed above is still pending. Beginning a run must
    // drop it, or it would slip into the first client of the new pass.
    figures.beginRun(&store, 42);  // a second pass on the same report
    EXPECT_FALSE(figures.totals().Curr_8.has_value());
    EXPECT_EQ(figures.totals().totalDue(), M(0));
    figures.endRun();
    EXPECT_FALSE(figures.runInProgress());
    // Each beginRun opens the store, deletes the row and closes it again. endRun adds no call.
    EXPECT_EQ(store.calls, (std::vector<std::string>{"open", "delete 42", "close", "open", "delete 42", "close"}));
}

// Field names are matched without regard to case and number from 1, so CURR_6 is curr[5]. Number 0
// means the name is no such field. A field that has no value and a name the record does not know
// both give an empty result, not a zero amount.
TEST(ClientTotalsFields, NamesMapToTheRecord) {
    ClientTotals t;
    t.curr[5] = Currency::FromUnits(7);
    EXPECT_EQ(ClientTotals::fieldNumber("CURR_6"), 6);
    EXPECT_EQ(ClientTotals::fieldNumber("Curr_9"), 0);
    EXPECT_EQ(t.moneyField("curr_6"), Currency::FromUnits(7));
    EXPECT_FALSE(t.moneyField("Curr_8").has_value());

    LineFigures line;
    line.car_credit = Currency::FromUnits(3);
    EXPECT_EQ(line.moneyField("Car_credit"), Currency::FromUnits(3));
    EXPECT_FALSE(line.moneyField("Car_Amount").has_value());
}

}  // namespace
}  // namespace norvane::sttm

namespace norvane::sttm {
namespace {

// The second addition cancels every even key to 0, yet size stays at 1000: a key whose sum is zero
// keeps its entry. The second round repeats the same keys, so sums left over from the first would
// come out doubled for the odd ones.
TEST(InvoiceSums, KeepsEveryKeyAcrossGrowthAndReuse) {
    InvoiceSums sums;
    for (int round = 0; round < 2; ++round) {
        sums.reset(round == 0 ? 0 : 3);  // too small on purpose: the table must grow
        for (int i = 0; i < 1000; ++i) sums.add("I" + std::to_string(i), i);
        for (int i = 0; i < 1000; i += 2) sums.add("I" + std::to_string(i), -i);
        EXPECT_EQ(sums.size(), 1000u);
        for (int i = 0; i < 1000; ++i) ASSERT_EQ(sums.sumOf("I" + std::to_string(i)), i % 2 ? i : 0) << i;
        EXPECT_EQ(sums.sumOf("missing"), 0);
    }
    sums.reset(1);
    // I1 had a sum of 1 before the reset. A key that is not in the table reads as 0, so callers
    // need not check for it first.
    EXPECT_EQ(sums.sumOf("I1"), 0);
}

}  // namespace
}  // namespace norvane::sttm
