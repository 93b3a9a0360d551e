#pragma once
// The rows of bench/common/statement_company.h written into a company schema
// on a PostgreSQL server by COPY, for the benchmarks that compare a company on
// a server with the same company in a folder.
#include <libpq-fe.h>

#include <cstdio>
#include <string>

#include "plain_pg.h"
#include "statement_company.h"

namespace norvane::bench {

inline std::string DateText(TDate d) {
    const CivilDate c = DecodeDate(d);
    char b[16];
    std::snprintf(b, sizeof b, "%04d-%02d-%02d", c.year, c.month, c.day);
    return b;
}

// The same rows as FillCompany, into the company schema of the server.
inline void FillServerCompany(PGconn* c, const std::string& schema, int clients, int lines) {
    const std::string q = "\"" + schema + "\"";
    plainpg::Exec(c, "BEGIN");
    plainpg::Exec(c, "DELETE FROM " + q + ".cli; DELETE FROM " + q + ".car");
    std::string cars, clis;
    char num[64];
    ForEachCompanyRow(
        clients, lines,
        [&](const CarRow& r) {
            std::snprintf(num, sizeof num, "%.4f", r.amount);
            cars += std::string(r.client) + "\t" + r.invoice + "\t\t" + DateText(r.date) + "\t" +
                    (r.payment ? "2" : "1") + "\t" + std::to_string(r.seq) + "\t" + DateText(r.date + 30) + "\t" + num +
                    "\n";
        },
        [&](const std::string& code, const std::string& name, double balance, const std::string& email) {
            std::snprintf(num, sizeof num, "%.4f", balance);
            clis += code + "\t" + name + "\tMme Côté\t1200 rue Sainte-Catherine\tMontréal\tQC\tH2X 1Y4\tMTL\t" + num +
                    "\t0\t" + email + "\ttrue\n";
        });
    plainpg::Copy(c,
                  "COPY " + q +
                      ".car (\"Car_client\", \"Car_invoice\", \"Car_ref\", \"Car_date\", \"Car_type\", "
                      "\"Car_seq\", \"Car_du_date\", \"Car_amount\") FROM STDIN",
                  cars);
    plainpg::Copy(
        c,
        "COPY " + q +
            ".cli (\"Cli_code\", \"Cli_name\", \"Cli_contact\", \"Cli_adr1\", \"Cli_city\", "
            "\"Cli_prov\", \"Cli_postal_code\", \"Cli_terr\", \"Cli_current_bal\", \"Cli_currency\", \"Cli_email\", "
            "\"Cli_email_statement\") FROM STDIN",
        clis);
    plainpg::Exec(c, "UPDATE " + q + "._nv_tables SET autoinc_next = " + std::to_string(clients * lines + 1) +
                         " WHERE key = 'car'");
    plainpg::Exec(c, "COMMIT");
    plainpg::Exec(c, "VACUUM ANALYZE " + q + ".cli");
    plainpg::Exec(c, "VACUUM ANALYZE " + q + ".car");
}

}  // namespace norvane::bench
