/*
 * Fills a new folder, or new schemas on a database server, with a made-up company: clients, a year
 * of invoices and payments, some older history, print layouts, a logo, language tables and a
 * settings file. BuildDemo drives it all, passing one seeded generator first through MakeClients
 * and then through MakeTransactions, so the order of the draws is part of the result. Transactions
 * point at clients by index, and the client rows get their balances from those same transactions.
 * The settings file comes last and carries the mark by which IsDemoInstallation later knows the
 * folder as one that may be replaced.
 */
#include "norvane/admin/demo.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <stdexcept>
#include <string_view>
#include <vector>

#include "company_logo.h"
#include "demo_parts.h"
#include "demo_rows.h"
#include "norvane/admin/language_tables.h"
#include "norvane/data/company_folder.h"
#include "norvane/data/connections.h"
#include "norvane/data/tables.h"
#include "norvane/db/db.h"
#include "norvane/rtl/settings.h"

namespace norvane::admin {
namespace fs = std::filesystem;
using data::tbl::kArecfrm;

namespace {

// A small generator of our own, so that the demo is the same on every machine
// and library (the standard distributions are not).
class Rng {
public:
    // The + 1 turns seed 0 into state 1. A state of zero would stay zero through the shifts in
    // Next and yield nothing but zeros.
    explicit Rng(std::uint64_t seed) : s_(seed * 0x9E3779B97F4A7C15ULL + 1) {}
    std::uint32_t Next() {
        s_ ^= s_ << 13;
        s_ ^= s_ >> 7;
        s_ ^= s_ << 17;
        // Gives bits 11 to 42 of the 64-bit state; the lowest bits are dropped.
        return static_cast<std::uint32_t>(s_ >> 11);
    }
    // Both ends are included: Between(1, 100) takes the remainder by 100, 0 to 99, and adds 1. hi
    // must not be below lo, as hi = lo - 1 would divide by zero.
    int Between(int lo, int hi) { return lo + static_cast<int>(Next() % static_cast<std::uint32_t>(hi - lo + 1)); }
    // Uses up one draw whatever the outcome, so adding or removing a call shifts all the values
    // drawn after it.
    bool Percent(int p) { return Between(1, 100) <= p; }
    template <class T, std::size_t N>
    const T& Pick(const std::array<T, N>& a) {
        return a[Next() % N];
    }

private:
    std::uint64_t s_;
};

// The result of EncodeDate is dereferenced unchecked, so pass only dates that exist in the
// calendar.
TDate D(int y, int m, int d) { return *EncodeDate(y, m, d); }

Currency Cents(std::int64_t c) { return Currency::FromCents(c); }
// Rounds to the nearest cent, halves away from zero: 12345 cents at 0.09975 is 1231.41, which
// gives 1231.
std::int64_t RoundCents(std::int64_t cents, double rate) { return std::llround(cents * rate); }

const std::array<const char*, 10> kQcTrades = {"Boulangerie", "Quincaillerie", "Garage",    "Imprimerie",
                                               "Fromagerie",  "Atelier",       "Pharmacie", "Librairie",
                                               "Épicerie",    "Construction"};
const std::array<const char*, 16> kQcNames = {"Tremblay", "Gagnon",   "Roy",      "Côté",    "Bouchard", "Gauthier",
                                              "Morin",    "Lavoie",   "Fortin",   "Gagné",   "Ouellet",  "Pelletier",
                                              "Bélanger", "Lévesque", "Bergeron", "Léveillé"};
const std::array<const char*, 4> kQcForms = {"inc.", "ltée", "& Fils", "enr."};
const std::array<const char*, 8> kOnWords = {"Northern",  "Lakeshore", "Maple",   "Queen Street",
                                             "Riverside", "Summit",    "Harbour", "Golden"};
const std::array<const char*, 8> kOnTrades = {"Hardware", "Printing", "Bakery", "Motors",
                                              "Supplies", "Pharmacy", "Books",  "Electric"};
const std::array<const char*, 3> kOnForms = {"Ltd.", "Inc.", "Co."};
const std::array<const char*, 12> kFirstNames = {"Hélène", "François", "Mélanie", "Jérôme", "Sophie", "André",
                                                 "Émilie", "Luc",      "Karen",   "David",  "Priya",  "Noémie"};
struct Town {
    const char* city;
    const char* prov;
    // The first three characters of the code. PostalCode adds a space, digit, letter and digit for
    // Canada, or two more digits for the United States.
    const char* postalPrefix;
    const char* area;
};
const std::array<Town, 8> kQcPlaces = {{{"Montréal", "QC", "H2X", "514"},
                                        {"Laval", "QC", "H7N", "450"},
                                        {"Longueuil", "QC", "J4K", "450"},
                                        {"Québec", "QC", "G1R", "418"},
                                        {"Sherbrooke", "QC", "J1H", "819"},
                                        {"Gatineau", "QC", "J8X", "819"},
                                        {"Trois-Rivières", "QC", "G9A", "819"},
                                        {"Saint-Jérôme", "QC", "J7Z", "450"}}};
const std::array<Town, 6> kOnPlaces = {{{"Toronto", "ON", "M5V", "416"},
                                        {"Mississauga", "ON", "L5B", "905"},
                                        {"Ottawa", "ON", "K1P", "613"},
                                        {"Hamilton", "ON", "L8P", "905"},
                                        {"London", "ON", "N6A", "519"},
                                        {"Kingston", "ON", "K7L", "613"}}};
const std::array<Town, 4> kUsPlaces = {{{"Buffalo", "NY", "142", "716"},
                                        {"Burlington", "VT", "054", "802"},
                                        {"Boston", "MA", "021", "617"},
                                        {"Detroit", "MI", "482", "313"}}};
const std::array<const char*, 5> kQcStreets = {"rue Saint-Denis", "boul. René-Lévesque", "avenue du Parc",
                                               "chemin de la Côte-des-Neiges", "rue Sherbrooke Est"};
const std::array<const char*, 4> kOnStreets = {"King Street West", "Yonge Street", "Bloor Street", "Queen Street East"};
const std::array<const char*, 3> kUsStreets = {"Main Street", "Elm Street", "Washington Avenue"};
const std::array<const char*, 4> kReps = {"AB", "MG", "JS", "PL"};
struct Terms {
    int code;
    int days;
};
// Code and days are picked as a pair, so a client's term days agree with its terms code. Code 4
// has 0 days: its invoices fall due on their own date.
const std::array<Terms, 4> kTerms = {{{1, 30}, {2, 15}, {3, 45}, {4, 0}}};

// Lower-case ASCII for an e-mail domain: accented Latin letters lose their accent.
std::string Slug(const std::string& name) {
    static const char kLatin1[] = "aaaaaaaceeeeiiiidnooooo-ouuuuyts";  // U+00C0..U+00DF and U+00E0..U+00FF
    std::string out;
    for (std::size_t i = 0; i < name.size(); ++i) {
        unsigned char c = name[i];
        if (c == 0xC3 && i + 1 < name.size()) {
            // After the lead byte 0xC3 the low six bits of the next byte give the place from
            // U+00C0. The remainder by 32 folds both cases onto one table: É (0x89) gives 9, é
            // (0xA9) gives 41 and then 9, and entry 9 is "e". The ++i consumes the second byte, so
            // it is not looked at again.
            out += kLatin1[(static_cast<unsigned char>(name[++i]) & 0x3F) % 32];
            continue;
        }
        // Bytes of other non-ASCII characters vanish without leaving a hyphen.
        if (c >= 0x80) continue;
        if (std::isalnum(c))
            out += static_cast<char>(std::tolower(c));
        else if (!out.empty() && out.back() != '-')
            out += '-';
    }
    while (!out.empty() && out.back() == '-') out.pop_back();
    return out;
}

std::string PostalCode(Rng& r, const Town& p, bool us) {
    char buf[16];
    if (us) {
        // Padded to two digits so that the code keeps five: prefix "142" and 7 give "14207".
        std::snprintf(buf, sizeof buf, "%s%02d", p.postalPrefix, r.Between(1, 99));
    } else {
        static const char kLetters[] = "ABCEGHJKLMNPRSTVWXYZ";  // letters used in Canadian postal codes
        std::snprintf(buf, sizeof buf, "%s %d%c%d", p.postalPrefix, r.Between(1, 9), kLetters[r.Between(0, 19)],
                      r.Between(0, 9));
    }
    return buf;
}

std::string Phone(Rng& r, const char* area) {
    char buf[24];
    std::snprintf(buf, sizeof buf, "%s 555-01%02d", area, r.Between(0, 99));
    return buf;
}

struct Client {
    std::string code, name, address, terr, city, prov, country, postal, tel;
    std::string contact, email, rep, format;
    // Currency is 1 for the United States clients and 0 for the others. terms and termDays are two
    // views of one kTerms entry and must change together.
    int currency = 0, terms = 1, termDays = 30;
    int payer = 0;  // 0 prompt, 1 slow, 2 poor
    bool emailStatement = false, us = false;
    std::string chargeTo;
    TDate created = 0;
};

// One line of a client's account. type is "1" for an invoice, "2" for a payment and "3" for a
// credit note; the last two carry the number of the invoice they settle and a negative amount.
struct Trx {
    // Index into the vector of clients, not a client code, so that vector must not be reordered or
    // shortened once transactions exist.
    int client;
    std::string invoice, ref, type, memo;
    TDate date, due;
    // The total in cents with tax included; fed and pro are the parts of it that are tax, not
    // amounts to add.
    std::int64_t cents, fed = 0, pro = 0;
};

std::vector<Client> MakeClients(Rng& r, int count) {
    std::vector<Client> out;
    for (int i = 1; i <= count; ++i) {
        Client c;
        char code[16];
        // Steps of ten leave free codes between clients: C0010, C0020 and so on.
        std::snprintf(code, sizeof code, "C%04d", i * 10);
        c.code = code;
        const int kind = r.Between(1, 100);  // 55 % Québec, 33 % Ontario, 12 % United States
        const Town* place;
        std::string street;
        if (kind <= 55) {
            place = &r.Pick(kQcPlaces);
            c.name = std::string(r.Pick(kQcTrades)) + " " + r.Pick(kQcNames) + " " + r.Pick(kQcForms);
            c.terr = "MTL";
            street = r.Pick(kQcStreets);
            c.country = "Canada";
        } else if (kind <= 88) {
            place = &r.Pick(kOnPlaces);
            c.name = std::string(r.Pick(kOnWords)) + " " + r.Pick(kOnTrades) + " " + r.Pick(kOnForms);
            c.terr = "TOR";
            street = r.Pick(kOnStreets);
            c.country = "Canada";
        } else {
            place = &r.Pick(kUsPlaces);
            c.name = std::string(r.Pick(kOnWords)) + " " + r.Pick(kOnTrades) + " " + r.Pick(kOnForms);
            c.terr = "TOR";
            street = r.Pick(kUsStreets);
            c.country = "USA";
            c.us = true;
            c.currency = 1;
        }
        c.city = place->city;
        c.prov = place->prov;
        c.tel = Phone(r, place->area);
        c.postal = PostalCode(r, *place, c.us);
        c.contact = std::string(r.Pick(kFirstNames)) + " " + r.Pick(kQcNames);
        c.address = std::to_string(r.Between(10, 9990)) + ", " + street;
        c.rep = r.Pick(kReps);
        c.format = r.Pick(demo::kInvoiceFormats);
        const Terms& t = r.Pick(kTerms);
        c.terms = t.code;
        c.termDays = t.days;
        const int p = r.Between(1, 100);
        // 60 % pay promptly, 25 % slowly and 15 % poorly. MakeTransactions takes the payment
        // delays from this, and WriteClients the credit hold and the follow-up comment.
        c.payer = p <= 60 ? 0 : p <= 85 ? 1 : 2;
        // Day 2500 is 5 November 2024, the latest creation date possible.
        c.created = D(2018, 1, 1) + r.Between(0, 2500);
        out.push_back(std::move(c));
    }
    // Half of the clients have an address for mail; two thirds of those get
    // their statements by e-mail. Addresses are in the reserved .example domain.
    for (auto& c : out) {
        if (r.Percent(50)) {
            c.email = "comptes@" + Slug(c.name) + ".example";
            // Drawn only for a client with an address, so the number of draws varies from client
            // to client. MakeTransactions continues with the same generator and sees that shift.
            c.emailStatement = r.Percent(66);
        }
    }
    // The client at index 7, C0080, is charged to C0070, the one at index 44, C0450, to C0440, and
    // so on. A client that is charged to never has a chargeTo of its own, so there are no chains.
    // Starting at 7 also keeps k - 1 in range, and a short list simply gets no such link.
    for (std::size_t k = 7; k < out.size(); k += 37) out[k].chargeTo = out[k - 1].code;
    return out;
}

// Works in two stages: first the invoices of every client, sorted and numbered, then the credit
// notes and payments that follow from each. Anything that would fall after today is left out,
// which is what leaves recent invoices open.
std::vector<Trx> MakeTransactions(Rng& r, const std::vector<Client>& clients, TDate from, TDate today) {
    std::vector<Trx> invoices;
    for (std::size_t ci = 0; ci < clients.size(); ++ci) {
        const Client& c = clients[ci];
        const int n = r.Between(2, 16);
        for (int k = 0; k < n; ++k) {
            Trx t;
            t.client = static_cast<int>(ci);
            t.type = "1";
            t.date = from + r.Between(0, today - from);
            t.due = t.date + c.termDays;
            // Before tax, between 40.00 and 4500.99 dollars.
            const std::int64_t sub = r.Between(40, 4500) * 100 + r.Between(0, 99);
            if (!c.us) {
                t.fed = RoundCents(sub, 0.05);
                // Both taxes are taken on the amount before tax, not one on top of the other. For
                // 100000 cents in Québec that is 5000 and 9975, a total of 114975.
                t.pro = RoundCents(sub, c.prov == std::string("QC") ? 0.09975 : 0.08);
            }
            t.cents = sub + t.fed + t.pro;
            invoices.push_back(t);
        }
    }
    // Must come before the numbering below, so that invoice numbers rise with their dates. Being
    // stable, it keeps invoices of the same day in client order.
    std::stable_sort(invoices.begin(), invoices.end(), [](const Trx& a, const Trx& b) { return a.date < b.date; });
    int number = 100001;
    for (auto& t : invoices) t.invoice = std::to_string(number++);

    // The loop reads invoices and appends to this copy, so growing the copy cannot invalidate the
    // reference inv.
    std::vector<Trx> all = invoices;
    int cheque = 2041;
    for (const auto& inv : invoices) {
        const Client& c = clients[inv.client];
        std::int64_t owed = inv.cents;
        if (r.Percent(3)) {  // a credit note for returned goods
            Trx cn = inv;
            cn.type = "3";
            cn.date = inv.date + r.Between(3, 20);
            cn.ref = "NC-" + inv.invoice.substr(2);
            // A tenth of the total, tax included: an invoice of 114970 cents gives -11497 and
            // leaves 103473 owed. The tax fields are set to zero, so the note carries no tax
            // split.
            cn.cents = -std::llround(inv.cents * 0.1);
            cn.fed = cn.pro = 0;
            cn.memo = "Note de crédit — marchandise retournée";
            // A note dated after today is dropped, and owed must then stay at the full amount, or
            // the payment would fall short of the invoice.
            if (cn.date <= today) {
                all.push_back(cn);
                owed += cn.cents;
            }
        }
        int delay = c.payer == 0 ? r.Between(10, 35) : c.payer == 1 ? r.Between(35, 95) : r.Between(60, 400);
        // The second test draws a number only for poor payers, because && stops at the first
        // false.
        if (c.payer == 2 && r.Percent(35)) continue;  // never paid: overdue
        // Copies the invoice to keep its client, number and due date; the fields that differ are
        // replaced below.
        Trx pay = inv;
        pay.type = "2";
        pay.date = inv.date + delay;
        pay.fed = pay.pro = 0;
        pay.ref = "CHQ" + std::to_string(cheque++);
        pay.memo = "";
        // The cheque number has already been used by now, so the numbers in the table have gaps.
        if (pay.date > today) continue;
        if (r.Percent(10)) {  // part now, the rest a month later
            Trx first = pay;
            first.cents = -(owed / 2);
            all.push_back(first);
            pay.date += 30;
            pay.ref = "CHQ" + std::to_string(cheque++);
            // Takes the remainder instead of a second half, so an odd cent is not lost: 10001 is
            // paid as 5000 and then 5001. If this second date is after today, the rest stays
            // owing.
            pay.cents = -(owed - owed / 2);
            if (pay.date <= today) all.push_back(pay);
        } else {
            pay.cents = -owed;
            all.push_back(pay);
        }
    }
    // Entered in date order, so each invoice's lines keep their entry order.
    std::stable_sort(all.begin(), all.end(), [](const Trx& a, const Trx& b) { return a.date < b.date; });
    return all;
}

// Serves both the current table and the history table, which take the same column names.
void WriteTransactions(const std::string& dir, const std::string& table, const std::vector<Trx>& rows,
                       const std::vector<Client>& clients) {
    RowWriter w(dir, table);
    for (const auto& t : rows) {
        const Client& c = clients[t.client];
        // An invoice has no ref of its own and shows its number there. The stamp adds a fraction
        // of a day to the date: 0.40625 of 24 hours is 9.75, so 09:45.
        w.Add({{"Car_client", c.code},
               {"Car_invoice", t.invoice},
               {"Car_ref", t.ref.empty() ? t.invoice : t.ref},
               {"Car_date", Day{t.date}},
               {"Car_type", t.type},
               {"Car_du_date", Day{t.due}},
               {"Car_amount", Cents(t.cents)},
               {"Car_memo", t.memo},
               {"Car_slsm", c.rep},
               {"Car_pro_tax", Cents(t.pro)},
               {"Car_fed_tax", Cents(t.fed)},
               {"Car_user", "DEMO"},
               {"Car_stamp", Stamp{t.date + 0.40625}}});
    }
    w.Commit();
}

// Goes over the transactions once to total them by client, then writes one row per client. The
// totals come from the rows of the current table, so a client's balance agrees with its lines
// there.
void WriteClients(const std::string& dir, const std::vector<Client>& clients, const std::vector<Trx>& trx,
                  TDate today) {
    struct Totals {
        std::int64_t balance = 0, lastSale = 0, month = 0, year = 0;
        TDate lastSaleDate = 0, lastPayment = 0;
    };
    std::vector<Totals> totals(clients.size());
    const CivilDate now = DecodeDate(today);
    for (const auto& t : trx) {
        auto& s = totals[t.client];
        s.balance += t.cents;
        if (t.type == "1") {
            // Simply overwritten each time, so the last sale is right only because
            // MakeTransactions returns its rows in date order. The same holds for the last
            // payment.
            s.lastSale = t.cents;
            s.lastSaleDate = t.date;
            const CivilDate d = DecodeDate(t.date);
            if (d.year == now.year) s.year += t.cents;
            // Month and year count invoices only, tax included; payments and credit notes change
            // just the balance.
            if (d.year == now.year && d.month == now.month) s.month += t.cents;
        } else if (t.type == "2") {
            s.lastPayment = t.date;
        }
    }
    RowWriter w(dir, data::tbl::kCli);
    for (std::size_t k = 0; k < clients.size(); ++k) {
        const Client& c = clients[k];
        const Totals& s = totals[k];
        // Several columns vary with the row index k and not with the generator, so they can be
        // changed without disturbing the random data. The credit limit, for one, runs from 5000 to
        // 27500 in steps of 2500 and then starts again. A client without a sale or payment shows
        // its creation date in place of an empty date.
        w.Add({{"Cli_code", c.code},
               {"Cli_name", c.name},
               {"Cli_adr1", c.address},
               {"Cli_adr2", k % 5 == 0 ? std::string("Bureau ") + std::to_string(100 + k) : std::string()},
               {"Cli_city", c.city},
               {"Cli_prov", c.prov},
               {"Cli_country", c.country},
               {"Cli_postal_code", c.postal},
               {"Cli_tel", c.tel},
               {"Cli_fax", ""},
               {"Cli_contact", c.contact},
               {"Cli_contact_tel", ""},
               {"Cli_email", c.email},
               {"Cli_charge_to", c.chargeTo},
               {"Cli_salesrep", c.rep},
               {"Cli_terr", c.terr},
               {"Cli_language", c.terr == "MTL" ? "2" : "1"},
               {"Cli_bank", c.terr == "MTL" ? "Caisse populaire du Plateau" : "Bank of Upper Canada"},
               {"Cli_terms", c.terms},
               {"Cli_ship_via", c.us ? "Transport routier — douanes" : "Livraison locale"},
               {"Cli_date_created", Day{c.created}},
               {"Cli_date_last_sale", Day{s.lastSaleDate ? s.lastSaleDate : c.created}},
               {"Cli_date_last_pmt", Day{s.lastPayment ? s.lastPayment : c.created}},
               {"Cli_tax_fed", !c.us},
               {"Cli_tax_pro", !c.us},
               {"Cli_po_req", k % 9 == 0},
               {"Cli_du_days", c.termDays},
               {"Cli_credit_limit", 5000 + static_cast<int>(k % 10) * 2500},
               {"Cli_price_list", 1 + static_cast<int>(k % 3)},
               {"Cli_discount", k % 4 == 0 ? 2.0 : 0.0},
               {"Cli_current_bal", Cents(s.balance)},
               {"Cli_last_sale", Cents(s.lastSale)},
               {"Cli_sales_mth", Cents(s.month)},
               {"Cli_sales_ytd", Cents(s.year)},
               {"Cli_comments", c.payer == 2 ? "Client à suivre : paiements en retard." : ""},
               {"Cli_user", "DEMO"},
               {"Cli_stamp", Stamp{c.created + 0.5}},
               {"Cli_currency", c.currency},
               {"Cli_credit_hold", c.payer == 2 && k % 2 == 0},
               {"Cli_block_orders", false},
               {"Cli_email_statement", c.emailStatement},
               {"Cli_email_invoice", !c.email.empty() && k % 3 == 0},
               {"Cli_accnt1", c.us ? 4020 : 4000},
               {"Cli_accnt2", 0},
               {"Cli_accnt3", 0},
               {"Cli_copies", 1 + static_cast<int>(k % 3)},
               {"Cli_format1", c.format}});
    }
    w.Commit();
}

// Written by WriteSettings and looked up by IsDemoInstallation. With another name, demos made
// earlier would count as foreign files and BuildDemo would refuse to replace them.
constexpr const char* kDemoSection = "Demo";

void WriteSettings(const std::string& ini, const std::string& dataRoot, const std::string& programDir,
                   const std::string& languageDir) {
    const std::vector<std::pair<const char*, std::string>> values = {
        {setting::kDataRoot, dataRoot},
        {setting::kProgramDir, programDir},
        {setting::kLanguageDir, languageDir},
        {setting::kDateFmt, "DD/MM/YYYY"},
        {setting::kCurrSmbl, "$"},
        {setting::kCurrAlign, "L"},
        {setting::kIntl, "N"},
        {"Email User", "Boréal Distribution"},
        {"Email Host", "localhost"},
        {"Email Return", "comptes@boreal-distribution.example"},
        {"Email Stmt Subject", "Statement of account / État de compte"},
        {"Email Stmt Message",
         "Please find your statement of account attached. / Veuillez trouver ci-joint votre état de compte."},
        {setting::kStatementPrinter, ""},
    };
    for (const auto& [name, value] : values) {
        // Without a program folder of its own, an installation uses the one it is run from.
        if (std::string_view(name) == setting::kProgramDir && value.empty()) continue;
        SettingsStore::Write(ini, kSettingsSection, name, value);
    }
    // Marks the installation as a demo, so that a later "demo" run knows it.
    SettingsStore::Write(ini, kDemoSection, "Today", "2026-11-30");
}

}  // namespace

// Accepts a location that names a database and nothing deeper. One ending in /dbname gives
// /dbname/data for the schema "data"; one ending in /dbname?opt=1 gives /dbname?opt=1#data. A
// missing scheme, a "#" or a second path part raises an error.
std::string ServerSchemaLocation(const std::string& databaseUri, const std::string& schema) {
    std::string uri = databaseUri;
    while (!uri.empty() && uri.back() == '/') uri.pop_back();
    const auto scheme = uri.find("://");
    const auto query = uri.find('?');
    // The search starts after "://", so the slashes of the scheme are not taken for the path.
    const auto path = uri.find('/', scheme == std::string::npos ? 0 : scheme + 3);
    // A slash that first appears after "?" belongs to a parameter value and does not begin a path.
    const bool hasPath = path != std::string::npos && (query == std::string::npos || path < query);
    const std::string pathPart =
        hasPath ? uri.substr(path + 1, (query == std::string::npos ? uri.size() : query) - path - 1) : "";
    if (scheme == std::string::npos || uri.find('#') != std::string::npos || pathPart.find('/') != std::string::npos)
        throw std::runtime_error(databaseUri + ": give the server's database only (postgresql://user@host/dbname)");
    // With a query the schema follows "#"; else it is the path's next part.
    return query == std::string::npos ? uri + "/" + schema : uri + "#" + schema;
}

// Tests only that the mark is present, not its value. A missing or unreadable settings file counts
// as no demo, since the error_code form does not throw.
bool IsDemoInstallation(const std::string& directory) {
    const fs::path ini = fs::path(directory) / "norvane.ini";
    std::error_code ec;
    if (!fs::is_regular_file(ini, ec)) return false;
    return SettingsStore::Open(ini.string()).Value(kDemoSection, "Today").has_value();
}

DemoSummary BuildDemo(const DemoOptions& o) {
    const fs::path root = fs::absolute(o.directory).lexically_normal();
    std::error_code ec;
    if (fs::exists(root, ec) && !fs::is_empty(root, ec)) {
        if (!IsDemoInstallation(root.string()))
            throw std::runtime_error(root.string() + " already holds files; choose a new or empty folder");
        // Has its own exception type, so that a caller can tell an earlier demo, which replace
        // would allow, from a folder with other files.
        if (!o.replace) throw DemoExists(root.string() + " already holds a demo installation");
        // Only what a demo build makes is removed.
        db::Session::Default().DropTemporaryDatabases();
        for (const char* part : {"data", "languages", "norvane.ini"}) fs::remove_all(root / part);
    }
    const bool onServer = !o.dataRoot.empty();
    // The final slash makes the company a subfolder, data/1, beside the shared tables in data
    // itself. On a server there is no slash and the company's schema is data1.
    std::string dataRoot = (root / "data").string() + "/";
    std::string shared = (root / "data").string();
    std::string languages = (root / "languages").string();
    if (onServer) {
        // DataRoot followed directly by the company code: schema "data" + "1".
        shared = dataRoot = ServerSchemaLocation(o.dataRoot, "data");
        languages = ServerSchemaLocation(o.dataRoot, "languages");
        // All three places are tested before any table is created, so a clash in the last one does
        // not leave tables behind in the first.
        for (const auto& place : {shared, data::CompanyDirectory(dataRoot, "1"), languages})
            if (db::Database::IsDataDirectory(place))
                throw std::runtime_error(place + " already holds data; the demo writes only into new schemas");
    }
    // A demo that fails halfway (a database server that cannot be reached, a
    // full disk) leaves the folder as it was found: no empty folder, no half
    // demo that a later run would take for one.
    struct UndoOnFailure {
        fs::path root;
        bool madeRoot;
        bool done = false;
        // Runs on every way out of BuildDemo after this point, including an exception. It must not
        // throw while another exception is unwinding, as that would end the program; hence the
        // catch-all and the error_code overloads.
        ~UndoOnFailure() {
            if (done) return;
            std::error_code ignored;
            try {
                db::Session::Default().DropTemporaryDatabases();
            } catch (...) {}
            // Only a folder that this run made is removed whole. One that was already there stays,
            // and loses just the three parts a build writes.
            if (madeRoot) {
                fs::remove_all(root, ignored);
                return;
            }
            for (const char* part : {"data", "languages", "norvane.ini"}) fs::remove_all(root / part, ignored);
        }
    } undo{root, !fs::exists(root, ec)};
    // Has to follow the construction of undo, whose madeRoot records whether the folder existed
    // before this call.
    fs::create_directories(root);
    const std::string company = data::CompanyDirectory(dataRoot, "1");

    data::CreateTables(shared, data::Place::Shared, true);
    data::CreateTables(company, data::Place::Company, true);

    // One generator serves both calls below, clients first. Another number of clients therefore
    // changes the transactions too, not just how many there are.
    Rng rng(o.seed);
    const TDate today = D(kDemoYear, kDemoMonth, kDemoDay);
    // With both ends included the window is 365 days.
    const TDate from = today - 364;
    const auto clients = MakeClients(rng, o.clients);
    const auto trx = MakeTransactions(rng, clients, from, today);

    // Older, settled invoices in the history table: a few clients, one each.
    std::vector<Trx> history;
    // Takes the clients at index 3, 28, 53 and so on; with three clients or fewer the history
    // stays empty.
    for (std::size_t k = 3; k < clients.size(); k += 25) {
        // The values follow the order of Trx's fields, so a field inserted there would shift them.
        // Numbers start at 90001, below the 100001 of the current invoices. For index 3 the
        // invoice is 1253.00, dated 397 days before the window and paid 25 days later, five days
        // before it is due.
        Trx inv{static_cast<int>(k),
                std::to_string(90001 + static_cast<int>(history.size())),
                "",
                "1",
                "",
                from - 400 + static_cast<int>(k),
                from - 370 + static_cast<int>(k),
                125000 + static_cast<int>(k) * 100};
        Trx pay = inv;
        pay.type = "2";
        pay.date += 25;
        pay.ref = "CHQ" + std::to_string(1000 + k);
        pay.cents = -inv.cents;
        history.push_back(inv);
        history.push_back(pay);
    }

    demo::WriteShared(shared);
    // The highest invoice number used, handed on to the company's reference rows; it stays 0 when
    // there are no invoices.
    int lastInvoice = 0;
    for (const auto& t : trx)
        if (t.type == "1") lastInvoice = std::max(lastInvoice, std::stoi(t.invoice));
    demo::WriteCompanyReference(company, lastInvoice);
    WriteClients(company, clients, trx, today);
    WriteTransactions(company, data::tbl::kCar, trx, clients);
    WriteTransactions(company, data::tbl::kCarh, history, clients);
    {
        // Done after WriteTransactions has committed, so the index is built over the finished
        // table. The braces end the connection's life before the layouts below are written to the
        // same company.
        db::Database db;
        db.Params().push_back("path=" + company);
        db.Open();
        db.ExecSQL(std::string("CREATE INDEX ") + data::kDateIndexName + " ON CAR (" + data::kDateIndexFields + ")");
        db.Close();
    }
    demo::WriteLayout(company, data::tbl::kArecfrm, data::tbl::kArecfrm1, data::tbl::kArecfrm2);
    demo::WriteLayout(company, data::tbl::kEarecfrm, data::tbl::kEarecfrm1, data::tbl::kEarecfrm2);
    if (onServer) {
        // A schema keeps the logo with the company's data.
        PutCompanyLogo(company, CompanyLogo{"", "logo.png", DemoLogoBytes()});
    } else {
        // root was made absolute at the start, so this path does not depend on the folder the
        // program runs from.
        const std::string logo = company + "/logo.png";
        WriteDemoLogo(logo);
        demo::WriteLogoPointer(company, logo);
    }

    DemoSummary s;
    s.languageTables = static_cast<int>(LoadLanguageFolder(o.resourceDir + "/languages", languages).size());
    // A password given in the location stays out of the settings file: the
    // programs take it from libpq's password file or environment.
    WriteSettings((root / "norvane.ini").string(), db::ShownLocation(dataRoot), o.programDir,
                  db::ShownLocation(languages));
    s.clients = static_cast<int>(clients.size());
    s.transactions = static_cast<int>(trx.size());
    s.historyRows = static_cast<int>(history.size());
    // Set after the last step that can fail, the settings file included. Any new step that writes
    // must go above this line, or its failure would leave a partial demo in place.
    undo.done = true;
    return s;
}

}  // namespace norvane::admin
