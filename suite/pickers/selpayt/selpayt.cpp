/*
 * Exports a picker over the shared terms table and returns the chosen code as a number.
 */
#include <string>

#include "norvane/pickers/pickers.h"
#include "picker_window.h"

namespace {
// Folder::Shared reads the table from DataRoot alone, so the company code plays no part in its
// path.
const norvane::pickers::PickerDefinition kDefinition{
    "selpayt_frm", "arterms.db",    norvane::pickers::Folder::Shared,  "Arterms_code", "Arterms_desc",
    true,          "List of terms", "Liste des modalités de paiement", "Terms code",   "Code de modalités",
    "Description", "Description"};
}  // namespace

NORVANE_PICKER_EXPORT std::int32_t SelPayCond(norvane::TLinkSection link) {
    const std::string code = norvane::pickers::RunPicker(kDefinition, link);
    return code.empty() ? 0 : static_cast<std::int32_t>(std::stol(code));
}
