#pragma once
// The parts of the demo installation, each written into its folder.
#include <array>
#include <string>

namespace norvane::admin::demo {

inline constexpr std::array<const char*, 3> kInvoiceFormats = {"Facture standard", "Facture détaillée",
                                                               "Invoice (English)"};

// Shared folder: company record, payment terms, territories.
void WriteShared(const std::string& shared);
// Company folder: control records, ledger accounts, invoice formats, sales representatives.
void WriteCompanyReference(const std::string& company, int lastInvoice);
// A letter-size statement layout into the three named layout tables.
void WriteLayout(const std::string& dir, const char* rowsTable, const char* pageTable, const char* fontTable);
// arecfrmI.dat naming the logo picture.
void WriteLogoPointer(const std::string& company, const std::string& picture);

}  // namespace norvane::admin::demo
