// The demo's reference tables: the company record, terms, territories, the
// control record and the company's small lookup tables.
#include "demo_parts.h"
#include "demo_rows.h"
#include "norvane/admin/demo.h"
#include "norvane/data/tables.h"

namespace norvane::admin::demo {

// Each table is written and committed on its own, so a failure in a later block leaves the earlier
// tables stored. Fields that a row doesn't name are stored as null, and names match whatever their
// case, which is why Comp_Adr1 and Comp_adr2 can both stand here.
void WriteShared(const std::string& shared) {
    {
        RowWriter comp(shared, data::tbl::kComp);
        // The installation check reads Comp_Code back as text and derives the company's folder
        // from it, so the company's tables must be in the folder that belongs to code 1. Account
        // 3100 is one of the ledger accounts that WriteCompanyReference adds.
        comp.Add({{"Comp_Code", 1},
                  {"Comp_Name", "Boréal Distribution inc."},
                  {"Comp_Adr1", "1250, rue Sainte-Catherine Ouest"},
                  {"Comp_adr2", "Bureau 400"},
                  {"Comp_city", "Montréal"},
                  {"Comp_Prov", "QC"},
                  {"Comp_Country", "Canada"},
                  {"Comp_Postal_code", "H3G 1P1"},
                  {"Comp_telephone", "514 555-0142"},
                  {"Comp_Contact", "Hélène Tremblay"},
                  {"Comp_Ret_Earn_accnt", 3100},
                  {"Comp_profit_line", 0}});
        // Needed in every block: a RowWriter destroyed without Commit rolls its rows back.
        comp.Commit();
    }
    {
        RowWriter terms(shared, data::tbl::kArterms);
        terms.Add({{"Arterms_code", 1}, {"Arterms_desc", "Net 30 jours / Net 30 days"}, {"Arterms_days", 30}});
        terms.Add({{"Arterms_code", 2}, {"Arterms_desc", "Net 15 jours / Net 15 days"}, {"Arterms_days", 15}});
        terms.Add({{"Arterms_code", 3}, {"Arterms_desc", "Net 45 jours / Net 45 days"}, {"Arterms_days", 45}});
        // Due on receipt is expressed as zero days, not as a null field.
        terms.Add({{"Arterms_code", 4}, {"Arterms_desc", "Payable sur réception / On receipt"}, {"Arterms_days", 0}});
        terms.Commit();
    }
    {
        RowWriter terr(shared, data::tbl::kArterr);
        terr.Add({{"Arterr_code", "MTL"}, {"Arterr_desc", "Montréal et Québec"}});
        terr.Add({{"Arterr_code", "TOR"}, {"Arterr_desc", "Toronto, Ontario et États-Unis"}});
        terr.Commit();
    }
}

// Like WriteShared, commits table by table. The caller passes lastInvoice, which is stored
// unchanged in the control record, so it has to agree with the invoices the demo really holds.
void WriteCompanyReference(const std::string& company, int lastInvoice) {
    {
        RowWriter ctrl(company, data::tbl::kCtrl);
        // The C++ type of each literal matters: quoted text is refused for a field that isn't
        // text, while whole and real numbers are converted to the field's type. Rates are
        // percentages, not fractions, so 9.975 means 9.975 %. The numbered days and names go in
        // pairs: the third limit, 90, belongs to "61 - 90", so change both together. Accounts 1200
        // and 4000 must also be among the ledger accounts below.
        ctrl.Add({{"Ctrl_record_no", 1},
                  {"Ctrl_fed_tax_no", "812345678 RT0001"},
                  {"Ctrl_pro_tax_no", "1212345678 TQ0001"},
                  {"Ctrl_periods", 12},
                  {"Ctrl_ar_period", kDemoMonth},
                  {"Ctrl_fed_rate", 5.0},
                  {"Ctrl_pro_rate1", 9.975},
                  {"Ctrl_pro_rate2", 8.0},
                  {"Ctrl_ar_accnt", 1200},
                  {"Ctrl_sales_accnt1", 4000},
                  {"Ctrl_ar_invoiceno", lastInvoice},
                  {"Ctrl_ar_days1", 30},
                  {"Ctrl_ar_days2", 60},
                  {"Ctrl_ar_days3", 90},
                  {"Ctrl_ar_days4", 120},
                  {"Ctrl_ar_days5", 150},
                  {"Ctrl_ar_dname1", "Courant"},
                  {"Ctrl_ar_dname2", "31 - 60"},
                  {"Ctrl_ar_dname3", "61 - 90"},
                  {"Ctrl_ar_dname4", "91 - 120"},
                  {"Ctrl_ar_dname5", "Plus de 120"},
                  {"Ctrl_pl_name1", "Régulier"},
                  {"Ctrl_pl_name2", "Grossiste"},
                  {"Ctrl_pl_name3", "Détaillant"},
                  {"Ctrl_pmt_name1", "Chèque"},
                  {"Ctrl_pmt_name2", "Virement"},
                  {"Ctrl_general_sales_accnt", 4000},
                  {"Ctrl_curr1_name", "Dollars US"},
                  {"Ctrl_curr1_rate", 1.37},
                  {"Ctrl_curr1_sign", "US"},
                  {"Ctrl_ArCopies", 2}});
        ctrl.Commit();
    }
    {
        RowWriter iv(company, data::tbl::kIvctrl);
        // A single row with one named field; the rest of the row stays null.
        iv.Add({{"Ivctrl_pl_name6", "Spécial"}});
        iv.Commit();
    }
    {
        RowWriter glm(company, data::tbl::kGlm);
        // The numbers are repeated as plain literals elsewhere: 1200 and 4000 in the control
        // record above, 3100 in the company record of WriteShared. Nothing here checks that they
        // agree, so renumber them together.
        glm.Add({{"Glm_account", 1200}, {"Glm_description", "Comptes clients"}});
        glm.Add({{"Glm_account", 3100}, {"Glm_description", "Bénéfices non répartis"}});
        glm.Add({{"Glm_account", 4000}, {"Glm_description", "Ventes"}});
        glm.Add({{"Glm_account", 4010}, {"Glm_description", "Ventes — services"}});
        glm.Add({{"Glm_account", 4020}, {"Glm_description", "Ventes — exportation"}});
        glm.Add({{"Glm_account", 4100}, {"Glm_description", "Escomptes sur ventes"}});
        glm.Commit();
    }
    {
        RowWriter formats(company, data::tbl::kFafrm1);
        // The names come from the shared kInvoiceFormats array, so a format added there gets its
        // row here without further change.
        for (const char* f : kInvoiceFormats) formats.Add({{"Name", f}});
        formats.Commit();
    }
    {
        RowWriter reps(company, data::tbl::kSlsm);
        reps.Add({{"Slsm_code", "AB"}, {"Slsm_name", "André Bélanger"}});
        reps.Add({{"Slsm_code", "JS"}, {"Slsm_name", "John Smith"}});
        reps.Add({{"Slsm_code", "MG"}, {"Slsm_name", "Marie Gagnon"}});
        reps.Add({{"Slsm_code", "PL"}, {"Slsm_name", "Priya Lal"}});
        reps.Commit();
    }
}

// The logo file names the picture in its first line, quoted so that a folder
// with blanks in its name survives the comma-text split.
}  // namespace norvane::admin::demo
